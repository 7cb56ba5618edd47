// Normal-map bakes of a 1M-vertex sculpted level into 2048 x 2048 texels, on
// one worker and on all, beside the floor: one pass over the same rows on the
// same workers that only writes the 12 bytes each texel's normal takes.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/foundation/KParallelFor.h"
#include "maps/core/KMapRaster.h"
#include "maps/core/tests/MapFixtures.h"
#include "maps/core/tests/TestMaps.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::maptest;

namespace {

const unsigned kSide = 2048;

// The sphere band of a 250 x 250 grid at level 2: 1,002,001 vertices and
// 2,000,000 faces, with the bump sculpted on top. Built once.
SculptedSphere& Sphere()
{
    static SculptedSphere sphere(250);
    return sphere;
}

// Argument 1: one worker (every pass runs on the calling thread); 0: all.
struct Workers {
    explicit Workers(benchmark::State& state) : saved(GetMapBakeMinRows())
    {
        const bool one = state.range(0) == 1;
        SetMapBakeMinRows(one ? (int)kSide : saved);
        state.SetLabel(one ? "1 worker" : std::to_string(KParallelWorkerCount()) + " workers");
    }
    ~Workers() { SetMapBakeMinRows(saved); }
    int MinRows() const { return GetMapBakeMinRows(); }
    int saved;
};

void Report(benchmark::State& state)
{
    state.counters["texels/s"] = benchmark::Counter((double)kSide * kSide * state.iterations(),
                                                    benchmark::Counter::kIsRate);
    state.counters["bytes/texel"] = (double)sizeof(KPoint3);
}

void BM_NormalMapObjectSpace(benchmark::State& state)
{
    SculptedSphere& s = Sphere();
    // The sculpt node hands the bake a plain copy of the current level's UVs.
    std::unique_ptr<KUVChannel> uvs(s.uvs.ExtractLevel(s.mesh->GetCurrentLevel()));
    TestNormalMap map;
    map.Allocate(kSide, kSide);
    map.SetMeshes(s.mesh.get(), s.delta.get());
    map.SetUVChannel(uvs.get());
    Workers w(state);
    for (auto _ : state) {
        if (!map.Bake()) state.SkipWithError("bake failed");
    }
    state.counters["vertices"] = s.mesh->GetVertCount();
    Report(state);
}
BENCHMARK(BM_NormalMapObjectSpace)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_NormalMapTangentSpace(benchmark::State& state)
{
    SculptedSphere& s = Sphere();
    std::unique_ptr<KMesh> low(s.mesh->GetLevelMesh(1));
    for (int i = 0; i < low->GetVertCount(); ++i) low->AddToVert(i, s.delta->GetGlobalVert(i));
    std::unique_ptr<KUVChannel> lowUVs(s.uvs.ExtractLevel(1));
    TestNormalMap map;
    map.Allocate(kSide, kSide);
    map.SetTangentSpace(true);
    map.SetMeshes(s.mesh.get(), s.delta.get());
    map.SetLowMesh(low.get());
    map.SetLowUVChannel(lowUVs.get());
    Workers w(state);
    for (auto _ : state) {
        if (!map.Bake()) state.SkipWithError("bake failed");
    }
    Report(state);
}
BENCHMARK(BM_NormalMapTangentSpace)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The floor: every texel's 12 bytes written once, rows split as the bakes
// split them.
void BM_NormalMapFloor(benchmark::State& state)
{
    std::vector<KPoint3> normals((size_t)kSide * kSide);
    Workers w(state);
    const int minRows = w.MinRows();
    for (auto _ : state) {
        KParallelFor((int)kSide, minRows, [&](int begin, int end) {
            KPoint3* p = normals.data() + (size_t)begin * kSide;
            KPoint3* e = normals.data() + (size_t)end * kSide;
            for (; p < e; ++p) *p = KPoint3(0.0f, 0.0f, 1.0f);
        });
        benchmark::DoNotOptimize(normals.data());
        benchmark::ClobberMemory();
    }
    Report(state);
}
BENCHMARK(BM_NormalMapFloor)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
