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
export QT_QPA_PLATFORM=xcb
# scripts/rezebatch loads the plug-in with its paths set, from the build that BUILD names.
exec scripts/rezebatch -interactive -loop -script examples/demo_common.mel -script examples/interactive.mel "$@"
