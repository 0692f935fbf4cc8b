#!/usr/bin/env bash
# Installs the Debian packages the project needs to build, test and run; does nothing when
# all are present. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3 libicu-dev nlohmann-json3-dev
  clang-14 libclang-rt-14-dev clang-format ccache
  libgdk-pixbuf-2.0-dev libsodium-dev libsystemd-dev
  libfreetype-dev libpng-dev libjpeg62-turbo-dev libzint-dev libzxing-dev xfonts-terminus fonts-unifont
  qt6-base-dev libx11-dev
  python3 python3-dev python3-pybind11 pybind11-dev python3-pytest
  libboost-dev libcli11-dev chromium
  debhelper dh-python dpkg-dev lintian help2man
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
