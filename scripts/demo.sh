#!/usr/bin/env bash
# Sets the machine up, builds, starts the virtual printer on a loopback port, registers the
# service library into a demo registry store with device entries pointing at that printer,
# runs the demo session through the OPOS shell (logo and stored bitmap included) and shows what
# the printer received, the drawer kicks among it.
#
# QLPOS_DEMO_BUILD_DIR names a build tree that is already built (its bin/ holds the library,
# the shell and the virtual printer): setup and the default build are then skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${QLPOS_DEMO_BUILD_DIR:-}"
if [[ -z "$build" ]]; then
  bash scripts/setup.sh
  bash scripts/build.sh default
  build=build/default
fi
out=$build/demo
bin=$build/bin
mkdir -p "$out"
export QLPOS_REGISTRY="$PWD/$out/registry.db"
rm -f "$QLPOS_REGISTRY" "$QLPOS_REGISTRY-wal" "$QLPOS_REGISTRY-shm" "$out/printer-log.jsonl"

coproc SIM { exec "$bin/qlpos-printer-sim" --tcp 127.0.0.1:0 --log "$out/printer-log.jsonl"; }
sim_pid=$SIM_PID
trap 'kill "$sim_pid" 2>/dev/null || true' EXIT
read -r _ endpoint <&"${SIM[0]}"
port=${endpoint##*:}
echo "virtual printer listening on $endpoint"

sed "s/\"IPPort\"=dword:[0-9a-fA-F]*/\"IPPort\"=dword:$(printf %08x "$port")/" \
  scripts/demo/devices.reg >"$out/devices.reg"
# The installation folder is the source tree's models/; the demo printer is a QLP-D70.
printf '\n[HKEY_LOCAL_MACHINE\\Software\\OLEforRetail\\ServiceInfo\\Quorel OPOS]\n"InstDir"="%s"\n\n[HKEY_LOCAL_MACHINE\\Software\\OLEforRetail\\ServiceOPOS\\POSPrinter\\QL-80]\n"IniPath"="%s\\\\QLP-D70.ini"\n' \
  "$PWD/models" "$PWD/models" >>"$out/devices.reg"
"$bin/qlpos-regsvr" "$bin/libQLPOSPrinter.so"
"$bin/qlpos-reg" import "$out/devices.reg"
status=0
# The session runs in the output folder: the printer's stored bitmap and logo files land
# there, beside the demo's images.
cp scripts/demo/logo.bmp scripts/demo/stamp.bmp "$out/"
root=$PWD
bin_dir=$(cd "$bin" && pwd)
(cd "$out" && "$bin_dir/qlpos-shell" "$root/scripts/demo/demo.opos") || status=$?

echo quit >&"${SIM[1]}"
wait "$sim_pid" 2>/dev/null || true
trap - EXIT
echo "--- what the virtual printer received, decoded"
cat "$out/printer-log.jsonl"
echo "--- drawer kicks"
grep '"drawer-kick"' "$out/printer-log.jsonl" || echo "none"
exit "$status"
