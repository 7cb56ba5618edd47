// Track evaluation per frame against the memory-bound floor (a plain loop of
// dense axpys over the same deltas), and adding a level with targets.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/BenchGrid.h"
#include "bench/TrackScene.h"
#include "core/engine/tests/EngineFixtures.h"
#include "core/subdiv/KColorDelta.h"
#include "core/morph/KGroupControl.h"
#include "core/morph/KGroupKey.h"
#include "core/morph/KMorphGroup.h"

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

// A grid of side n with `targetCount` dense targets, `trackCount` phoneme tracks and `groupCount`
// keyed groups, each blending two of the targets at every time.
struct Scene {
    Scene(int n, int targetCount, int trackCount, int groupCount = 0)
    {
        std::unique_ptr<KMesh> grid = bench::MakeGrid(n, n, true);
        std::unique_ptr<testing::TestMeshObject> object(new testing::TestMeshObject(&node));
        object->SetMesh(new KSubdivMesh(*grid));
        object->StoreRestVerts();
        node.SetMeshObject(object.release());
        node.CreateMorphDelta();
        content.reset(new bench::TrackContent(node, targetCount, trackCount));
        node.settings.groupAnimOn = groupCount > 0;
        for (int g = 0; g < groupCount; ++g) {
            groups.emplace_back(new KMorphGroup(&node, g, nv()));
            for (int m = 0; m < KMorphGroup::kMemberCount; ++m)
                groups.back()->TargetAt(m) = content->targets[(g * 4 + m) % targetCount].get();
            // Pad points off both diagonals: every time blends two members.
            controls.emplace_back(new KGroupControl(&node));
            controls.back()->InsertKey(new KGroupKey(0, 0.5f, 0.1f, 0));
            controls.back()->InsertKey(new KGroupKey(8000, -0.3f, 0.6f, 0));
            controls.back()->InsertKey(new KGroupKey(16000, 0.5f, 0.1f, 0));
            node.AddMorphGroup(groups.back().get());
            node.ControlRow(g) = controls.back().get();
        }
    }
    ~Scene()
    {
        for (size_t g = 0; g < groups.size(); ++g) node.ControlRow(int(g)) = nullptr;
        node.GroupCountRef() = 0;
        content.reset();
    }
    int nv() { return node.GetDeltaMesh()->GetVertCount(); }
    EvalNode node;
    std::unique_ptr<bench::TrackContent> content;
    std::vector<std::unique_ptr<KMorphGroup>> groups;
    std::vector<std::unique_ptr<KGroupControl>> controls;
};

}  // namespace

namespace {

// 1000 x 1000 squares: about 1M vertices; 50 targets, 10 tracks, 5 keyed groups. Made once and
// shared by the frame and its floor.
Scene& FrameScene()
{
    static Scene scene(1000, 50, 10, 5);
    return scene;
}
const int kGroupTerms = 10;  // 5 groups, two members each

void BM_TrackEvalFrame(benchmark::State& state)
{
    Scene& scene = FrameScene();
    int t = 1000;
    for (auto _ : state) {
        scene.node.GetMorphDelta()->EvalTracksXfn(t, -1, true, 1);
        t = (t + 137) % 16000;
    }
    state.counters["verts"] = double(scene.nv());
}
BENCHMARK(BM_TrackEvalFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// The floor: every track blends four keys and every group two members, so 50 dense axpys per
// frame, each its own pass over the workers, as plain as a loop gets.
void BM_DenseAxpyFloor(benchmark::State& state)
{
    Scene& scene = FrameScene();
    KSubdivMesh* out = scene.node.GetDeltaMesh();
    const int nv = out->GetVertCount();
    KPoint3* dst = out->GetVert(0);
    for (auto _ : state) {
        for (int i = 0; i < nv; ++i) dst[i] = KPoint3();
        for (int a = 0; a < 40 + kGroupTerms; ++a) {
            const KPoint3* src = scene.content->dense[a % scene.content->dense.size()].data();
            const float w = 0.25f;
            scene.node.RunPass(nv, [dst, src, w](int b, int e) {
                for (int i = b; i < e; ++i) dst[i] += src[i] * w;
            });
        }
        benchmark::DoNotOptimize(dst);
    }
}
BENCHMARK(BM_DenseAxpyFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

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
