#!/usr/bin/env bash
# Builds the benchmarks in a Release build (build/rel) and runs the short
# set: the brush steps (bench_stroke's default rows) and the triangle and
# quad subdivision levels beside the reference library, on one processor
# and on all of them. Prints the machine's load before and after each
# program, then the ratio tables.
#
#   scripts/bench.sh              build, run, print
#   DORVANTA_JOBS=3 scripts/bench.sh   build with 3 jobs (a shared machine)
#   DORVANTA_BENCH_OUT=dir        where the JSON results go (build/rel/bench-out)
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${DORVANTA_JOBS:-$(nproc)}
out=${DORVANTA_BENCH_OUT:-$PWD/build/rel/bench-out}
cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/rel -j"$jobs" --target bench_stroke bench_subdivision bench_quad_subdivision
mkdir -p "$out"

load() { echo "load: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) processors)"; }

echo "== machine"
uname -srm
grep -m1 'model name' /proc/cpuinfo || true
load

echo "== brush steps"
build/rel/bench/bench_stroke --benchmark_out="$out/stroke.json" --benchmark_out_format=json \
    --benchmark_format=console >"$out/stroke.txt"
load

# The subdivision programs print their ratio tables after their rows; the
# rows themselves are skipped here (an empty filter).
echo "== subdivision, one processor"
taskset -c 0 build/rel/bench/bench_subdivision --benchmark_filter='^$' 2>/dev/null | sed -n '/against/,$p'
taskset -c 0 build/rel/bench/bench_quad_subdivision --benchmark_filter='^$' 2>/dev/null | sed -n '/against/,$p'
load
echo "== subdivision, all processors"
build/rel/bench/bench_subdivision --benchmark_filter='^$' 2>/dev/null | sed -n '/against/,$p'
build/rel/bench/bench_quad_subdivision --benchmark_filter='^$' 2>/dev/null | sed -n '/against/,$p'
load

python3 - "$out/stroke.json" <<'PY'
import json, re, sys
rows = json.load(open(sys.argv[1]))["benchmarks"]
table = {}
for r in rows:
    m = re.match(r"Stroke/(\w+)/mode:(\d+)/brush:([\d.]+)%/workers:(\d+)", r["name"])
    if not m:
        continue
    size, mode, brush, workers = m.group(1), int(m.group(2)), m.group(3), int(m.group(4))
    table[(size, mode, brush, workers)] = (r["median_ms"], r["p95_ms"], r["x_floor"])
workers = sorted({k[3] for k in table})
most = workers[-1]
print("\n== brush steps at 1M vertices: median ms (p95 on 2 workers); targets 8 ms median and 16 ms p95"
      " on 2 workers, 4 ms median on %d" % most)
print("%-6s %-6s " % ("mode", "brush") + " ".join("%9s" % ("w%d" % w) for w in workers) +
      " %9s %8s %8s" % ("p95 w2", "x floor", "1/%d" % most))
for (size, mode, brush) in sorted({k[:3] for k in table}, key=lambda k: (k[0] != "1M", float(k[2]), k[1])):
    if size != "1M":
        continue
    cells = [table.get((size, mode, brush, w)) for w in workers]
    med = ["%9.2f" % c[0] if c else "%9s" % "-" for c in cells]
    p95 = table.get((size, mode, brush, 2))
    one, full = table.get((size, mode, brush, 1)), table.get((size, mode, brush, most))
    scale = one[0] / full[0] if one and full and full[0] > 0 else 0.0
    print("%-6d %-6s " % (mode, brush + "%") + " ".join(med) +
          " %9s %8.0f %8.2f" % ("%.2f" % p95[1] if p95 else "-", full[2] if full else 0.0, scale))
PY
