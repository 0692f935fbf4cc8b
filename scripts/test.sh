#!/usr/bin/env bash
# Sets the machine up, builds and runs the whole test suite of one preset (default, asan or
# tsan; default when none is named).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
bash scripts/setup.sh
bash scripts/build.sh "$preset"
ctest --preset "$preset"
