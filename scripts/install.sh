#!/usr/bin/env bash
# Builds the default preset and installs the package into PREFIX (default /usr/local), then
# registers the service library (which records the models folder as InstDir).
#
# It registers into the store the installed library uses by default: /var/lib/qlpos/registry.db
# for the prefixes /usr and /usr/local, PREFIX/var/registry.db for any other (a folder of one's
# own), or the one $QLPOS_REGISTRY names. As root it also prepares the machine: the store's
# folder /var/lib/qlpos (0755; the store is created 0644 on first use) for a system prefix, the
# udev rule for USB printers where udev reads it, and the dynamic linker's cache.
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

system_prefix=0
[[ "$prefix" == / || "$prefix" == /usr || "$prefix" == /usr/local ]] && system_prefix=1
if [[ -z "${QLPOS_REGISTRY:-}" ]]; then
  # The library's own default for this prefix (platform/registry/default_store.h).
  if [[ $system_prefix -eq 1 ]]; then
    [[ "$(id -u)" -eq 0 ]] && install -d -m 0755 -o root -g root /var/lib/qlpos
    export QLPOS_REGISTRY=/var/lib/qlpos/registry.db
  else
    install -d -m 0755 "$prefix/var"
    export QLPOS_REGISTRY="$prefix/var/registry.db"
  fi
fi
if [[ "$(id -u)" -eq 0 ]]; then
  rules="$prefix/lib/udev/rules.d/60-qlpos-usb-printer.rules"
  if [[ "$prefix" != "/usr" && -f "$rules" ]]; then
    install -D -m 0644 "$rules" /etc/udev/rules.d/60-qlpos-usb-printer.rules
  fi
  if command -v udevadm >/dev/null && [[ -d /run/udev ]]; then
    udevadm control --reload-rules || true
  fi
  command -v ldconfig >/dev/null && ldconfig
  echo "USB printers: group lp"
fi
echo "registry store $QLPOS_REGISTRY"

"$prefix/bin/qlpos-regsvr" "$libdir/libQLPOSPrinter.so"

# The Python module lies in the prefix's Python folder; Python looks there by itself only for
# the prefix /usr.
pythondir=$(cmake -N -L "$build" | sed -n 's/^QLPOS_PYTHON_INSTALL_DIR:STRING=//p')
if [[ -n "$pythondir" && -d "$prefix/$pythondir/qlpos" ]]; then
  echo "Python: export PYTHONPATH=$prefix/$pythondir  (then: python3 -c \"import qlpos\")"
fi
