#!/usr/bin/env bash
# Sets the machine up, builds, starts the virtual printer on a loopback port, registers the
# service library into a demo registry store, sets the devices up on that printer with
# qlpos-setup, runs the demo session through the OPOS shell (logo and stored bitmap included)
# and prints a short account of it: each step with its outcome (a refused call with what its
# result means), what the printer received, the drawer kicks among it, and where the pictures
# of the printed receipts are. The session's JSON lines and the printer's full decoded log are
# kept in files it names.
#
# Only what the demo runs is built (the library, the setup program, the tools and the virtual
# printer; not the tests). QLPOS_DEMO_BUILD_DIR names a build tree that is already built (its
# bin/ holds those): setup and the build are then skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${QLPOS_DEMO_BUILD_DIR:-}"
if [[ -z "$build" ]]; then
  bash scripts/setup.sh
  bash scripts/build.sh default QLPOSPrinter QuorelPOSSetup qlpos-reg qlpos-regsvr qlpos-shell \
    qlpos-printer-sim
  build=build/default
fi
out=$build/demo
bin=$build/bin
mkdir -p "$out"
export QLPOS_REGISTRY="$PWD/$out/registry.db"
rm -f "$QLPOS_REGISTRY" "$QLPOS_REGISTRY-wal" "$QLPOS_REGISTRY-shm" "$out/printer-log.jsonl" \
  "$out/session.jsonl"
rm -rf "$out/receipts"

# The printer draws what it prints into $out/receipts, one PNG per cut, as a QLP-D70 would.
coproc SIM { exec "$bin/qlpos-printer-sim" --tcp 127.0.0.1:0 --log "$out/printer-log.jsonl" \
  --render "$out/receipts" --model models/QLP-D70.ini; }
sim_pid=$SIM_PID
trap 'kill "$sim_pid" 2>/dev/null || true' EXIT
read -r _ endpoint <&"${SIM[0]}"
port=${endpoint##*:}
echo "virtual printer listening on $endpoint"

# The installer's part: the installation folder (the source tree's models/) and the library.
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\OLEforRetail\\ServiceInfo\\Quorel OPOS]\n"InstDir"="%s"\n' \
  "$PWD/models" >"$out/install.reg"
"$bin/qlpos-reg" import "$out/install.reg"
"$bin/qlpos-regsvr" "$bin/libQLPOSPrinter.so"
# The administrator's part, with the setup program's command line: a QLP-D70 on the virtual
# printer, its cash drawer and its card reader.
"$bin/qlpos-setup" add-printer QLP-D70 --ldn ReceiptPrinter --tcp "127.0.0.1:$port"
"$bin/qlpos-setup" add-drawer QLP-D70
"$bin/qlpos-setup" add-msr QLP-D70
"$bin/qlpos-setup" list
status=0
# The session runs in the output folder, beside the demo's images; the printer's stored bitmap
# and logo files land in its state folder, here $out/state/qlpos rather than the user's own.
cp scripts/demo/logo.bmp scripts/demo/stamp.bmp "$out/"
root=$PWD
bin_dir=$(cd "$bin" && pwd)
echo "--- the session (scripts/demo/demo.opos): each step and its outcome"
(cd "$out" && XDG_STATE_HOME="$PWD/state" "$bin_dir/qlpos-shell" "$root/scripts/demo/demo.opos" \
  >session.jsonl) &
shell_pid=$!
# Once the card reader is armed, a test card goes through it.
for _ in $(seq 100); do
  grep -q '"msr-read-mode"' "$out/printer-log.jsonl" 2>/dev/null && break
  sleep 0.1
done
echo 'swipe "B4111111111111111^DOE/JOHN Q.MR^2512101000001234" "4111111111111111=25121010000" "0112345678901234567890"' >&"${SIM[1]}"
wait "$shell_pid" || status=$?

echo quit >&"${SIM[1]}"
wait "$sim_pid" 2>/dev/null || true
trap - EXIT
python3 scripts/demo/account.py "$out/session.jsonl" "$out/printer-log.jsonl"
echo "--- the session's JSON lines: $out/session.jsonl"
echo "--- what the virtual printer received, decoded in full: $out/printer-log.jsonl"
echo "--- drawer kicks"
grep '"drawer-kick"' "$out/printer-log.jsonl" || echo "none"
echo "--- the receipts as the printer drew them"
ls "$out"/receipts/*.png 2>/dev/null || echo "none"
exit "$status"
