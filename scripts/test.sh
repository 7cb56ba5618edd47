#!/usr/bin/env bash
# Sets up the machine, builds everything in a checked Debug build
# (AddressSanitizer + UndefinedBehaviorSanitizer) and runs every test;
# then builds the core in a ThreadSanitizer build and runs the worker-pool
# tests (those whose suite name contains "Parallel") there.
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

# The sanitizer trees keep line tables only (-g1: what a sanitizer report needs), and build no
# benchmark (scripts/bench.sh builds and runs those in a Release tree).
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
      -DDORVANTA_SANITIZE="address;undefined" -DDORVANTA_BUILD_BENCH=OFF >/dev/null
phase "build: ASan+UBSan"
cmake --build build/asan -j"$jobs"
phase "tests: ASan+UBSan"
(cd build/asan && ctest --output-on-failure -j"$jobs")

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
      -DDORVANTA_SANITIZE=thread -DDORVANTA_CORE_ONLY=ON -DDORVANTA_BUILD_BENCH=OFF >/dev/null
phase "build: ThreadSanitizer"
cmake --build build/tsan -j"$jobs"
phase "tests: ThreadSanitizer"
(cd build/tsan && GTEST_FILTER='*Parallel*' TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
   ctest --output-on-failure -j"$jobs")

# The fuzz targets, a fixed number of inputs each.
phase "fuzz targets"
FUZZ_RUNS=2500 bash scripts/fuzz.sh
phase "done"
