// One brush step's worker passes over a waved grid: the push-pull pass
// (kernel weight with the second falloff per vertex) and the smoothing
// passes, on 1, 2, 4 and all workers. Vertices per second are reported as
// items.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/BenchGrid.h"
#include "core/engine/KStrokeSettings.h"
#include "core/engine/tests/EngineFixtures.h"
#include "core/foundation/KAdjFaceList.h"
#include "core/foundation/KAdjVertList.h"
#include "core/foundation/KMeshSmoother.h"
#include "core/foundation/KOctTree.h"
#include "core/foundation/KThreadGroup.h"
#include "core/foundation/KFalloffCache.h"

using namespace DorvantaSDK;

namespace {

// The base constructor can't reach this override, so the constructor calls Update itself to fill
// the 40 samples. Values fall as one minus the position squared: 0.75 at position 0.5.
struct Ramp : KFalloffCache {
    Ramp() : KFalloffCache(40) { Update(); }
    void Update() override
    {
        for (int k = 0; k < 40; ++k) {
            positions[k] = float(k) * step;
            values[k] = 1.0f - positions[k] * positions[k];
        }
    }
};

class BenchNode : public testing::EngineNode {
public:
    // Frees what Scene hangs on the node with new. This runs before the base destructor, and the
    // null leaves that destructor no stale sculptCache pointer.
    ~BenchNode() override
    {
        ClearOctTrees();
        delete sculptCache;
        sculptCache = nullptr;
    }
};

// A grid of side n with its delta, stroke-start positions, octree and the
// vertices under a brush at the centre covering about `percent` of them.
struct Scene {
    // Members are destroyed in reverse order, so node goes last and neighbours goes before the
    // faces list it was built from.
    BenchNode node;
    KStrokeSettings s;
    Ramp ramp;
    std::vector<int> verts;
    std::unique_ptr<KAdjFaceList> faces;
    std::unique_ptr<KAdjVertList> neighbours;
    Scene(int n, double percent)
    {
        std::unique_ptr<KMesh> grid = bench::MakeGrid(n);
        auto* object = new testing::TestMeshObject(&node);
        object->SetMesh(new KSubdivMesh(*grid));
        node.SetMeshObject(object);
        node.CreateMorphDelta();
        // A second copy of the grid, separate from the subdivision mesh given to the object;
        // ~BenchNode deletes it.
        node.SculptCacheRef() = new KMesh(*grid);
        node.OctTreesRef().push_back(new KOctTree(&node, -1));
        *node.OctTreeRef() = node.OctTreesRef().back();
        // Solves percent of the n by n square for a circle's radius: n = 700 and 2 percent give an
        // area of 9800 and a radius of about 55.9.
        const float area = float(n) * float(n) * float(percent / 100.0);
        const float radius = std::sqrt(area / 3.14159265f);
        const KPoint3 centre(n * 0.5f, n * 0.5f, 0.0f);
        node.BrushRadiusRef() = radius;
        node.GetStrokePoint(1) = node.GetStrokePoint(2) = centre;
        node.settings.useFalloff2 = true;
        // The ramp is lent to the node only while the settings are read and the vertices gathered.
        // It is destroyed before node, so the pointer is cleared again below.
        node.Falloff2Ref() = &ramp;
        node.ReadStrokeSettings(s);
        node.GatherVerts(centre, radius, verts);
        node.Falloff2Ref() = nullptr;
        faces.reset(new KAdjFaceList(grid.get(), nullptr, nullptr));
        neighbours.reset(new KAdjVertList(faces.get(), grid.get()));
        node.GeometrySmootherRef() = new KMeshSmoother(grid.get());
    }
    // Call this before running a pass. The entries point into this Scene, which must stay alive
    // and in place while they are used.
    void Workers(int k, int mode)
    {
        node.PrepareThreadData();
        std::vector<KStrokeThreadData>& data = node.ThreadDataRef();
        // With 8 entries and k = 2, entries 2 to 7 free their scratch and are dropped. A k of 0,
        // or one not below the entry count, keeps them all.
        if (k > 0 && k < int(data.size())) {
            for (size_t i = size_t(k); i < data.size(); ++i) data[i].FreeScratch();
            data.resize(size_t(k));
        }
        for (KStrokeThreadData& d : data) {
            d.node = &node;
            d.settings = &s;
            d.vertList = &verts;
            d.mode = mode;
            d.affectGeometry = 1;
            d.accumulate = 1;
            d.strength = 0.01f;
            d.pushDirection = KPoint3(0, 0, 1);
            d.vertNeighbours = neighbours.get();
            d.vertFaces = faces.get();
            // Scratch is sized by the whole mesh's vertex count, not by the number of vertices
            // under the brush.
            d.SizeScratch(uint32_t(node.GetSculptCache()->GetVertCount()));
        }
        // The split comes last, once the number of entries is settled.
        node.SplitVerts(uint32_t(verts.size()));
    }
};

void Args(benchmark::internal::Benchmark* b)
{
    const int all = GetProcessorCount();
    // With 8 processors this gives workers 1, 2, 4 and 8 for each percentage; counts above the
    // processor total are skipped.
    for (int percent : {2, 10})
        for (int k : {1, 2, 4, all})
            if (k <= all) b->Args({percent, k});
}

void BM_PushPullStep(benchmark::State& state)
{
    // The 700-sided scene and its worker data are built outside the timed loop, so only the pass
    // is measured.
    Scene scene(700, double(state.range(0)));
    scene.Workers(int(state.range(1)), 8);
    for (auto _ : state) scene.node.RunStrokePass(PushPullWorker);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.verts.size()));
    state.counters["verts"] = double(scene.verts.size());
}
BENCHMARK(BM_PushPullStep)->Apply(Args)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NeighbourSmoothStep(benchmark::State& state)
{
    Scene scene(700, double(state.range(0)));
    scene.Workers(int(state.range(1)), 17);
    for (auto _ : state) {
        scene.node.RunSmoothingPass(SmoothNeighboursCompute);
        scene.node.RunStrokePass(ApplySmoothWorker);
    }
    // A step is both passes together, so a vertex counts once per iteration although two workers
    // are run.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.verts.size()));
}
BENCHMARK(BM_NeighbourSmoothStep)->Apply(Args)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
