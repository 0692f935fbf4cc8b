#!/usr/bin/env bash
# Builds the default preset and installs the package into PREFIX (default /usr/local), then
# registers the service library (which records the models folder as InstDir).
#
# As root it also prepares the machine: the registry store's folder /var/lib/qlpos (0755; the
# store is created 0644 on first use), the udev rule for USB printers where udev reads it, and
# the dynamic linker's cache. Without root it installs and registers only, into the store
# $QLPOS_REGISTRY names (default PREFIX/var/registry.db), so it works in a folder of one's own.
#
# QLPOS_BUILD_DIR names a build tree that is already built (setup and the build are skipped).
set -euo pipefail
prefix=$(realpath -m "${1:-/usr/local}")
cd "$(dirname "$0")/.."
build="${QLPOS_BUILD_DIR:-}"
if [[ -z "$build" ]]; then
  bash scripts/setup.sh
  bash scripts/build.sh default
  build=build/default
fi

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(cmake -N -L "$build" | sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p')
libdir="$prefix/${libdir:-lib}"
echo "installed into $prefix"

if [[ "$(id -u)" -eq 0 && -z "${QLPOS_REGISTRY:-}" ]]; then
  install -d -m 0755 -o root -g root /var/lib/qlpos
  rules="$prefix/lib/udev/rules.d/60-qlpos-usb-printer.rules"
  if [[ "$prefix" != "/usr" && -f "$rules" ]]; then
    install -D -m 0644 "$rules" /etc/udev/rules.d/60-qlpos-usb-printer.rules
  fi
  if command -v udevadm >/dev/null && [[ -d /run/udev ]]; then
    udevadm control --reload-rules || true
  fi
  command -v ldconfig >/dev/null && ldconfig
  echo "registry store folder /var/lib/qlpos ready; USB printers: group lp"
else
  if [[ -z "${QLPOS_REGISTRY:-}" ]]; then
    install -d -m 0755 "$prefix/var"
    export QLPOS_REGISTRY="$prefix/var/registry.db"
  fi
  echo "registry store $QLPOS_REGISTRY (set QLPOS_REGISTRY to this for the installed programs)"
fi

"$prefix/bin/qlpos-regsvr" "$libdir/libQLPOSPrinter.so"
