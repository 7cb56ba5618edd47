#pragma once

// A paint scene: a host engine node bound to a 4 x 4 plane in the xy plane
// (UVs = xy x uvScale), one material of shading group 0 on every face with
// one black 64 x 64 paint texture, the default view's camera looking down -z
// from (2, 2, 12), the view's GL context current and the sculpt started.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <reze/M3dView.h>
#include <reze/MFloatArray.h>
#include <reze/MFnMesh.h>
#include <reze/MIntArray.h>

#include "core/engine/KBrushVolume.h"
#include "core/engine/KSculptMode.h"
#include "core/foundation/KMesh.h"
#include "reze/gl/GLFunctions.h"
#include "reze/gl/LastDrawState.h"
#include "maps/core/KMaterial.h"
#include "maps/core/KMaterialSet.h"
#include "maps/reze/MKTexture.h"
#include "maps/reze/MKTextureFBO.h"
#include "reze/binding/MKMeshObject.h"
#include "reze/binding/MKPenPressure.h"
#include "reze/binding/tests/BindingFixtures.h"
#include "reze/binding/tests/HostNode.h"
#include "testing/HostSession.h"

namespace paint_test {

class PaintScene {
public:
    static const int kSide = 64;

    // With `seam` the UVs split at x = 2 into two islands: the left half at u = 0.1 x, the right
    // half at u = 0.6 + 0.1 (x - 2), both at v = 0.05 + 0.2 y.
    explicit PaintScene(reze::testing::HostSession& session, float uvScale = 0.25f, int side = kSide,
                        bool seam = false)
    {
        MObject mesh = binding_test::MakeMesh(binding_test::Grid(4));
        binding_test::AddVertexUVs(mesh, "map1", uvScale);
        if (seam) SplitAtSeam(mesh);
        node.reset(new binding_test::HostNode);
        EXPECT_EQ(node->Bind(new MKMeshObject(node.get(), mesh)), 0);
        EXPECT_TRUE(binding_test::AimDefaultCamera(session, 12));
        view = M3dView::active3dView();
        gl = static_cast<bool>(view.beginGL());
        EXPECT_TRUE(gl);
        InitGLFunctionPointers();  // as the plug-in's start does
        unsigned x, y, w, h;
        view.viewport(x, y, w, h);
        lastViewport[0] = 0;
        lastViewport[1] = 0;
        lastViewport[2] = static_cast<int>(w);
        lastViewport[3] = static_cast<int>(h);
        lastObjToWorld = MMatrix();

        DorvantaSDK::KMeshObject* object = node->GetMeshObject();
        std::vector<int> ids(static_cast<size_t>(object->GetMesh()->GetLevelFaceCount(0)), 0);
        object->SetFaceMtlIds(ids.data(), static_cast<int>(ids.size()));
        object->SetMtlIdsValid(true);
        object->UpdateLevelMtlIds();
        auto* set = new DorvantaSDK::KMaterialSet(node.get());
        auto* material = new DorvantaSDK::KMaterial(0, set);
        texture = new MKTexture(MKTexture::kFillBlack, side, side, 0, material);
        material->AddTexture(texture);
        set->AddMaterial(material, 0);
        node->SetMaterialSet(set);
        EXPECT_TRUE(texture->UpdateGlMap(node.get()));

        node->settings.sculptMode = DorvantaSDK::eSculptPush;
        node->settings.affectGeometry = false;
        node->settings.affectTexture = true;
        node->settings.textureStrength = 1.0f;
        node->settings.vertexPaintColor = DorvantaSDK::KPoint3(1, 1, 1);
        Tablet_SetPressure(1.0f);
        EXPECT_TRUE(node->InitSculpt());
        node->updateBrushTexture();
    }
    ~PaintScene()
    {
        node.reset();
        if (gl) view.endGL();
    }

    static void SplitAtSeam(MObject& mesh)
    {
        MFnMesh fn(mesh);
        MString set("map1");
        MFloatArray u, v;
        for (int island = 0; island < 2; ++island)
            for (int j = 0; j <= 4; ++j)
                for (int i = 0; i <= 4; ++i) {
                    u.append(island ? 0.6f + 0.1f * float(i - 2) : 0.1f * float(i));
                    v.append(0.05f + 0.2f * float(j));
                }
        ASSERT_TRUE(fn.setUVs(u, v, &set));
        MIntArray counts, loops, uvCounts, uvIds;
        fn.getVertices(counts, loops);
        for (unsigned p = 0, k = 0; p < counts.length(); ++p) {
            uvCounts.append(counts[p]);
            const bool right = (p % 4) >= 2;   // quad (i, j) is polygon 4 j + i
            for (int c = 0; c < counts[p]; ++c, ++k) uvIds.append(loops[k] + (right ? 25 : 0));
        }
        ASSERT_TRUE(fn.assignUVs(uvCounts, uvIds, &set));
    }

    // Every face of the current level.
    DorvantaSDK::KTexture::FaceList AllFaces()
    {
        DorvantaSDK::KTexture::FaceList faces;
        DorvantaSDK::KMesh* mesh = node->GetSculptCache();
        for (int i = 0; mesh && i < mesh->GetFaceCount(); ++i) faces.push_back(mesh->GetFace(i));
        return faces;
    }
    // A stamp volume at an object-space point.
    std::unique_ptr<DorvantaSDK::KBrushVolume> Volume(const DorvantaSDK::KPoint3& at, float radius, bool first)
    {
        return std::unique_ptr<DorvantaSDK::KBrushVolume>(new DorvantaSDK::KBrushVolume(
            DorvantaSDK::KStrokeSegment::kScreen, node.get(), 4, at, radius, DorvantaSDK::KPoint3(0, 0, 1), first,
            1.0f, nullptr));
    }
    // The colour render target's texels.
    std::vector<unsigned char> Target(bool stencil = false)
    {
        std::vector<unsigned char> px(4 * static_cast<size_t>(texture->GetWidth()) * texture->GetHeight());
        MKTextureFBO* t = stencil ? texture->GetStencilTarget() : texture->GetColorTarget();
        EXPECT_TRUE(t && t->ReadPixels(px.data()));
        return px;
    }
    // The red byte of the texel at a UV.
    static int RedAt(const std::vector<unsigned char>& px, int side, float u, float v)
    {
        const int col = static_cast<int>(u * side), row = static_cast<int>(v * side);
        return px[4 * (static_cast<size_t>(row) * side + col)];
    }
    static int PaintedCount(const std::vector<unsigned char>& px)
    {
        int n = 0;
        for (size_t k = 0; k < px.size(); k += 4) n += px[k] > 127;
        return n;
    }

    std::unique_ptr<binding_test::HostNode> node;
    MKTexture* texture = nullptr;
    M3dView view;
    bool gl = false;
};

}  // namespace paint_test
