#!/usr/bin/env bash
# The long fuzzing run, outside CI: each named fuzz target (default: every one) for a number of
# executions from its kept corpus, with a new random seed and at low priority; then the inputs
# that added coverage are merged into the kept corpus (fuzz/corpus/<target>, to be committed).
# A line per run goes to build/fuzz/campaign.log. A crash, leak, time-out or undefined
# behaviour ends that target's run and leaves the input in build/fuzz/artifacts.
#
#   scripts/fuzz-campaign.sh [-n EXECUTIONS] [-t SECONDS] [-j JOBS] [target...]
#
# -n defaults to 10 million; -t bounds a run's time as well (a run cut short still merges what
# it found). Targets run one after another: start two of these for two cores (two runs of one
# target may run side by side), or give one slow target both with -j 2 (libFuzzer's fork mode:
# JOBS processes share the corpus, and a crash, time-out or running out of memory in any of them
# still ends the run). Do not stop a run with SIGSTOP: libFuzzer's time-out counts wall time, so
# a paused input reports a hang.
set -euo pipefail
cd "$(dirname "$0")/.."
executions=10000000
seconds=0
jobs=1
while getopts "n:t:j:" option; do
  case "$option" in
    n) executions="$OPTARG" ;;
    t) seconds="$OPTARG" ;;
    j) jobs="$OPTARG" ;;
    *) echo "usage: $0 [-n EXECUTIONS] [-t SECONDS] [-j JOBS] [target...]" >&2; exit 2 ;;
  esac
done
parallel=()
# Fork mode would otherwise count a time-out or running out of memory and carry on.
[ "$jobs" -le 1 ] || parallel=(-fork="$jobs" -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0)
shift $((OPTIND - 1))
source scripts/fuzz-prepare.sh
targets=("$@")
[ ${#targets[@]} -gt 0 ] || mapfile -t targets < <(fuzz_targets)
fuzz_prepare "${targets[@]}"
# Without the allocation stacks every malloc records, the parsers run about a quarter faster;
# what is found is still found, and its input, run again alone, shows those stacks.
export ASAN_OPTIONS="${ASAN_OPTIONS:-malloc_context_size=0}"
mkdir -p build/fuzz/logs
status=0
for name in "${targets[@]}"; do
  # Each run writes its inputs to a folder of its own and keeps a log of its own: two runs of one
  # target side by side would otherwise overwrite each other's count, and a merge would stop at
  # an input the other run had just replaced by a shorter one.
  run="$name-$(date -u +%Y%m%dT%H%M%SZ)-$$"
  corpus="build/fuzz/corpus/$run"
  kept="fuzz/corpus/$name"
  mkdir -p "$corpus" "$kept"
  log="build/fuzz/logs/$run.log"
  echo "fuzz-campaign: $name, $executions executions (log: $log)"
  start=$(date +%s)
  rc=0
  nice -n 10 "build/fuzz/bin/$name" -runs="$executions" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -seed=0 -print_final_stats=1 "${parallel[@]}" \
    -artifact_prefix="build/fuzz/artifacts/$name-" "$corpus" "$kept" >"$log" 2>&1 || rc=$?
  # Fork mode counts the run in its progress lines ("#N: cov: ..."); the final statistics in its
  # log would be those of a failing child alone.
  if [ "$jobs" -le 1 ]; then
    done_runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  else
    done_runs=$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$log" | tail -1)
  fi
  echo "$(date -u +%FT%TZ) $name rc=$rc executions=${done_runs:-?} seconds=$(($(date +%s) - start))" |
    tee -a build/fuzz/campaign.log
  before=$(find "$kept" -type f | wc -l)
  if "build/fuzz/bin/$name" -merge=1 "$kept" "$corpus" >"build/fuzz/logs/$run-merge.log" 2>&1; then
    rm -rf "$corpus"
  else
    echo "fuzz-campaign: merging $corpus failed (build/fuzz/logs/$run-merge.log)" >&2
    status=1
  fi
  echo "fuzz-campaign: $name kept corpus $before -> $(find "$kept" -type f | wc -l) inputs"
  # Comparisons can pull this machine's paths (the checkout, temporary folders) into inputs;
  # those must not be committed.
  if grep -rlF -e "$PWD" -e "$HOME/" -e /tmp/ -e /dev/shm/ "$kept"; then
    echo "fuzz-campaign: the inputs above name a path of this machine; delete them" >&2
    status=1
  fi
  [ "$rc" -eq 0 ] || status=1
done
exit "$status"
