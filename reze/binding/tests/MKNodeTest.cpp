// The host engine node: preferences through the UI procedures, the sculpt
// start's caches and trees, the hit test, evaluation times, the view and
// camera answers, the brush texture and preview, and meshes from the sculpt.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <reze/M3dView.h>
#include <reze/MGlobal.h>
#include <reze/MFnMesh.h>
#include <reze/MImage.h>
#include <reze/MSelectionList.h>

#include "core/foundation/KCoreSettings.h"
#include "core/foundation/KOctTree.h"
#include "core/morph/KMorphDelta.h"
#include "display/core/KDisplayCache.h"
#include "core/foundation/KFalloffCache.h"
#include "display/reze/MKDisplayCache.h"
#include "reze/binding/MKColorDelta.h"
#include "reze/binding/MKMeshObject.h"
#include "reze/binding/MKPreferences.h"
#include "reze/binding/tests/BindingFixtures.h"
#include "reze/binding/tests/HostNode.h"

using DorvantaSDK::KPoint3;
using namespace binding_test;

namespace {

// A node bound to a 4 x 4 grid in the xy plane (UVs = xy / 4), with the
// default view's camera looking down -z at it from z = 12.
class NodeTest : public HostTest {
protected:
    void SetUp() override
    {
        mesh = MakeMesh(Grid(4));
        AddVertexUVs(mesh, "map1", 0.25f);
        node.reset(new HostNode);
        ASSERT_EQ(node->Bind(new MKMeshObject(node.get(), mesh)), 0);
        ASSERT_TRUE(AimDefaultCamera(session, 12)) << session.lastError();
    }
    void TearDown() override { node.reset(); }

    MObject mesh;
    std::unique_ptr<HostNode> node;
};

// Restores the process-wide values a preference read changes.
struct PrefsGuard {
    ~PrefsGuard()
    {
        DorvantaSDK::SetOctTreeLeafSize(70);
        DorvantaSDK::SetBackFaceCulling(true);
        MKPrefs::numSmoothIterations = 2;
        MKPrefs::rehashMaterials = 0;
    }
};

std::string PrefProc(const std::string& name, int value)
{
    return "global proc int " + name + "() { return " + std::to_string(value) + "; }";
}

const char* const kPrefProcs[] = {
    "MorvekGetNumSmoothIterationsPref", "MorvekGetNumSharpenIterationsPref", "MorvekGetTreeUpdateOnStrokeEndPref",
    "MVGetDoSampTexEdgesPref",          "MorvekGetDumpDiagsPref",            "MorvekGetOctTreeLeafSizePref",
    "MorvekGet2SidedFacesPref",         "MorvekGetNfDisplayFallbackPref",    "MorvekGetDoPixPref",
    "MorvekGetDoSampPref",              "MorvekGetMulithSmoothPref",         "MorvekGetRehashMtlsPref",
};

}  // namespace

// All twelve answer; a leaf size of 5 is ignored and 10 kept; a 2-sided
// preference of 1 makes ray tests two-sided.
TEST_F(HostTest, PreferencesReadThroughTheirProcedures)
{
    PrefsGuard guard;
    struct Row {
        int leafSize, twoSided;
        int expectLeaf;
        bool expectCulling;
    };
    const Row rows[] = {{5, 1, 70, false}, {10, 0, 10, true}, {5, 0, 10, true}};
    for (const Row& r : rows) {
        for (const char* proc : kPrefProcs) {
            int v = 0;
            if (std::string(proc) == "MorvekGetOctTreeLeafSizePref") v = r.leafSize;
            if (std::string(proc) == "MorvekGet2SidedFacesPref") v = r.twoSided;
            if (std::string(proc) == "MorvekGetNumSmoothIterationsPref") v = 7;
            if (std::string(proc) == "MorvekGetRehashMtlsPref") v = 3;
            ASSERT_TRUE(session.mel(PrefProc(proc, v)));
        }
        EXPECT_TRUE(MKNode::ReadPrefs());
        EXPECT_EQ(DorvantaSDK::GetOctTreeLeafSize(), r.expectLeaf) << r.leafSize;
        EXPECT_EQ(DorvantaSDK::GetBackFaceCulling(), r.expectCulling) << r.twoSided;
        EXPECT_EQ(MKPrefs::numSmoothIterations, 7);
        EXPECT_EQ(MKPrefs::rehashMaterials, 1);
        EXPECT_EQ(MKPrefs::defaultSubdivType, 1);
    }
}

// A procedure that is missing ends the read with its warning; the ones
// before it are kept and the ones after it are not run.
TEST_F(HostTest, PreferenceFailureStopsTheRead)
{
    PrefsGuard guard;
    for (const char* proc : kPrefProcs) ASSERT_TRUE(session.mel(PrefProc(proc, 3)));
    ASSERT_TRUE(session.mel(PrefProc("MorvekGetDumpDiagsPref", 0)));  // no log file
    ASSERT_TRUE(session.mel("global proc int MorvekGetOctTreeLeafSizePref() { error \"no\"; return 0; }"));
    ASSERT_TRUE(session.mel(PrefProc("MorvekGetRehashMtlsPref", 1)));
    MKPrefs::numSmoothIterations = 2;
    MKPrefs::rehashMaterials = 0;
    EXPECT_FALSE(MKNode::ReadPrefs());
    EXPECT_TRUE(SawWarning("MKNode: can not read oct tree leaf size pref"));
    EXPECT_EQ(MKPrefs::numSmoothIterations, 3);
    EXPECT_EQ(MKPrefs::rehashMaterials, 0);
}

TEST(MKNodeTicks, SecondsRoundUpToTheTickAsKeyTimesDo)
{
    struct Row {
        float seconds;
        int ticks;
    };
    // A frame is played at the tick a key set at it holds: rounded up (1/24 s is 167 ticks, not
    // 166). Times beyond the ticks' range are held to it, and a time that is no number is tick 0.
    const Row rows[] = {{1.0f, 4000},        {0.00049f, 2},       {-0.00049f, -1},   {1.0f / 24, 167},
                        {-1.0f, -4000},      {0.0f, 0},           {13000000.0f, 2147483647},
                        {-1e30f, -2147483647 - 1}, {__builtin_inff(), 2147483647}, {__builtin_nanf(""), 0}};
    for (const Row& r : rows) EXPECT_EQ(MKNode::SecondsToTicks(r.seconds), r.ticks) << r.seconds;
}

// The constants MKNode answers for the falloff slots, and a node before any
// binding.
TEST_F(HostTest, NewNodeAnswersItsConstants)
{
    HostNode node;
    EXPECT_TRUE(node.MKNode::getUseFalloffCurve());
    EXPECT_TRUE(node.MKNode::getUseFalloff2Curve());
    EXPECT_EQ(node.MKNode::getFalloffRimValue(), 0.0f);
    EXPECT_EQ(node.MKNode::getFalloff2RimValue(), 0.0f);
    for (float v : {node.MKNode::getFalloffCenterValue(), node.MKNode::getFalloffExtra1(),
                    node.MKNode::getFalloffExtra2(), node.MKNode::getFalloff2CenterValue(),
                    node.MKNode::getFalloff2Extra1(), node.MKNode::getFalloff2Extra2()})
        EXPECT_EQ(v, 1.0f);
    MMatrix m;
    m[0][1] = 5.0;
    node.getObjToWorldMatrix(m);
    EXPECT_TRUE(m == MMatrix());
    EXPECT_EQ(node.GetBrushTexture(), 0u);
    EXPECT_FALSE(node.CreateMorphDelta());
    EXPECT_EQ(node.GetMorphDelta(), nullptr);
    // Without an octree nothing is hit and the records stay as they were.
    node.HitFaceRef(1) = 3;
    float distance = 0.0f;
    MVector p, b;
    EXPECT_FALSE(node.HitTest(MVector(0, 0, 5), MVector(0, 0, -1), distance, p, b, false));
    EXPECT_EQ(node.HitFace1(), 3);
    node.bindBrushTexture(0);  // nothing to bind, nothing happens
}

// The first start builds one cache and one tree per level; a second start
// with matching counts keeps them, and recomputes only when told they are
// stale.
TEST_F(NodeTest, SculptStartBuildsAndKeepsCachesAndTrees)
{
    ASSERT_TRUE(node->InitSculpt());
    ASSERT_EQ(node->Caches().size(), 1u);
    ASSERT_EQ(node->Trees().size(), 1u);
    EXPECT_EQ(node->displayLevel, 0);
    EXPECT_EQ(node->GetDisplayCache(), node->Caches()[0]);
    EXPECT_EQ(node->GetOctTree(), node->Trees()[0]);
    DorvantaSDK::KDisplayCache* cache = node->Caches()[0];
    DorvantaSDK::KOctTree* tree = node->Trees()[0];
    EXPECT_EQ(*cache->GetPosition(24), KPoint3(4, 4, 0));
    // The caches are the host's, with their display cells.
    EXPECT_NE(dynamic_cast<MKDisplayCache*>(cache), nullptr);

    node->FinishSculpt(true);
    node->displayCachesStale = true;
    ASSERT_TRUE(node->InitSculpt());
    EXPECT_EQ(node->Caches()[0], cache);
    EXPECT_EQ(node->Trees()[0], tree);
    EXPECT_FALSE(node->displayCachesStale);
    EXPECT_EQ(MKPrefs::glslPending, 0);
}

// A start that builds the trees leaves the sculpt object at the delta's current level without
// switching it there once more: its selections, masks and weights are what that switch gives.
TEST_F(NodeTest, SculptStartLeavesTheObjectAsASwitchToItsLevelWould)
{
    *node->ColorDeltaRef() = new MKColorDelta(node.get(), mesh);
    ASSERT_TRUE(node->SubdivideAll(true));
    DorvantaSDK::KMeshObject* object = node->GetMeshObject();
    ASSERT_TRUE(object->SetFaceSelected(3, 0, true));
    object->MaskFromSelection();
    ASSERT_TRUE(object->SetFaceSelected(5, 0, true));
    ASSERT_TRUE(node->InitSculpt());
    const int level = node->GetMorphDelta()->GetMesh()->GetCurrentLevel();
    ASSERT_EQ(level, 1);
    ASSERT_EQ(object->GetMesh()->GetCurrentLevel(), level);
    const auto state = [&] {
        std::vector<int> out;
        for (int v = 0; v < object->GetVertCount(); ++v) {
            out.push_back(object->IsVertSelected(v));
            out.push_back(object->IsVertMasked(v));
        }
        for (int f = 0; f < object->GetMesh()->GetFaceCount(); ++f) {
            out.push_back(object->IsFaceSelected(f));
            out.push_back(object->IsFaceUnmasked(f));
        }
        for (int l = 0; l < 2; ++l)
            for (uint8_t b : *object->GetLevelFaceSelection(l)) out.push_back(b);
        out.push_back(object->GetWeightCount());
        return out;
    };
    const std::vector<int> started = state();
    EXPECT_NE(std::count(started.begin(), started.end(), 0), 0);
    ASSERT_TRUE(object->SetCurrentLevel(level));
    EXPECT_EQ(started, state());
    node->FinishSculpt(true);
}

// With a progress object of the caller's the build goes on from where that stands to 0.7, one equal
// step a level, and leaves the object to the caller.
TEST_F(NodeTest, CacheBuildTakesTheCallersProgressOnToSevenTenths)
{
    *node->ColorDeltaRef() = new MKColorDelta(node.get(), mesh);
    ASSERT_TRUE(node->SubdivideAll(true));
    struct Recorder : DorvantaSDK::KProgressCallback {
        float at = 0.3f;
        std::vector<float> seen;
        int ends = 0;
        bool Begin() override { return true; }
        bool SetProgress(float value) override
        {
            at = value;
            seen.push_back(value);
            return true;
        }
        float GetProgress() override { return at; }
        bool End() override { return ++ends, true; }
    } progress;
    node->ClearDisplayCaches();
    ASSERT_TRUE(node->BuildDisplayCaches(&progress));
    ASSERT_EQ(node->Caches().size(), 2u);
    ASSERT_EQ(progress.seen.size(), 2u);
    EXPECT_NEAR(progress.seen[0], 0.5f, 1e-6f);
    EXPECT_NEAR(progress.seen[1], 0.7f, 1e-6f);
    EXPECT_EQ(progress.ends, 0);
    EXPECT_EQ(node->displayLevel, 1);
}

// A hit stores record 1 and answers the displayed point on the cache; a miss
// clears record 1 to face -1.
TEST_F(NodeTest, HitTestStoresOrClearsRecordOne)
{
    ASSERT_TRUE(node->InitSculpt());
    float distance = 0.0f;
    MVector p, b, shown;
    ASSERT_TRUE(node->HitTest(MVector(1.25, 2.5, 5), MVector(0, 0, -1), distance, p, b, shown, false));
    EXPECT_NEAR(distance, 5.0f, 1e-4);
    EXPECT_NEAR(p.x, 1.25, 1e-5);
    EXPECT_NEAR(p.y, 2.5, 1e-5);
    EXPECT_NEAR(shown.x, 1.25, 1e-5);
    EXPECT_NEAR(shown.y, 2.5, 1e-5);
    EXPECT_GE(node->HitFace1(), 0);
    EXPECT_NEAR(b.x + b.y + b.z, 1.0, 1e-5);

    EXPECT_FALSE(node->HitTest(MVector(10, 10, 5), MVector(0, 0, -1), distance, p, b, false));
    EXPECT_EQ(node->HitFace1(), -1);
    EXPECT_EQ(node->HitBary1(), KPoint3());
}

// Object-space answers go through the stored matrices; the eye point is a
// point, the directions are not moved.
TEST_F(NodeTest, ViewAndCameraFollowTheMatrices)
{
    KPoint3 dir = node->getViewDirection();
    EXPECT_NEAR(dir.z, -1.0f, 1e-5);
    KPoint3 up = node->getUpDirection();
    EXPECT_NEAR(up.y, 1.0f, 1e-5);
    MMatrix toObject;
    toObject[3][0] = -2.0;  // the object sits at x = 2
    node->setWorldToObjMatrix(toObject);
    EXPECT_NEAR(node->getObjViewDirection().z, -1.0f, 1e-5);
    const KPoint3 eye = node->getObjEyePoint();
    EXPECT_NEAR(eye.x, 0.0f, 1e-5);
    EXPECT_NEAR(eye.z, 12.0f, 1e-4);

    MMatrix toWorld;
    toWorld[3][0] = 2.0;
    node->setObjToWorldMatrix(toWorld);
    KPoint3 world;
    node->objectToWorld(KPoint3(0, 2, 0), world);
    EXPECT_EQ(world, KPoint3(2, 2, 0));
    float x = 0, y = 0, wx = 0, wy = 0;
    ASSERT_TRUE(node->objectToView(KPoint3(0, 2, 0), x, y));
    ASSERT_TRUE(node->worldToView(KPoint3(2, 2, 0), wx, wy));
    EXPECT_EQ(x, wx);
    EXPECT_EQ(y, wy);
    EXPECT_EQ(x, 320.0f);  // the camera's axis crosses the port's centre
    // A point behind the camera is rejected; the outputs keep their values.
    x = -7;
    y = -8;
    EXPECT_FALSE(node->worldToView(KPoint3(2, 2, 20), x, y));
    EXPECT_EQ(x, -7);
    EXPECT_EQ(y, -8);
}

// The stencil brush is pure red with the strength as alpha; with a falloff
// the corner texels hold the value at distance 740.
TEST_F(NodeTest, BrushTextureTexels)
{
    M3dView view = M3dView::active3dView();
    ASSERT_TRUE(view.beginGL());
    node->settings.affectTexStencil = true;
    node->settings.textureStrength = 0.5f;
    node->updateBrushTexture();
    ASSERT_NE(node->GetBrushTexture(), 0u);
    const int n = MKNode::kBrushTextureSize;
    std::vector<float> texels(4 * static_cast<size_t>(n) * n);
    glBindTexture(GL_TEXTURE_2D, node->GetBrushTexture());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
    for (size_t k : {size_t(0), size_t(740 * n + 740), size_t(n) * n - 1}) {
        EXPECT_EQ(texels[4 * k], 1.0f);
        EXPECT_EQ(texels[4 * k + 1], 0.0f);
        EXPECT_NEAR(texels[4 * k + 3], 0.5f, 1.0f / 255);  // the card keeps bytes
    }

    DorvantaSDK::KFalloffCache*& falloff = node->Falloff2Ref();
    ASSERT_NE(falloff, nullptr);
    node->settings.useFalloff2 = true;
    node->updateBrushTexture();
    glBindTexture(GL_TEXTURE_2D, node->GetBrushTexture());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_NEAR(texels[3], 0.5f * falloff->GetValue(740.0f, 740.0f), 1.0f / 255);
    EXPECT_NEAR(texels[4 * (740 * n + 740) + 3], 0.5f * falloff->GetValue(0.0f, 740.0f), 1.0f / 255);
    EXPECT_LT(texels[3], 0.02f);
    view.endGL();
}

// Strength 0.5 in white over the checkerboard: 182 on light squares and 152
// on dark ones (0.5 x 255 + 0.5 x 110, 0.5 x 255 + 0.5 x 50); a strength
// above 1 shows the pure colour. The file lands in the bitmaps directory.
TEST_F(NodeTest, BrushPreviewOverTheChecker)
{
    node->settings.affectTexture = true;
    node->settings.textureStrength = 0.5f;
    std::vector<unsigned char> px(4 * 90 * 90);
    node->FillBrushPreview(px.data());
    EXPECT_EQ(px[0], 152);                // square (0, 0): dark
    EXPECT_EQ(px[4 * 10], 182);           // square (0, 1): light
    EXPECT_EQ(px[4 * (10 * 90 + 10)], 152);
    EXPECT_EQ(px[3], 255);

    node->settings.affectTexture = false;
    node->settings.vertColorStrength = 0.5f;  // x 10, limited to 1
    node->settings.affectVertColor = true;
    node->settings.vertexPaintColor = KPoint3(0, 1, 0);
    node->FillBrushPreview(px.data());
    EXPECT_EQ(px[4 * 45], 0);
    EXPECT_EQ(px[4 * 45 + 1], 255);

    node->WriteBrushPreview();
    MString dir;
    ASSERT_TRUE(MGlobal::executeCommand("internalVar -userBitmapsDir", dir));
    MImage img;
    ASSERT_TRUE(img.readFromFile(dir + "morvekPreview.png"));
    unsigned w = 0, h = 0;
    img.getSize(w, h);
    EXPECT_EQ(w, 90u);
    EXPECT_EQ(h, 90u);
}

// A mesh without levels makes a quad mesh of level 0, whatever level is
// asked for; the new mesh gets a lambert.
TEST_F(NodeTest, MeshFromSculptClampsItsLevel)
{
    ASSERT_TRUE(MKNode::SculptMeshQuads(*node->GetSubdivMesh()));
    node->CreateMeshFromSculpt(5);
    std::vector<std::string> meshes;
    ASSERT_TRUE(session.melArray("ls -type mesh", meshes));
    ASSERT_EQ(meshes.size(), 1u);
    MSelectionList sel;
    ASSERT_TRUE(sel.add(meshes[0].c_str()));
    MObject made;
    ASSERT_TRUE(sel.getDependNode(0, made));
    EXPECT_EQ(MFnMesh(made).numPolygons(), 16);
    EXPECT_TRUE(session.saw(reze::testing::Line::kMel, "createAndAssignShader lambert "));
    std::vector<std::string> lamberts;
    ASSERT_TRUE(session.melArray("ls -type lambert", lamberts));
    EXPECT_FALSE(lamberts.empty());
}

// Without a camera the directions and the eye point answer their defaults,
// whatever the matrices hold.
TEST_F(NodeTest, CameraDefaultsWithoutACamera)
{
    MMatrix toObject;
    toObject[0][0] = 0.0;
    toObject[0][1] = 1.0;
    toObject[1][0] = 1.0;
    toObject[1][1] = 0.0;
    toObject[3][2] = 5.0;
    node->setWorldToObjMatrix(toObject);
    ASSERT_TRUE(session.mel("delete persp"));
    EXPECT_EQ(node->getViewDirection(), KPoint3(0, 0, 1));
    EXPECT_EQ(node->getUpDirection(), KPoint3(1, 0, 0));
    EXPECT_EQ(node->getObjViewDirection(), KPoint3(0, 0, 1));
    EXPECT_EQ(node->getObjUpDirection(), KPoint3(1, 0, 0));
    EXPECT_EQ(node->getObjEyePoint(), KPoint3(0, 0, 1));
}
