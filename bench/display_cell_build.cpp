// The display cells' build at a whole draw's start: the faces of every level
// binned into the 20 x 20 x 20 cells and each vertex's list of its cells, on
// a 200k-vertex sphere (one level) and on a 738-vertex sphere subdivided four
// times (five levels, about 190k vertices at the top), on 1, 2, 4 and all
// processors.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchProcessors.h"
#include "display/reze/tests/DisplayFixture.h"

using namespace morvek_test;

namespace {

struct SceneKind {
    const char* name;
    int rings, segments, levels;
};
const SceneKind kScenes[] = {{"sphere200k", 400, 500, 0}, {"head4", 24, 32, 4}};

const DorvantaSDK::bench::Processors& Cpus()
{
    static const DorvantaSDK::bench::Processors cpus;
    return cpus;
}

// Scenes are made on first use, on all processors, and kept.
DisplayNode& GetScene(int kind)
{
    static std::map<int, std::unique_ptr<DisplayNode>> scenes;
    std::unique_ptr<DisplayNode>& s = scenes[kind];
    if (!s) {
        Cpus().Pin(0);
        s.reset(new DisplayNode);
        const SceneKind& k = kScenes[kind];
        s->Use(SphereMesh(k.rings, k.segments), k.levels, true);
    }
    return *s;
}

void BM_BuildCells(benchmark::State& state, int kind, int workers)
{
    MKDisplayCache& cache = *GetScene(kind).cache;
    Cpus().Pin(workers);
    // The first draw builds the cells of a cache that has none: the last run's are freed
    // outside the time.
    for (auto _ : state) {
        state.PauseTiming();
        cache.FreeCells();
        state.ResumeTiming();
        cache.BuildCells();
    }
    Cpus().Pin(0);
    state.counters["verts"] = cache.GetVertCount();
}

}  // namespace

int main(int argc, char** argv)
{
    const int all = Cpus().Count();
    std::vector<int> workers;
    for (int k : {1, 2, 4, all})
        if (k <= all && (workers.empty() || k > workers.back())) workers.push_back(k);
    for (int kind = 0; kind < 2; ++kind)
        for (int k : workers) {
            const std::string name =
                std::string("BuildCells/") + kScenes[kind].name + "/workers:" + std::to_string(k);
            benchmark::RegisterBenchmark(name.c_str(), [kind, k, all](benchmark::State& s) {
                BM_BuildCells(s, kind, k == all ? 0 : k);
            })->UseRealTime()->Iterations(12)->Unit(benchmark::kMillisecond);
        }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
