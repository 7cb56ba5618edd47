#!/usr/bin/env bash
# Sets up the machine, builds everything in a checked Debug build
# (AddressSanitizer + UndefinedBehaviorSanitizer) and runs every test;
# then builds the core in a ThreadSanitizer build and runs the worker-pool
# tests (those whose suite name contains "Parallel") there.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=${DORVANTA_JOBS:-$(nproc)}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions="'$PWD/scripts/lsan.supp'":print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DDORVANTA_SANITIZE="address;undefined" >/dev/null
cmake --build build/asan -j"$jobs"
(cd build/asan && ctest --output-on-failure -j"$jobs")

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DDORVANTA_SANITIZE=thread -DDORVANTA_CORE_ONLY=ON >/dev/null
cmake --build build/tsan -j"$jobs"
(cd build/tsan && GTEST_FILTER='*Parallel*' TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
   ctest --output-on-failure -j"$jobs")

# The fuzz targets, a fixed number of inputs each.
FUZZ_RUNS=2500 bash scripts/fuzz.sh
