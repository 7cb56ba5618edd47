// Turning a delta mesh through tangent frames (the conversions of the tool's start: the neutral
// into tangent space, its swatch, the pose skin and the neutral data each turn a whole level),
// making a level current with a selection and a mask on it (the octrees' rebuild visits every
// level) and the NEUTRAL's bases pair built again (the tool's start builds it twice, and the second
// neutral's pair once), on an n x n grid of split squares with a UV set: n = 315 is about 100k
// vertices, 446 about 200k, 1000 about 1M.
//
//     build/release/bench/bench_frames --benchmark_filter='Turn/446'
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "core/engine/KNode.h"
#include "core/engine/tests/EngineFixtures.h"
#include "core/foundation/KParallelFor.h"
#include "core/morph/tests/TestTarget.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KUVSubdivChannel.h"
#include "core/subdiv/tests/UVGrid.h"

using namespace DorvantaSDK;

namespace {

// The UV grid gently waved, its bases and a varied delta on every vertex.
struct FramesGrid : testing::UVGrid {
    std::unique_ptr<KMeshBasesUV2> bases;
    std::unique_ptr<KSubdivMesh> deltas;

    explicit FramesGrid(int n)
        : UVGrid(
              n, [](float x, float y) { return 0.2f * std::sin(6.0f * x) * std::cos(5.0f * y); },
              [](float x, float y) { return KPoint2(0.9f * x + 0.1f * y, -0.1f * x + 0.9f * y); }, 1)
    {
        bases = std::make_unique<KMeshBasesUV2>(mesh.get(), uvs.get(), 1);
        deltas = std::make_unique<KSubdivMesh>(*mesh);
        const int nv = mesh->GetVertCount();
        for (int i = 0; i < nv; ++i)
            deltas->SetGlobalVert(i, KPoint3(0.1f * (i % 7) - 0.3f, 0.05f * (i % 5), 0.2f - 0.03f * (i % 11)));
    }
};

// One whole-level turn of a copy of the deltas, as each conversion of the tool's start makes it.
void BM_Turn(benchmark::State& state)
{
    FramesGrid g(int(state.range(0)));
    for (auto _ : state) {
        KSubdivMesh turned(*g.deltas);
        turned.ApplyBases(g.bases.get(), nullptr, -1);
        benchmark::DoNotOptimize(turned.GetGlobalVert(0));
    }
    state.counters["vertices"] = g.mesh->GetVertCount();
    state.counters["workers"] = KParallelWorkerCount();
}
BENCHMARK(BM_Turn)->Arg(315)->Arg(446)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A sculpt object over the grid subdivided twice, every third base face selected and every fifth
// masked; each iteration makes every level current in turn and the finest again, as the octrees'
// rebuild does.
void BM_LevelsMadeCurrent(benchmark::State& state)
{
    DorvantaSDK::testing::EngineNode node;
    DorvantaSDK::testing::TestMeshObject object(&node);
    const int n = int(state.range(0));
    FramesGrid g(n);
    KSubdivMesh* mesh = new KSubdivMesh(*g.mesh);
    mesh->Subdivide(false, true);
    mesh->Subdivide(false, true);
    mesh->SetCurrentLevel(0);
    object.SetMesh(mesh);
    const int baseFaces = mesh->GetLevelFaceCount(0);
    for (int f = 0; f < baseFaces; ++f) {
        object.GetFaceSel()[f] = f % 3 == 0;
        object.GetFaceMask()[f] = f % 5 == 1;
    }
    object.UpdateLevelSelection();
    object.UpdateHasSelection();
    object.UpdateLevelMask();
    for (auto _ : state) {
        for (int level = 0; level < 3; ++level) object.SetCurrentLevel(level);
        object.SetCurrentLevel(2);
    }
    state.counters["finest vertices"] = mesh->GetLevelVertCount(2);
}
BENCHMARK(BM_LevelsMadeCurrent)->Arg(112)->Arg(223)->Unit(benchmark::kMillisecond)->UseRealTime();

// A sculpt object over the grid (at its base, or subdivided twice: 200k and 800k finest vertices
// at 112 and 223), its bases, a sculpt delta of its levels and a NEUTRAL whose skin is the rest
// shape; each iteration builds the NEUTRAL's pair again from unchanged inputs, with a pair kept
// while its inputs stay (second argument 1) or every build made (0).
void BM_PairRebuilt(benchmark::State& state)
{
    const int n = int(state.range(0));
    const bool keep = state.range(1) != 0;
    const int levels = n < 400 ? 3 : 1;
    DorvantaSDK::testing::EngineNode node;
    FramesGrid g(n);
    KSubdivMesh* mesh = new KSubdivMesh(*g.mesh);
    KUVSubdivChannel* uv = new KUVSubdivChannel(*g.uvs);
    for (int l = 1; l < levels; ++l) {
        mesh->Subdivide(false, false);
        uv->Subdivide(false);
    }
    mesh->SetCurrentLevel(0);
    auto* object = new DorvantaSDK::testing::TestMeshObject(&node);
    object->SetMesh(mesh);
    object->StoreRestVerts();
    object->AddUVChannel(uv);
    object->BasesRef() = new KMeshBasesUV2(mesh, uv, 0);
    node.SetMeshObject(object);
    node.CreateMorphDelta();
    int restCount = 0;
    const KPoint3* rest = object->GetRestVerts(restCount);
    auto* neutral = new DorvantaSDK::testing::TestTarget(&node, restCount);
    neutral->SetBaseVerts(rest, restCount);
    node.Neutral() = neutral;
    KNode::SetKeepUnchangedPairs(keep);
    node.BuildBases(nullptr);
    for (auto _ : state) {
        node.BuildBases(nullptr);
        benchmark::DoNotOptimize(node.GetBases());
    }
    KNode::SetKeepUnchangedPairs(true);
    state.counters["finest vertices"] = mesh->GetLevelVertCount(levels - 1);
    delete object->GetBases();
    object->BasesRef() = nullptr;
    node.Neutral() = nullptr;
    delete neutral;
}
BENCHMARK(BM_PairRebuilt)->Args({112, 0})->Args({112, 1})->Args({446, 0})->Args({446, 1})->Args({223, 0})->Args({223, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
