// Track evaluation per frame against the memory-bound floor (a plain loop of
// dense axpys over the same deltas), and adding a level with targets.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/BenchGrid.h"
#include "bench/TrackScene.h"
#include "core/engine/tests/EngineFixtures.h"
#include "core/morph/KColorDelta.h"

using namespace DorvantaSDK;

namespace {

class EvalNode : public testing::EngineNode {
public:
    ~EvalNode() override
    {
        *ControlsRef() = nullptr;
        TargetsRef().clear();
        delete sculptCache;
        sculptCache = nullptr;
        delete entryCache;
        entryCache = nullptr;
    }
};

// A grid of side n with `targetCount` dense targets and `trackCount` phoneme tracks.
struct Scene {
    Scene(int n, int targetCount, int trackCount)
    {
        std::unique_ptr<KMesh> grid = bench::MakeGrid(n, n, true);
        std::unique_ptr<testing::TestMeshObject> object(new testing::TestMeshObject(&node));
        object->SetMesh(new KSubdivMesh(*grid));
        object->StoreRestVerts();
        node.SetMeshObject(object.release());
        node.CreateMorphDelta();
        content.reset(new bench::TrackContent(node, targetCount, trackCount));
    }
    ~Scene() { content.reset(); }
    EvalNode node;
    std::unique_ptr<bench::TrackContent> content;
};

}  // namespace

namespace {

// 1000 x 1000 squares: about 1M vertices; 50 targets, 10 tracks.
void BM_TrackEvalFrame(benchmark::State& state)
{
    Scene scene(1000, 50, 10);
    int t = 1000;
    for (auto _ : state) {
        scene.node.GetMorphDelta()->EvalTracksXfn(t, -1, true, 1);
        t = (t + 137) % 16000;
    }
    state.counters["verts"] = double(scene.node.GetDeltaMesh()->GetVertCount());
}
BENCHMARK(BM_TrackEvalFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The floor: every track blends four keys, so 40 dense axpys per frame.
void BM_DenseAxpyFloor(benchmark::State& state)
{
    Scene scene(1000, 50, 10);
    KSubdivMesh* out = scene.node.GetDeltaMesh();
    const int nv = out->GetVertCount();
    KPoint3* dst = out->GetVert(0);
    for (auto _ : state) {
        for (int i = 0; i < nv; ++i) dst[i] = KPoint3();
        for (int a = 0; a < 40; ++a) {
            const KPoint3* src = scene.content->dense[a % scene.content->dense.size()].data();
            const float w = 0.25f;
            scene.node.RunPass(nv, [dst, src, w](int b, int e) {
                for (int i = b; i < e; ++i) dst[i] += src[i] * w;
            });
        }
        benchmark::DoNotOptimize(dst);
    }
}
BENCHMARK(BM_DenseAxpyFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_SubdivideAll(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Scene scene(100, int(state.range(0)), 0);
        KSubdivMesh* m = scene.node.GetMeshObject()->GetMesh();
        scene.node.ColorDelta() = new KColorDelta(&scene.node, m->GetLevelVertCount(0), m->GetLevelFaceCount(0));
        state.ResumeTiming();
        benchmark::DoNotOptimize(scene.node.SubdivideAll(true));
    }
}
BENCHMARK(BM_SubdivideAll)->Arg(0)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
