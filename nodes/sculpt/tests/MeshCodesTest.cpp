// The channel, falloff, render and selection operations through the command protocol: which
// channel each code touches when several are on, the saved-state refresh the colour copies make
// or skip, the falloff caches, the render hooks' time and rebuild marks, the base-level points
// and a rebuild from a new input mesh.
#include <reze/MFnPointArrayData.h>
#include <reze/MPointArray.h>
#include "core/engine/KMeshObject.h"
#include "core/foundation/KOctTree.h"
#include "core/subdiv/KColorDelta.h"
#include "core/morph/KPoseTarget.h"
#include "display/reze/MKFalloffCache.h"
#include "reze/binding/MKColorDelta.h"
#include "nodes/sculpt/tests/SavedStateFixture.h"

using namespace sculpttest;
using DorvantaSDK::KPoint3;

namespace {

struct MeshCodes : ContentNodes {
    MorvekNode2* n = nullptr;
    DorvantaSDK::KSubdivMesh* delta = nullptr;
    DorvantaSDK::KColorDelta* colors = nullptr;
    void SetUp() override {
        ContentNodes::SetUp();
        n = &bound("n");
        MObject mesh = MFnDependencyNode(obj("planeShape")).findPlug("outMesh").asMObject();
        if (!n->GetColorDelta()) *n->ColorDeltaRef() = new MKColorDelta(n, mesh);
        delta = n->GetDeltaMesh();
        colors = n->GetColorDelta();
        ASSERT_TRUE(delta && colors);
        delta->SetGlobalVert(4, KPoint3(0, 0, 0.5f));
    }
    void affect(bool geometry, bool colour, bool stencil) {
        run(std::string("setAttr n.affectGeometry ") + (geometry ? "1" : "0"));
        run(std::string("setAttr n.affectVertColor ") + (colour ? "1" : "0"));
        run(std::string("setAttr n.affectStencil ") + (stencil ? "1" : "0"));
    }
    void paintAll(const KPoint3& c, float stencil) {
        for (int v = 0; v < colors->GetVertCount(0); ++v) colors->SetColorAt(v, 0, c);
        colors->FillStencil(stencil);
    }
};

}  // namespace

TEST_F(MeshCodes, ClearTakesTheFirstChannelOnly) {
    affect(true, true, false);
    paintAll(KPoint3(0.5f, 0.5f, 0.5f), 0.5f);
    code("n", 106);
    EXPECT_EQ(delta->GetGlobalVert(4), KPoint3(0, 0, 0));
    EXPECT_EQ(colors->GetColorAt(2, 0), KPoint3(0.5f, 0.5f, 0.5f));

    affect(false, true, false);
    code("n", 106);
    EXPECT_NE(colors->GetColorAt(2, 0), KPoint3(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(colors->GetStencilAt(2, 0), 0.5f);
}

TEST_F(MeshCodes, InvertTouchesGeometryAndStencilTogether) {
    affect(true, false, true);
    colors->FillStencil(0.25f);
    code("n", 107);
    EXPECT_EQ(delta->GetGlobalVert(4), KPoint3(0, 0, -0.5f));
    EXPECT_FLOAT_EQ(colors->GetStencilAt(3, 0), 0.75f);
}

TEST_F(MeshCodes, FillGivesTheStencilTheMeanOfThePaintColour) {
    affect(true, true, true);
    run("setAttr n.vertexPaintColor 0.3 0.6 0.9");
    code("n", 108);
    for (int v = 0; v < colors->GetVertCount(0); ++v) {
        EXPECT_FLOAT_EQ(colors->GetStencilAt(v, 0), 0.6f) << v;
        EXPECT_EQ(colors->GetColorAt(v, 0), KPoint3(0.3f, 0.6f, 0.9f)) << v;
    }
    EXPECT_EQ(delta->GetGlobalVert(4), KPoint3(0, 0, 0.5f));   // geometry untouched
}

// Stencil to colour is the one channel change that leaves the saved state alone.
TEST_F(MeshCodes, OnlyStencilToColourKeepsTheSavedState) {
    const MorvekBlindData* before = blindValue("n");
    code("n", 110);
    EXPECT_EQ(blindValue("n"), before);
    code("n", 109);
    EXPECT_NE(blindValue("n"), before);
    EXPECT_NE(blindValue("n"), nullptr);
}

TEST_F(MeshCodes, ColourAndStencilCopies) {
    paintAll(KPoint3(0.2f, 0.4f, 0.6f), 0.0f);
    code("n", 109);
    const float alpha = colors->GetAlphaAt(0, 0);
    EXPECT_FLOAT_EQ(colors->GetStencilAt(0, 0), (0.2f + 0.4f + 0.6f + alpha) / 4.0f);
    colors->FillStencil(0.3f);
    code("n", 110);
    EXPECT_EQ(colors->GetColorAt(1, 0), KPoint3(0.3f, 0.3f, 0.3f));
}

// A node without a cache gets one of 40 samples; the next call resamples that same object.
TEST_F(MeshCodes, FalloffCachesAreMadeOnceAndResampled) {
    delete n->Falloff2Ref();
    n->Falloff2Ref() = nullptr;
    code("n", 112);
    DorvantaSDK::KFalloffCache* made = n->Falloff2Ref();
    ASSERT_NE(dynamic_cast<MKFalloffCache*>(made), nullptr);
    code("n", 112);
    EXPECT_EQ(n->Falloff2Ref(), made);
    DorvantaSDK::KFalloffCache* first = n->FalloffRef();
    code("n", 111);
    EXPECT_EQ(n->FalloffRef(), first);
}

TEST_F(MeshCodes, RenderHooksMarkTheNextEvaluation) {
    // No pose holds deltas: neither the time nor the rebuild mark moves.
    n->m_rebuildInput = false;
    const MTime t = n->EvalTimeRef();
    code("n", 113);
    EXPECT_EQ(n->EvalTimeRef(), t);
    EXPECT_FALSE(n->m_rebuildInput);

    // The setting's own reaction moves both as well: each check starts after it.
    n->GetPoses()[0]->SetZeroGeometry(9, 9);
    run("setAttr n.poseAnimOn 0");
    n->m_rebuildInput = false;
    MTime before = n->EvalTimeRef();
    code("n", 113);
    EXPECT_EQ(n->EvalTimeRef(), before);
    EXPECT_FALSE(n->m_rebuildInput);
    run("setAttr n.poseAnimOn 1");
    n->m_rebuildInput = false;
    before = n->EvalTimeRef();
    code("n", 113);
    EXPECT_EQ(n->EvalTimeRef(), before + 10.0);
    EXPECT_TRUE(n->m_rebuildInput);

    n->m_rebuildInput = false;
    code("n", 114);
    EXPECT_TRUE(n->m_rebuildInput);
    EXPECT_EQ(n->EvalLevelRef(), -2);
}

TEST_F(MeshCodes, BaseLevelPointsHaveTheBaseCount) {
    code("n", 105);
    MObject data = MFnDependencyNode(obj("n")).findPlug("param2").asMObject();
    MFnPointArrayData fn(data);
    MPointArray points = fn.array();
    ASSERT_EQ(points.length(), 9u);
    // The offset exactly as the output adds it, not turned once more through the tangent bases
    // (whose normal on this plane is y).
    EXPECT_EQ(points[4], MPoint(0, 0, 0.5));
}

TEST_F(MeshCodes, SelectionGrowsShrinksAndClears) {
    DorvantaSDK::KMeshObject* object = n->GetMeshObject();
    code("n", 117);   // nothing selected: nothing happens
    EXPECT_FALSE(object->HasSelection());
    object->SetFaceSelected(0, 1, true);
    object->UpdateHasSelection();
    int before = 0;
    for (int f = 0; f < object->GetFaceCount(); ++f) before += object->IsFaceSelected(f);
    code("n", 117);
    int grown = 0;
    for (int f = 0; f < object->GetFaceCount(); ++f) grown += object->IsFaceSelected(f);
    EXPECT_GT(grown, before);
    code("n", 118);
    code("n", 116);
    EXPECT_FALSE(object->HasSelection());
}

// What the brush ray can reach: the faces the current octree holds.
static int reachableFaces(MorvekNode2& node) {
    DorvantaSDK::KOctTree* tree = node.GetOctTree();
    std::vector<DorvantaSDK::KMeshFace*> faces;
    if (!tree || !tree->GatherFacesInSphere(KPoint3(0, 0, 0), 1.0e6f, faces)) return -1;
    return static_cast<int>(faces.size());
}

TEST_F(MeshCodes, HiddenFacesLeaveTheOctreesAndCanBeShownOrSwapped) {
    DorvantaSDK::KMeshObject* object = n->GetMeshObject();
    n->RebuildOctTrees();
    const int all = object->GetFaceCount();
    ASSERT_EQ(reachableFaces(*n), all);

    code("n", 120);  // nothing hidden: nothing happens
    code("n", 121);
    EXPECT_FALSE(object->HasHiddenFaces());
    code("n", 119);  // nothing selected: nothing happens
    EXPECT_FALSE(object->HasHiddenFaces());

    object->SetFaceSelected(0, 1, true);
    object->UpdateHasSelection();
    int selected = 0;
    for (int f = 0; f < all; ++f) selected += object->IsFaceSelected(f);
    ASSERT_GT(selected, 0);
    code("n", 119);
    EXPECT_FALSE(object->HasSelection());
    EXPECT_TRUE(object->HasHiddenFaces());
    EXPECT_FALSE(object->IsFaceUnmasked(0));
    EXPECT_EQ(reachableFaces(*n), all - selected);

    code("n", 121);
    EXPECT_TRUE(object->IsFaceUnmasked(0));
    EXPECT_EQ(reachableFaces(*n), selected);

    code("n", 120);
    EXPECT_FALSE(object->HasHiddenFaces());
    EXPECT_EQ(reachableFaces(*n), all);
}

TEST_F(MeshCodes, ANewInputMeshRebuildsTheObjectAndKeepsTheTargets) {
    DorvantaSDK::KMorphTarget* target = n->GetTarget(3);
    run("polyPlane -w 2 -h 2 -sx 3 -sy 3 -n bigger");
    MObject mesh = MFnDependencyNode(obj("biggerShape")).findPlug("outMesh").asMObject();
    n->plug(MorvekAttr::aParam2).setValue(mesh);
    code("n", 104);
    EXPECT_EQ(n->GetBaseVertCount(), 16);
    EXPECT_EQ(n->GetTarget(3), target);
    EXPECT_NE(n->GetMorphDelta(), nullptr);
}
