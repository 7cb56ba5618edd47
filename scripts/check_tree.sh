# Sourced by test.sh and fuzz.sh: the one checked tree that serves both the tests and the fuzz
# targets' fixed runs. It is built with clang, AddressSanitizer and UndefinedBehaviorSanitizer on
# every program; libFuzzer's coverage hooks are on the fuzz targets' own code only (every library
# gets them in a search's tree, configured with -DDORVANTA_FUZZ_COVERAGE=ON); line tables only
# (-g1: what a sanitizer report needs), and no benchmark (scripts/bench.sh builds and runs those in
# a Release tree).
# It stays unoptimised. At -O1, even for the libraries alone, the sanitized build compiled the core
# and the host stand-in about twice as slowly, while the tests gained little: the core's stroke
# tests ran two and a half times as fast, the end-to-end ones at most a fifth faster, since their
# time goes to the sanitizer's allocator, page faults and copies. Precompiled headers (the standard
# library's and GoogleTest's) save part of each batch's compile time, but a precompiled header holds
# the absolute paths of the headers it was made from, so the compiler cache would stop serving clones
# in other folders: DORVANTA_PCH=ON in the environment turns them on (scripts/test.sh does, since CI
# starts from an empty cache); a second build in the same folder is still served from the cache.
check_tree=build/check
# configure_check_tree [FOLDER [CMAKE OPTION]...]
configure_check_tree() {
  local tree=${1:-$check_tree}
  shift || true
  cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
        -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DDORVANTA_SANITIZE="address;undefined" -DDORVANTA_FUZZ=ON -DDORVANTA_BUILD_BENCH=OFF \
        -DDORVANTA_PCH="${DORVANTA_PCH:-OFF}" "$@" >/dev/null
}
