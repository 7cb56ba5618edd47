#!/usr/bin/env bash
# Sets up the machine, builds what the demo needs (rezebatch and the plug-in, release build) and
# runs the main job: rezebatch loads the plug-in and runs the example MEL scripts. Then compares
# the pictures it wrote with the README's (examples/demo_frames.png); "--update-pictures" puts this
# run's pictures in their place (only when the demo itself changed).
# DORVANTA_JOBS caps the parallel build jobs (one per processor by default); DORVANTA_DEMO_OUT
# names the output folder (build/demo by default).
set -euo pipefail
cd "$(dirname "$0")/.."
update=0
for arg in "$@"; do
  case $arg in
    --update-pictures) update=1 ;;
    *) echo "usage: scripts/demo.sh [--update-pictures]" >&2; exit 2 ;;
  esac
done
bash scripts/setup.sh

jobs=${DORVANTA_JOBS:-$(nproc)}
export QT_QPA_PLATFORM=offscreen
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$jobs" --target rezebatch Morvek

out=${DORVANTA_DEMO_OUT:-$PWD/build/demo}
mkdir -p "$out"
rm -f "$out/demo_files.txt"
# Part one sculpts, stores, keys, bakes and saves; part two opens the scene in a fresh process,
# plays it and writes the snapshots. Both stand in for an artist's hand with view events; any
# error shown ends the job (-strict). scripts/rezebatch loads the plug-in with its paths set.
for part in demo demo_replay; do
  DORVANTA_DEMO_OUT="$out" BUILD=build/release scripts/rezebatch -strict -interactive \
    -script examples/demo_common.mel -script "examples/$part.mel"
done

# The README's picture is this job's, within rasteriser rounding: at most 0.5% of the pixels more
# than 24 grey levels apart.
if [ "$update" = 1 ]; then
  cp "$out/demo_frames.png" examples/demo_frames.png
  echo "examples/demo_frames.png now shows this run's frames"
else
  fraction=$(DEMO_PICTURE="$out/demo_frames.png" build/release/host/rezebatch -script examples/demo_common.mel \
               -command 'demoCompare(`getenv DEMO_PICTURE`, "examples/demo_frames.png")' |
             sed -n 's/^picture difference: //p')
  if [ -n "$fraction" ] && awk -v f="$fraction" 'BEGIN { exit !(f <= 0.005) }'; then
    echo "the README's picture (examples/demo_frames.png) matches this run"
  else
    echo "the README's picture differs from this run ($fraction of the pixels):" >&2
    echo "  when the demo changed on purpose, run scripts/demo.sh --update-pictures" >&2
    exit 1
  fi
fi
