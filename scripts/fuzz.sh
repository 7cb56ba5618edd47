#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer) and
# runs every one from its seed corpus: a search in build/fuzz, with libFuzzer's coverage hooks on
# every library; fixed runs in the checked tree build/check that scripts/test.sh builds its tests in.
#
#   scripts/fuzz.sh [SECONDS]   each target for SECONDS (default 60), new inputs kept under
#                               build/fuzz/corpus/<target>
#   FUZZ_RUNS=N scripts/fuzz.sh each target a fixed number of inputs with a fixed seed, so that a
#                               run is repeatable (CI); targets whose inputs cost more run a share.
#                               FUZZ_MAX_SECONDS (default 120) bounds each target's time as well, so
#                               that a slow machine cannot stretch the run without end; a target that
#                               reaches the bound says after how many of its inputs it stopped.
#
# A crash, hang, leak or sanitizer report stops the run with the target's report and leaves the
# input in the working folder; once fixed, the input goes into the target's seed folder.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
runs=${FUZZ_RUNS:-}
max_seconds=${FUZZ_MAX_SECONDS:-120}
jobs=${DORVANTA_JOBS:-$(nproc)}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
# What the graphics, windowing and font libraries keep for the life of the process is no leak.
export LSAN_OPTIONS=${LSAN_OPTIONS:-"suppressions='$PWD/scripts/lsan.supp':print_suppressions=0"}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# target | binary under the tree | seed folder | share of FUZZ_RUNS in percent | extra options
targets=(
  "mel|host/fuzz/fuzz_mel|host/fuzz/corpus|100|-max_len=4096 -dict=host/fuzz/mel.dict"
  "image|host/fuzz/fuzz_image|host/fuzz/corpus_image|100|-max_len=16384"
  "obj|host/fuzz/fuzz_obj|host/fuzz/corpus_obj|100|-max_len=4096"
  "pattern_list|plugin/fuzz_pattern_list|maps/reze/fuzz/corpus|100|-max_len=2048"
  "node_file|plugin/fuzz_node_file|nodes/sculpt/fuzz/corpus|16|-max_len=8192"
  "node_state|plugin/fuzz_node_state|nodes/sculpt/fuzz/corpus_state|16|-max_len=8192"
  "legacy_node_file|plugin/fuzz_legacy_node_file|nodes/legacy/fuzz/corpus|16|-max_len=8192"
  "scene_ascii|plugin/fuzz_scene_ascii|plugin/fuzz/corpus_ascii|8|-max_len=16384"
  "scene_binary|plugin/fuzz_scene_binary|plugin/fuzz/corpus_binary|8|-max_len=16384"
)

# shellcheck source=scripts/check_tree.sh
source scripts/check_tree.sh
# The fixed runs replay the seeds and their mutations in the checked tree the tests use; a search
# builds its own tree with the coverage hooks on every library, so that it is guided by them.
if [[ -n "$runs" ]]; then
  tree=$check_tree
  configure_check_tree
else
  tree=build/fuzz
  configure_check_tree "$tree" -DDORVANTA_FUZZ_COVERAGE=ON
fi
names=()
for t in "${targets[@]}"; do names+=("fuzz_${t%%|*}"); done
cmake --build "$tree" -j"$jobs" --target "${names[@]}"

# Runs one target; its output goes to $tree/<name>.log, shown when it ends.
fuzz_one() {
  local name binary seeds share extra work count limit done_runs
  IFS='|' read -r name binary seeds share extra <<<"$1"
  # The fuzzer adds what it finds to its first corpus folder: a copy, never the seeds themselves.
  work=$tree/corpus/$name
  if [[ -n "$runs" ]]; then
    rm -rf "$work"
    count=$(( runs * share / 100 > 0 ? runs * share / 100 : 1 ))
    limit="-runs=$count -max_total_time=$max_seconds -seed=1"
  else
    limit="-max_total_time=$seconds"
  fi
  mkdir -p "$work"
  # shellcheck disable=SC2086
  "$tree/$binary" $limit $extra -timeout=20 -rss_limit_mb=3072 -print_final_stats=1 \
      -artifact_prefix="$tree/$name-" "$work" "$seeds" >"$tree/$name.log" 2>&1
  local status=$?
  {
    echo "== fuzz_$name"
    cat "$tree/$name.log"
    if [[ -n "$runs" ]]; then
      done_runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$tree/$name.log")
      if [[ -n "$done_runs" && "$done_runs" -lt "$count" ]]; then
        echo "fuzz_$name: the time bound of $max_seconds s ended the run after $done_runs of $count inputs"
      fi
    fi
    [[ $status -eq 0 ]] || echo "fuzz_$name failed (exit status $status): its report is above"
  } >"$tree/$name.report"
  return $status
}

# Each target runs on one processor: up to $jobs of them at once, each report shown whole when its
# target ends. After a failure no further target starts; those running finish, then the run fails.
any_failed() { grep -qsv '^0$' "$tree"/*.fuzz_status; }
rm -f "$tree"/*.fuzz_status
for t in "${targets[@]}"; do
  while (( $(jobs -rp | wc -l) >= jobs )); do
    wait -n || true
  done
  any_failed && break
  name=${t%%|*}
  ( set +e; fuzz_one "$t"; status=$?
    flock "$tree/.fuzz_output" cat "$tree/$name.report"
    echo $status >"$tree/$name.fuzz_status" ) &
done
wait
! any_failed
