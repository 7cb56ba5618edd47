#!/usr/bin/env bash
# The interactive example: a window with the view and the sculpt tool current, for sculpting with
# the mouse or a pen. Needs a display (DISPLAY set) and the release build that scripts/demo.sh makes;
# BUILD=build/asan picks another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${BUILD:-build/release}" && pwd)
module_dir=$build/plugin
export QT_QPA_PLATFORM=xcb
export XBMLANGPATH="$module_dir/icons/%B:$module_dir/patterns${XBMLANGPATH:+:$XBMLANGPATH}"
export REZE_SCRIPT_PATH="$PWD/mel${REZE_SCRIPT_PATH:+:$REZE_SCRIPT_PATH}"
exec "$build/host/rezebatch" -interactive -loop -plugin "$module_dir/Morvek.so" \
  -script examples/demo_common.mel -script examples/interactive.mel "$@"
