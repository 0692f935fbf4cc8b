#!/usr/bin/env bash
# Runs qlpos-bridge against the virtual printer, with the demo's devices, and serves its demo
# page on http://127.0.0.1:PORT/ (PORT: $QLPOS_BRIDGE_PORT, 8737 by default) until Ctrl-C.
# With --screenshot FILE it instead loads the page in headless Chromium, swipes a card once
# the page has armed the reader, and saves what the page shows in FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QLPOS_DEMO_BUILD_DIR:-build/default}
[ -n "${QLPOS_DEMO_BUILD_DIR:-}" ] || bash scripts/build.sh default QLPOSPrinter qlpos-reg \
  qlpos-regsvr qlpos-printer-sim qlpos-bridge
bin=$build/bin
out=$build/bridge-demo
port=${QLPOS_BRIDGE_PORT:-8737}
screenshot=""
if [ "${1:-}" = "--screenshot" ]; then
  screenshot=$(realpath -m "$2")
fi
rm -rf "$out" && mkdir -p "$out"
export QLPOS_REGISTRY="$PWD/$out/registry.db" XDG_STATE_HOME="$PWD/$out/state"

coproc SIM { exec "$bin/qlpos-printer-sim" --tcp 127.0.0.1:0 --log "$out/printer-log.jsonl"; }
pids=("$SIM_PID")
trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT
read -r _ endpoint <&"${SIM[0]}"
exec {sim_in}>&"${SIM[1]}"
"$bin/qlpos-regsvr" "$bin/libQLPOSPrinter.so"
sed "s/dword:00002328/dword:$(printf %08x "${endpoint##*:}")/" scripts/demo/devices.reg >"$out/devices.reg"
"$bin/qlpos-reg" import "$out/devices.reg"

# The bridge's own page may read cards here, so that the demo shows a swipe.
printf 'port = %s\ncard-origin = http://127.0.0.1:%s\n' "$port" "$port" >"$out/bridge.conf"
"$bin/qlpos-bridge" --config "$out/bridge.conf" &
pids+=("$!")
for _ in $(seq 100); do
  curl -sf "http://127.0.0.1:$port/health" >/dev/null && break
  sleep 0.1
done
echo "demo page: http://127.0.0.1:$port/"
if [ -z "$screenshot" ]; then
  wait "${pids[1]}"
  exit
fi

# Swipes a card once the page has armed the reader (the printer's log shows it).
(
  for _ in $(seq 300); do
    grep -q '"msr-read-mode"' "$out/printer-log.jsonl" 2>/dev/null && break
    sleep 0.1
  done
  echo 'swipe "B4111111111111111^DOE/JOHN^2512101" "4111111111111111=2512101" "0112345678901234567890"' >&"$sim_in"
) &
chromium --headless=new --no-sandbox --disable-gpu --no-first-run \
  --user-data-dir="$PWD/$out/profile" --hide-scrollbars --window-size=1100,640 \
  --virtual-time-budget=5000 --screenshot="$screenshot" "http://127.0.0.1:$port/#print" 2>/dev/null
echo "screenshot: $screenshot"
