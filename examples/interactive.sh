#!/usr/bin/env bash
# The interactive example: the work window with the view, the command line and the sculpt tool
# current, for sculpting with the mouse or a pen. Needs a display and the release build that
# scripts/demo.sh makes (BUILD=build/asan picks another build folder). Without a display, run it
# under a virtual one: xvfb-run -a -s "-screen 0 1280x800x24" examples/interactive.sh
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
  echo "examples/interactive.sh opens a window and needs a display, but DISPLAY is not set." >&2
  echo "Run it from a desktop session, or under a virtual display (the Xvfb package):" >&2
  echo "  xvfb-run -a -s \"-screen 0 1280x800x24\" examples/interactive.sh" >&2
  exit 2
fi
build=${BUILD:-build/release}
if [ ! -x "$build/host/rezebatch" ] || [ ! -f "$build/plugin/Morvek.so" ]; then
  echo "examples/interactive.sh needs rezebatch and the Morvek plug-in in $build: run scripts/demo.sh first." >&2
  exit 1
fi
build=$(cd "$build" && pwd)
module_dir=$build/plugin
export QT_QPA_PLATFORM=xcb
export XBMLANGPATH="$module_dir/icons/%B:$module_dir/patterns${XBMLANGPATH:+:$XBMLANGPATH}"
export REZE_SCRIPT_PATH="$PWD/mel${REZE_SCRIPT_PATH:+:$REZE_SCRIPT_PATH}"
exec "$build/host/rezebatch" -interactive -loop -plugin "$module_dir/Morvek.so" \
  -script examples/demo_common.mel -script examples/interactive.mel "$@"
