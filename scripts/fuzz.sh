#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each a fixed number of inputs from its seed corpus, with a fixed seed, so that a run
# is repeatable and takes well under a minute. FUZZ_RUNS and FUZZ_NODE_FILE_RUNS change the number of
# inputs.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${DORVANTA_JOBS:-$(nproc)}
runs=${FUZZ_RUNS:-2500}
# Each node-file input imports a whole node state, so that target runs fewer inputs.
node_file_runs=${FUZZ_NODE_FILE_RUNS:-400}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DDORVANTA_SANITIZE="address;undefined" -DDORVANTA_FUZZ=ON -DDORVANTA_BUILD_BENCH=OFF >/dev/null
cmake --build build/fuzz -j"$jobs" --target fuzz_mel fuzz_node_file

# The fuzzer adds what it finds to its first corpus folder: a copy, never the seeds themselves.
work=build/fuzz/corpus/mel
rm -rf "$work"
mkdir -p "$work"
build/fuzz/host/fuzz/fuzz_mel -runs="$runs" -seed=1 -max_len=4096 -timeout=20 -rss_limit_mb=3072 \
    -dict=host/fuzz/mel.dict -print_final_stats=1 "$work" host/fuzz/corpus

# The sculpt node's node-file reader, seeded with a node file of a full node.
work=build/fuzz/corpus/node_file
rm -rf "$work"
mkdir -p "$work"
build/fuzz/plugin/fuzz_node_file -runs="$node_file_runs" -seed=1 -max_len=8192 -timeout=20 -rss_limit_mb=3072 \
    -print_final_stats=1 "$work" nodes/sculpt/fuzz/corpus
