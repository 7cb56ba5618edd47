// One brush step (KNode::Transform, push mode, a brush over about 2% of the vertices) across a
// multi-mesh composite, beside the same step on one mesh holding the same three surfaces. The
// composite is what a lead sculpting two followers works on: a waved 200 x 200 grid and two
// 100 x 100 grids lying 0.5 above it, each with two triangle levels (about 1M vertices in all);
// the merged mesh is the three grids as one base mesh with the same levels. The brush sits where
// the three meet, so it moves vertices of every piece. Rows report the median milliseconds per
// step; the closing line prints both medians over every
// repetition and their ratio (run with --benchmark_repetitions on a busy machine).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/BenchGrid.h"
#include "core/engine/KMeshObject.h"
#include "core/engine/tests/BrushTestNode.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KOctTree.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KSubdivMeshComp.h"
#include "display/core/KDisplayCache.h"
#include "core/foundation/KFalloffCache.h"

using namespace DorvantaSDK;

namespace {

const int kLevels = 2;
const double kBrushPercent = 2.0;
const KPoint3 kBrushCentre(100.0f, 110.0f, 0.25f);

class Node : public testing::BrushNode {
public:
    KMorphDelta* Delta() const { return morphDelta; }
    void SetDisplayCache(KDisplayCache* c)
    {
        displayCache = c;
        displayCaches.push_back(c);
    }
};

// The three surfaces: the head grid, then the two eye grids moved over it.
std::vector<std::unique_ptr<KMesh>> Surfaces()
{
    std::vector<std::unique_ptr<KMesh>> out;
    out.push_back(bench::MakeGrid(200, 200));
    for (float x : {0.0f, 100.0f}) {
        std::unique_ptr<KMesh> eye = bench::MakeGrid(100, 100);
        for (int v = 0; v < eye->GetVertCount(); ++v) *eye->GetVert(v) += KPoint3(x, 60.0f, 0.5f);
        out.push_back(std::move(eye));
    }
    return out;
}

// The surfaces as one base mesh.
KMesh Merged(const std::vector<std::unique_ptr<KMesh>>& parts)
{
    int verts = 0, faces = 0;
    for (const auto& p : parts) verts += p->GetVertCount(), faces += p->GetFaceCount();
    KMesh merged(verts, faces);
    int v0 = 0, f0 = 0;
    for (const auto& p : parts) {
        for (int v = 0; v < p->GetVertCount(); ++v) merged.SetVert(v0 + v, *p->GetVert(v));
        for (int f = 0; f < p->GetFaceCount(); ++f) {
            KMeshFace face = *p->GetFace(f);
            for (int c = 0; c < 3; ++c) face.v[c] += v0;
            face.id = f0 + f;
            merged.SetFace(f0 + f, face);
        }
        v0 += p->GetVertCount(), f0 += p->GetFaceCount();
    }
    return merged;
}

KSubdivMesh* Subdivided(const KMesh& base)
{
    auto* mesh = new KSubdivMesh(base);
    for (int i = 0; i < kLevels; ++i) mesh->Subdivide(true, true);
    mesh->SetCurrentLevel(mesh->GetLevelCount() - 1);
    return mesh;
}

// A sculpt phase over either the composite of the three surfaces or the merged mesh.
struct Scene {
    Node node;
    testing::RampFalloff ramp, ramp2;
    std::unique_ptr<KSubdivMeshComp> baseComp, deltaComp;
    int vertCount = 0;
    float radius = 1.0f;
    int brushed = 0;

    explicit Scene(bool composite)
    {
        std::vector<std::unique_ptr<KMesh>> parts = Surfaces();
        KSubdivMesh* own = Subdivided(composite ? *parts[0] : Merged(parts));
        auto* object = new testing::TestMeshObject(&node);
        object->SetMesh(own);
        object->StoreRestVerts();
        node.SetMeshObject(object);
        node.CreateMorphDelta();
        if (composite) {
            // As composition leaves them: piece 0 the lead's own meshes, then the followers'.
            baseComp.reset(new KSubdivMeshComp(own));
            deltaComp.reset(new KSubdivMeshComp(node.Delta()->GetDeltaMesh()));
            for (size_t i = 1; i < parts.size(); ++i) {
                std::unique_ptr<KSubdivMesh> follower(Subdivided(*parts[i]));
                baseComp->AddMesh(follower.get());
                follower->ZeroAllLevels();
                deltaComp->AddMesh(follower.get());
            }
            node.Delta()->SetMeshComp(deltaComp.get());
            object->SetCompMesh(baseComp.get());
        }
        KSubdivMeshI* levels = object->GetSubdivMeshI();
        node.SculptCacheRef() = levels->GetCurrentLevelMesh();
        node.EntryCacheRef() = new KSubdivMesh(*node.Delta()->GetDeltaMesh(), false);
        node.OctTreesRef().push_back(new KOctTree(&node, -1));
        *node.OctTreeRef() = node.OctTreesRef().back();
        KDisplayCache* cache = new KDisplayCache(&node, levels, node.Delta()->GetMesh(), nullptr);
        node.SetDisplayCache(cache);
        cache->CalcAll();
        vertCount = levels->GetVertCount();
        node.FalloffRef() = &ramp;
        node.Falloff2Ref() = &ramp2;
        node.settings.useFalloff = true;
        node.settings.useFalloff2 = true;
        node.settings.symmetry = eSymmetryOff;
        node.settings.affectGeometry = true;
        node.settings.sculptMode = eSculptPush;
        // The radius whose sphere gathers about kBrushPercent of the vertices.
        const double target = vertCount * kBrushPercent / 100.0;
        radius = float(std::sqrt(target / (2.0 * 16.0 * 3.14159)));
        for (int k = 0; k < 4; ++k) {
            std::vector<int> verts;
            node.GatherVerts(kBrushCentre, radius, verts);
            if (verts.empty()) break;
            radius *= float(std::sqrt(target / double(verts.size())));
        }
        std::vector<int> verts;
        node.GatherVerts(kBrushCentre, radius, verts);
        brushed = int(verts.size());
    }
    ~Scene()
    {
        node.FalloffRef() = nullptr;
        node.Falloff2Ref() = nullptr;
        if (baseComp) {
            node.Delta()->SetMeshComp(nullptr);
            node.GetMeshObject()->SetCompMesh(nullptr);
        }
    }
};

// Every step time of each scene over all repetitions, for the closing line.
std::vector<double> g_samples[2];

double Median(std::vector<double> v)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void RunStep(benchmark::State& state, bool composite)
{
    static std::unique_ptr<Scene> scenes[2];
    std::unique_ptr<Scene>& scene = scenes[composite ? 1 : 0];
    if (!scene) scene.reset(new Scene(composite));
    Node& node = scene->node;
    const KPoint3 normal(0.0f, 0.0f, 1.0f), up(0.0f, 1.0f, 0.0f);
    std::vector<double> samples;
    int step = 0;
    auto open = [&]() { node.InitTransform(kBrushCentre, normal, up, normal, KPoint2(100.0f, 100.0f), scene->radius,
                                           eSculptPush, true); };
    open();
    for (auto _ : state) {
        // Short strokes back and forth over the same place, as a user works a spot.
        if (step > 0 && step % 16 == 0) {
            node.FinishTransform(true);
            node.Delta()->ClearUndo();
            open();
        }
        const float dx = 0.05f * scene->radius * float(step % 16 < 8 ? step % 16 : 16 - step % 16);
        ++step;
        const auto t0 = std::chrono::steady_clock::now();
        node.Transform(kBrushCentre + KPoint3(dx, 0.0f, 0.0f), KPoint2(100.0f + dx, 100.0f), normal);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    node.FinishTransform(true);
    node.Delta()->ClearUndo();
    std::vector<double>& all = g_samples[composite ? 1 : 0];
    all.insert(all.end(), samples.begin(), samples.end());
    state.counters["median_ms"] = Median(samples);
    state.counters["vertices"] = scene->vertCount;
    state.counters["brushed"] = scene->brushed;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("MultiMeshStep/merged/1M/brush:2%", [](benchmark::State& s) { RunStep(s, false); })
        ->UseManualTime()
        ->Iterations(32)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("MultiMeshStep/composite3/1M/brush:2%", [](benchmark::State& s) { RunStep(s, true); })
        ->UseManualTime()
        ->Iterations(32)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double merged = Median(g_samples[0]), composite = Median(g_samples[1]);
    if (merged > 0.0 && composite > 0.0)
        std::printf("step median over all runs: merged %.3f ms, composite of three %.3f ms, ratio %.2f\n", merged,
                    composite, composite / merged);
    return 0;
}
