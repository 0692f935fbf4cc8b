#!/usr/bin/env bash
# Runs qlpos-bridge against the virtual printer, with the demo's devices, and serves its demo
# page on http://127.0.0.1:PORT/ (PORT: $QLPOS_BRIDGE_PORT, 8737 by default) until Ctrl-C.
# With --screenshot FILE it instead runs the browser test of the demo page, which loads it in
# headless Chromium, prints a receipt, swipes a card once the page has armed the reader and
# saves what the page then shows in FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QLPOS_DEMO_BUILD_DIR:-build/default}
if [ "${1:-}" = "--screenshot" ]; then
  [ -n "${QLPOS_DEMO_BUILD_DIR:-}" ] || bash scripts/build.sh default test_bridge
  shots=$(mktemp -d)
  trap 'rm -rf "$shots"' EXIT
  QLPOS_SCREENSHOT_DIR="$shots" "$build/bin/test_bridge" \
    --gtest_filter='BrowserTest.TheDemoPagePrintsAReceiptAndShowsASwipedCard'
  mv "$shots/bridge-demo.png" "$2"
  echo "screenshot: $2"
  exit
fi
[ -n "${QLPOS_DEMO_BUILD_DIR:-}" ] || bash scripts/build.sh default QLPOSPrinter qlpos-reg \
  qlpos-regsvr qlpos-printer-sim qlpos-bridge
bin=$build/bin
out=$build/bridge-demo
port=${QLPOS_BRIDGE_PORT:-8737}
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
wait "${pids[1]}"
