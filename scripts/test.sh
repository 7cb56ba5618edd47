#!/usr/bin/env bash
# Sets up the machine, builds everything in one checked Debug tree with clang
# (AddressSanitizer + UndefinedBehaviorSanitizer, and the fuzz targets) and
# runs every test; then builds the core with gcc in a ThreadSanitizer build and
# runs the worker-pool tests (those whose suite name contains "Parallel")
# there; then runs the fuzz targets from the first tree.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=${DORVANTA_JOBS:-$(nproc)}
# Each phase's time, so that a slow run shows where it went.
phase() { echo "== $1 (at ${SECONDS} s)"; }
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions="'$PWD/scripts/lsan.supp'":print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Precompiled headers: CI starts from an empty compiler cache, where they shorten the build
# (scripts/check_tree.sh); fuzz.sh below configures the same tree again and keeps them.
export DORVANTA_PCH=${DORVANTA_PCH:-ON}
# shellcheck source=scripts/check_tree.sh
source scripts/check_tree.sh
configure_check_tree
phase "build: clang, ASan+UBSan, tests and fuzz targets"
cmake --build "$check_tree" -j"$jobs"
phase "tests: ASan+UBSan"
(cd "$check_tree" && ctest --output-on-failure -j"$jobs")

# The worker-pool build uses gcc, so that every run also compiles the core with a second compiler.
# It is optimised (-O1, ThreadSanitizer's advice for reasonable speed): its tests then take under
# half the time they take unoptimised, and a cold two-processor build of it took 1 min 29 s.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" \
      -DDORVANTA_SANITIZE=thread -DDORVANTA_CORE_ONLY=ON -DDORVANTA_BUILD_BENCH=OFF >/dev/null
phase "build: ThreadSanitizer"
cmake --build build/tsan -j"$jobs"
phase "tests: ThreadSanitizer"
(cd build/tsan && GTEST_FILTER='*Parallel*' TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
   ctest --output-on-failure -j"$jobs")

# The fuzz targets, a fixed number of inputs each, from the checked tree built above.
phase "fuzz targets"
FUZZ_RUNS=2500 bash scripts/fuzz.sh
phase "done"
