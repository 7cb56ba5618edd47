// Redraw of the shaded display after a brush step that moved 2 % of a
// 1M-vertex mesh: only the cells whose faces use a moved vertex compile
// their lists again, every other cell calls its list. Beside it, the same
// redraw after every cell was marked dirty (a full rebuild of all lists).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include <reze/M3dView.h>

#include "core/engine/tests/BrushTestNode.h"
#include "core/subdiv/KSubdivMesh.h"
#include "display/reze/GLSLResources.h"
#include "display/reze/KDisplayCell.h"
#include "display/reze/KGLVoxel.h"
#include "display/reze/MKDisplayCache.h"
#include "testing/HostSession.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;

namespace {

const int kSide = 999;  // (kSide + 1)^2 = 1,000,000 vertices

struct Scene {
    reze::testing::HostSession host;
    M3dView view;
    BrushNode node;
    std::unique_ptr<MKDisplayCache> cache;
    std::vector<int> stroke;  // the 2 % of vertices one step moves

    Scene()
    {
        view = M3dView::active3dView();
        view.beginGL();
        InitGLSL(false);
        std::unique_ptr<TestMeshObject> object(new TestMeshObject(&node));
        object->SetMesh(new KSubdivMesh(GridMesh(kSide)));
        object->StoreRestVerts();
        node.SetMeshObject(object.release());
        node.CreateMorphDelta();
        node.GetDeltaMesh()->ZeroAllLevels();
        cache.reset(new MKDisplayCache(0, &node, node.GetMeshObject()->GetSubdivMeshI(), node.GetDeltaMesh(), nullptr));
        cache->CalcAll();
        cache->BuildCells();
        // A round brush over the middle of the grid covering 2 % of it.
        const int n = kSide + 1;
        const float radius = std::sqrt(0.02f * n * n / 3.14159265f), centre = n / 2.0f;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                if ((x - centre) * (x - centre) + (y - centre) * (y - centre) <= radius * radius)
                    stroke.push_back(y * n + x);
        DrawAll(nullptr);
    }
    ~Scene()
    {
        cache.reset();
        ReleaseGLSL();
        view.endGL();
    }
    // Draws every cell's shaded list; counts the voxels that compiled.
    void DrawAll(int* recompiled)
    {
        int compiled = 0;
        for (int c = 0; c < cache->GetCellCount(); ++c) {
            KGLVoxel* v = cache->GetCell(c)->GetVoxel(0);
            if (!v || v->Faces().empty()) continue;
            const bool stale = !v->IsListValid(KGLVoxel::kShaded);
            v->DrawShaded();
            compiled += stale;
        }
        glFinish();
        if (recompiled) *recompiled = compiled;
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_RedrawAfterBrushStep(benchmark::State& state)
{
    Scene& s = TheScene();
    int recompiled = 0;
    for (auto _ : state) {
        s.cache->ResetChanged();
        for (int v : s.stroke) s.cache->VertChanged(v);
        s.cache->CalcChanged(true);
        s.DrawAll(&recompiled);
    }
    state.counters["verts"] = s.cache->GetVertCount();
    state.counters["moved"] = double(s.stroke.size());
    state.counters["cells_recompiled"] = recompiled;
}
BENCHMARK(BM_RedrawAfterBrushStep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_RedrawAfterFullRebuild(benchmark::State& state)
{
    Scene& s = TheScene();
    int recompiled = 0;
    for (auto _ : state) {
        s.cache->ResetChanged();
        s.cache->Invalidate();
        s.DrawAll(&recompiled);
    }
    state.counters["verts"] = s.cache->GetVertCount();
    state.counters["cells_recompiled"] = recompiled;
}
BENCHMARK(BM_RedrawAfterFullRebuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
