#!/usr/bin/env bash
# Configures and builds one preset (default when none is named); with targets after the
# preset, only those and what they need.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
shift || true
cmake --preset "$preset" >/dev/null
# As many compile jobs as the machine has cores (the presets' own figure is for two).
jobs=$(nproc)
if (($#)); then
  cmake --build --preset "$preset" -j "$jobs" --target "$@"
else
  cmake --build --preset "$preset" -j "$jobs"
fi
