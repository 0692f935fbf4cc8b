#!/usr/bin/env bash
# Builds the library, tools, tests, benchmarks and Python module with clang's lock analysis
# (-Wthread-safety -Werror, the threadsafety preset): a field read or written without the lock
# its GUARDED_BY names, or a call without the lock a REQUIRES asks for, fails the build.
# Nothing is run; the suite runs in the other presets.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh threadsafety
