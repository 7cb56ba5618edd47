// The shaded draw of a 1M-vertex surface through the surface's draw
// dispatch, as one view refresh queues it: plain, with the shadow map's
// light pass, with the occlusion passes, and with both. On the software GL
// of the offscreen context only the ratios to the plain draw of the same
// mesh mean anything; each iteration is one full frame after the display
// lists were compiled.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include <reze/M3dView.h>
#include <reze/MDrawRequest.h>

#include "core/engine/tests/BrushTestNode.h"
#include "core/subdiv/KSubdivMesh.h"
#include "display/reze/GLSLResources.h"
#include "display/reze/MKDisplayCache.h"
#include "display/reze/MorvekDrawToken.h"
#include "display/reze/MorvekSurfaceCallback.h"
#include "testing/HostSession.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;

namespace {

const int kSide = 999;  // (kSide + 1)^2 = 1,000,000 vertices

// A rolling landscape 20 units wide around the origin, where the default camera looks.
KMesh Landscape()
{
    KMesh mesh = GridMesh(kSide);
    for (int i = 0; i < mesh.GetVertCount(); ++i) {
        const KPoint3 p = *mesh.GetVert(i);
        const float x = (p.x - 500.0f) * 0.02f, y = (p.y - 500.0f) * 0.02f;
        mesh.SetVert(i, KPoint3(x, y, 1.5f * std::sin(x * 0.9f) * std::cos(y * 0.7f)));
    }
    return mesh;
}

struct Scene {
    reze::testing::HostSession host;
    M3dView view;
    BrushNode node;
    std::unique_ptr<MKDisplayCache> cache;

    Scene()
    {
        view = M3dView::active3dView();
        view.beginGL();
        InitGLSL(false);
        std::unique_ptr<TestMeshObject> object(new TestMeshObject(&node));
        object->SetMesh(new KSubdivMesh(Landscape()));
        object->StoreRestVerts();
        node.SetMeshObject(object.release());
        node.CreateMorphDelta();
        node.GetDeltaMesh()->ZeroAllLevels();
        node.SculptingRef() = true;
        NodeSettings& s = node.settings;
        s.displayMode = 2;
        s.useShaders = true;
        s.useSpecular = true;
        s.useDiffuse = true;
        s.objectOpacity = 1.0f;
        s.shadowFilter = 7;  // the node's defaults
        s.shadowAzm = 27;
        s.shadowAlt = -142;
        s.sSAOradius = 0.007f;
        s.sSAOsamples = 20;
        cache.reset(new MKDisplayCache(0, &node, node.GetMeshObject()->GetSubdivMeshI(), node.GetDeltaMesh(), nullptr));
        cache->CalcAll();
        cache->BuildCells();
    }
    ~Scene()
    {
        cache.reset();
        ReleaseGLSL();
        view.endGL();
    }
    // One frame: the requests of display mode 2 with the passes asked for.
    void Frame(bool shadow, bool ssao)
    {
        node.settings.useShadow = shadow;
        node.settings.useSSAO = ssao;
        MorvekSurfaceCallback value(&node, cache.get());
        MDrawRequest request;
        request.setView(view);
        std::vector<int> tokens;
        if (shadow) tokens.push_back(MorvekDrawToken::kLightPass);
        if (ssao) tokens.push_back(MorvekDrawToken::kSSAOPass);
        tokens.push_back(MorvekDrawToken::kShaded);
        if (shadow) tokens.push_back(MorvekDrawToken::kEndLightPass);
        if (ssao) tokens.push_back(MorvekDrawToken::kUnbindTexture);
        for (int token : tokens) {
            request.setToken(token);
            value.Draw(request, view);
        }
        glFinish();
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void Frames(benchmark::State& state, bool shadow, bool ssao)
{
    Scene& s = TheScene();
    s.Frame(shadow, ssao);  // compiles the lists this frame needs
    for (auto _ : state) s.Frame(shadow, ssao);
    state.counters["verts"] = s.cache->GetVertCount();
}

void BM_ShadedPlain(benchmark::State& state) { Frames(state, false, false); }
void BM_ShadedWithShadow(benchmark::State& state) { Frames(state, true, false); }
void BM_ShadedWithSSAO(benchmark::State& state) { Frames(state, false, true); }
void BM_ShadedWithShadowAndSSAO(benchmark::State& state) { Frames(state, true, true); }

BENCHMARK(BM_ShadedPlain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ShadedWithShadow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ShadedWithSSAO)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ShadedWithShadowAndSSAO)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
