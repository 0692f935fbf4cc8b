#!/usr/bin/env bash
# Sets the machine up, builds, registers the service library into a demo registry store and
# runs the demo script through the OPOS shell.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh default
bin=build/default/bin
export QLPOS_REGISTRY="$PWD/build/default/demo-registry.db"
rm -f "$QLPOS_REGISTRY" "$QLPOS_REGISTRY-wal" "$QLPOS_REGISTRY-shm"
"$bin/qlpos-regsvr" "$bin/libQLPOSPrinter.so"
"$bin/qlpos-reg" import scripts/demo/devices.reg
"$bin/qlpos-shell" scripts/demo/demo.opos
