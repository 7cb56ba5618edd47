#!/usr/bin/env bash
# Installs every system package the build, the tests and the benchmarks need (the X tools run
# the interactive example in a virtual display).
# Safe to run again: it only installs what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache lld pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qtbase5-dev libqt5opengl5-dev
  libosmesa6-dev libgl-dev libglu1-mesa-dev mesa-common-dev
  libpng-dev libjpeg-dev
  libosd-dev
  clang libclang-rt-dev
  xvfb xauth xdotool x11-apps
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
