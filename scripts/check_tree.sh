# Sourced by test.sh and fuzz.sh: the one checked tree that serves both the tests and the fuzz
# targets. It is built with clang, AddressSanitizer and UndefinedBehaviorSanitizer on every
# program, and libFuzzer's coverage hooks on every library, so the same objects link into the test
# programs and into the fuzz targets; line tables only (-g1: what a sanitizer report needs), and
# no benchmark (scripts/bench.sh builds and runs those in a Release tree).
check_tree=build/check
configure_check_tree() {
  cmake -S . -B "$check_tree" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
        -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DDORVANTA_SANITIZE="address;undefined" -DDORVANTA_FUZZ=ON -DDORVANTA_BUILD_BENCH=OFF >/dev/null
}
