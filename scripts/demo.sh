#!/usr/bin/env bash
# Sets up the machine, builds the release build and runs the main job:
# rezebatch loads the plug-in and runs the example MEL script.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

export QT_QPA_PLATFORM=offscreen
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$(nproc)"

# The plug-in finds its icons and brush patterns beside the module through XBMLANGPATH, and the
# host finds the plug-in's MEL procedures through REZE_SCRIPT_PATH.
module_dir=$PWD/build/release/plugin
export XBMLANGPATH="$module_dir/icons/%B:$module_dir/patterns${XBMLANGPATH:+:$XBMLANGPATH}"
export REZE_SCRIPT_PATH="$PWD/mel${REZE_SCRIPT_PATH:+:$REZE_SCRIPT_PATH}"

out=${DORVANTA_DEMO_OUT:-$PWD/build/demo}
mkdir -p "$out"
if [ -x build/release/host/rezebatch ]; then
  args=()
  [ -f build/release/plugin/Morvek.so ] && args+=(-plugin build/release/plugin/Morvek.so)
  DORVANTA_DEMO_OUT="$out" build/release/host/rezebatch "${args[@]}" -script examples/demo.mel
else
  echo "rezebatch is not built yet"
fi
