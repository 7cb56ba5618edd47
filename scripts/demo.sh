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
rm -f "$out/demo_files.txt"
if [ ! -x build/release/host/rezebatch ] || [ ! -f build/release/plugin/Morvek.so ]; then
  echo "rezebatch or the Morvek plug-in is not built" >&2
  exit 1
fi
# Part one sculpts, stores, keys, bakes and saves; part two opens the scene in a fresh process,
# plays it and writes the snapshots. Both stand in for an artist's hand with view events.
for part in demo demo_replay; do
  DORVANTA_DEMO_OUT="$out" build/release/host/rezebatch -interactive -plugin build/release/plugin/Morvek.so \
    -script examples/demo_common.mel -script "examples/$part.mel"
done
