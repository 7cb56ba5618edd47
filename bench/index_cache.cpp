// Index set inserts in the orders the brush passes and display caches
// produce them: increasing runs (a whole mesh, brush rows) and scattered
// vertices, then the walk and the clear that end every step.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/foundation/KIndexCache.h"

using namespace DorvantaSDK;

namespace {

struct Count : KIndexCache::NodeCallback {
    long long sum = 0;
    bool Visit(int32_t* index) override
    {
        sum += *index;
        return true;
    }
};

void Run(benchmark::State& state, const std::vector<int>& order)
{
    KIndexCache set;  // warmed up by the first iteration, as in a stroke
    for (auto _ : state) {
        for (int v : order) set.Insert(v);
        Count c;
        set.ForEach(c);
        benchmark::DoNotOptimize(c.sum);
        set.Clear();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(order.size()));
}

void BM_IndexCacheIncreasing(benchmark::State& state)
{
    std::vector<int> order(state.range(0));
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    Run(state, order);
}
BENCHMARK(BM_IndexCacheIncreasing)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_IndexCacheRandom(benchmark::State& state)
{
    std::mt19937 rng(7);
    std::vector<int> order(state.range(0));
    for (int& v : order) v = static_cast<int>(rng() % (4 * order.size()));
    Run(state, order);
}
BENCHMARK(BM_IndexCacheRandom)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
