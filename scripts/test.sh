#!/usr/bin/env bash
# Sets the machine up, builds and runs the whole test suite of one preset (default, asan or
# tsan; default when none is named). Passing tests are not listed: what is shown is every
# failure with its output, then ctest's summary; the full list is kept in the build tree.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
bash scripts/setup.sh
bash scripts/build.sh "$preset"
log="build/$preset/test-output.log"
echo "test: running the suite of $preset (every test's line: $log)"
ctest --preset "$preset" 2>&1 | tee "$log" |
  grep -v -E '^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$'
