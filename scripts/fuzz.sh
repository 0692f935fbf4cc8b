#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time (seconds, default
# 30) from its kept corpus; any crash, leak, out-of-memory or undefined behaviour fails the
# run. The mutation seed is fixed (QLPOS_FUZZ_SEED, default 1) so a failure seen in CI is
# seen again on a developer's machine; set it to 0 for a new random seed per run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
seed="${QLPOS_FUZZ_SEED:-1}"
source scripts/fuzz-prepare.sh
mapfile -t targets < <(fuzz_targets)
fuzz_prepare "${targets[@]}"
artifacts="build/fuzz/artifacts"
for name in "${targets[@]}"; do
  corpus="build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds="fuzz/corpus/$name"
  [ -d "$seeds" ] || seeds=""
  echo "fuzz: $name for ${seconds}s"
  "build/fuzz/bin/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -seed="$seed" -artifact_prefix="$artifacts/$name-" "$corpus" $seeds
done
