// One paint stamping step on a 2048 x 2048 paint texture: a brush whose
// radius is 2% of the painted plane's side (0.08 of a 4-unit plane that
// carries the whole texture) moves by one radius, and DrawSpheresFBO samples
// the surface of the faces under the segment and draws it into the render
// target. Beside it runs the plain copy of the same texels on the same context: the
// texture drawn whole into its render target. Both end with glFinish, so the
// drawing is counted. The closing line prints both and their ratio.

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdio>
#include <memory>
#include <vector>

#include <reze/M3dView.h>
#include <reze/MFloatArray.h>
#include <reze/MFloatPointArray.h>
#include <reze/MFnMesh.h>
#include <reze/MFnMeshData.h>
#include <reze/MIntArray.h>

#include "bench/BenchGrid.h"
#include "core/engine/KBrushVolume.h"
#include "reze/gl/GLFunctions.h"
#include "reze/gl/LastDrawState.h"
#include "maps/core/KMaterial.h"
#include "maps/core/KMaterialSet.h"
#include "maps/reze/MKTexture.h"
#include "maps/reze/MKTextureFBO.h"
#include "reze/binding/MKMeshObject.h"
#include "reze/binding/MKPenPressure.h"
#include "reze/binding/tests/HostNode.h"
#include "testing/HostSession.h"

using DorvantaSDK::KPoint3;
using DorvantaSDK::bench::BestMs;

namespace {

const int kTextureSide = 2048;
const int kGrid = 16;            // quads per side of the plane
const float kPlaneSide = 4.0f;
const float kBrushRadius = 0.02f * kPlaneSide;

struct Scene {
    reze::testing::HostSession session;
    std::unique_ptr<binding_test::HostNode> node;
    MKTexture* texture = nullptr;
    M3dView view;
    DorvantaSDK::KTexture::FaceList faces;
    int step = 0;

    Scene()
    {
        MFloatPointArray points;
        MFloatArray u, v;
        const float cell = kPlaneSide / kGrid;
        for (int y = 0; y <= kGrid; ++y)
            for (int x = 0; x <= kGrid; ++x) {
                points.append(MFloatPoint(x * cell, y * cell, 0.0f));
                u.append(float(x) / kGrid);
                v.append(float(y) / kGrid);
            }
        MIntArray counts, loops;
        for (int y = 0; y < kGrid; ++y)
            for (int x = 0; x < kGrid; ++x) {
                const int c = y * (kGrid + 1) + x;
                counts.append(4);
                for (int k : {c, c + 1, c + kGrid + 2, c + kGrid + 1}) loops.append(k);
            }
        MFnMeshData dataFn;
        MObject data = dataFn.create();
        MFnMesh fn;
        fn.create(int(points.length()), int(counts.length()), points, counts, loops, u, v, data);
        fn.setObject(data);
        fn.assignUVs(counts, loops);
        node.reset(new binding_test::HostNode);
        node->Bind(new MKMeshObject(node.get(), data));
        binding_test::AimDefaultCamera(session, 6);
        view = M3dView::active3dView();
        view.beginGL();
        InitGLFunctionPointers();
        unsigned x0, y0, w, h;
        view.viewport(x0, y0, w, h);
        lastViewport[2] = int(w);
        lastViewport[3] = int(h);
        DorvantaSDK::KMeshObject* object = node->GetMeshObject();
        std::vector<int> ids(size_t(object->GetMesh()->GetLevelFaceCount(0)), 0);
        object->SetFaceMtlIds(ids.data(), int(ids.size()));
        object->SetMtlIdsValid(true);
        object->UpdateLevelMtlIds();
        auto* set = new DorvantaSDK::KMaterialSet(node.get());
        auto* material = new DorvantaSDK::KMaterial(0, set);
        texture = new MKTexture(MKTexture::kFillGrey, kTextureSide, kTextureSide, 0, material);
        material->AddTexture(texture);
        set->AddMaterial(material, 0);
        node->SetMaterialSet(set);
        texture->UpdateGlMap(node.get());
        node->settings.affectTexture = true;
        node->settings.affectGeometry = false;
        node->settings.useFalloff2 = true;
        Tablet_SetPressure(1.0f);
        node->InitSculpt();
        node->updateBrushTexture();
        // The stroke's first step: the copy into the target.
        Stamp(true);
    }
    ~Scene()
    {
        node.reset();
        view.endGL();
    }

    // One step, moving the brush back and forth by a brush radius.
    void Stamp(bool first = false)
    {
        const float x = 2.0f + ((step & 1) ? kBrushRadius : 0.0f);
        const float previous = 2.0f + ((step & 1) ? 0.0f : kBrushRadius);
        ++step;
        const KPoint3 normal(0, 0, 1), at(x, 2.0f, 0.0f);
        DorvantaSDK::KBrushVolume volume =
            first ? DorvantaSDK::KBrushVolume(DorvantaSDK::KStrokeSegment::kScreen, node.get(), 4, at, kBrushRadius,
                                              normal, true, 1.0f, nullptr)
                  : DorvantaSDK::KBrushVolume(DorvantaSDK::KStrokeSegment::kScreen, node.get(), 4,
                                              KPoint3(previous, 2.0f, 0.0f), at, kBrushRadius, normal, false, 1.0f,
                                              nullptr);
        // The faces under the brush, as the stroke engine gathers them.
        faces.clear();
        node->GatherFacesInVolume(volume, faces);
        texture->ResetStroke();
        texture->DrawSpheresFBO(&volume, faces);
        glFinish();
    }

    void PlainCopy()
    {
        MKTextureFBO* target = texture->GetColorTarget();
        target->MakeCurrent();
        texture->BindColorTexture(0);
        MKTexture::DrawUnitQuad();
        glBindTexture(GL_TEXTURE_2D, 0);
        target->ResetCurrent();
        glFinish();
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_Stamp(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state) s.Stamp();
}
BENCHMARK(BM_Stamp)->Unit(benchmark::kMillisecond);

void BM_PlainCopy(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state) s.PlainCopy();
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);

void PrintRatio()
{
    Scene& s = TheScene();
    const double stamp = BestMs([&] { s.Stamp(); }, 10);
    const double copy = BestMs([&] { s.PlainCopy(); }, 10);
    std::printf("\n2%% brush stamp on %d x %d texels (best of 10, ms)\n", kTextureSide, kTextureSide);
    std::printf("%10s %12s %14s\n", "stamp", "plain copy", "stamp / copy");
    std::printf("%10.2f %12.2f %14.2f\n", stamp, copy, stamp / copy);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRatio();
    return 0;
}
