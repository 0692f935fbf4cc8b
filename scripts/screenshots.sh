#!/usr/bin/env bash
# Renders the setup program's screens off screen (Qt's offscreen platform) into
# docs/screenshots/: the main window, the printer wizard's pages, the cash drawer and MSR
# setups, the choices, the options, the About box, and the check health of the cash drawer,
# the printer and the MSR (with a card swiped on the virtual printer).
#
# QLPOS_BUILD_DIR names a build tree that is already built (default build/default, built here
# when missing).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${QLPOS_BUILD_DIR:-build/default}"
if [[ ! -x "$build/bin/test_platform_ui_qt" ]]; then
  bash scripts/setup.sh
  bash scripts/build.sh default
fi
out="$PWD/docs/screenshots"
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen QLPOS_SCREENSHOT_DIR="$out" \
  "$build/bin/test_platform_ui_qt" --gtest_filter='QtDialogs.*LaidOut*:*MsrCheckHealthOnScreen*'
ls "$out"
