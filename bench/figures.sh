#!/bin/sh
# Every figure of bench/README.md in one run: each benchmark pinned to the same cores, five
# repetitions, the median and the coefficient of variation (cv) of each figure printed.
#
#   cmake --preset bench && cmake --build build/bench -j4
#   bench/figures.sh [BUILD_DIR [CORES]]      # default build/bench and cores 2-7
set -eu
build=${1:-build/bench}
cores=${2:-2-7}
bin=$build/bin
reps="--benchmark_repetitions=5 --benchmark_report_aggregates_only=true"
run() {
    name=$1
    shift
    echo "== $name $*"
    taskset -c "$cores" "$bin/$name" $reps "$@" 2>&1 | grep -E '_(median|cv) ' || true
}
uptime
run output_engine_bench --benchmark_filter='Turns|BM_(BareRoundTrip|SyncSend|AsyncJobs)/' \
    --benchmark_min_time=0.3
run port_roundtrip_bench --benchmark_min_time=0.2
run receipt_translate_bench
run image_convert_bench --benchmark_filter='Jpeg|Raster'
run open_claim_bench --benchmark_min_time=0.3
run property_read_bench --benchmark_filter='GetPropertyNumber$'
echo "== python_calls.py"
QLPOS_BIN_DIR=$bin PYTHONPATH=$bin/python3/dist-packages \
    taskset -c "$cores" /usr/bin/python3 "$(dirname "$0")/python_calls.py"
echo "== bridge_bench"
taskset -c "$cores" "$bin/bridge_bench" 2>/dev/null  # its log: a line per connection
