// The legacy node's whole-layer edits on the channels its affect switches select, the saved state
// they leave, the base-level delta points, and the input replacement refusing what is no mesh.
#include <reze/MFnPluginData.h>
#include <reze/MFnPointArrayData.h>
#include "core/engine/KMeshObject.h"
#include "core/subdiv/KColorDelta.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/legacy/tests/CodeFixture.h"

using namespace legacytest;
using DorvantaSDK::KPoint3;
using reze::testing::Line;

namespace {

struct LayerEdits : Codes {
    DorvantaSDK::KColorDelta* colors = nullptr;
    void SetUp() override {
        Codes::SetUp();
        colors = n->GetColorDelta();
        ASSERT_NE(colors, nullptr);
        n->GetDeltaMesh()->SetGlobalVert(4, KPoint3(1, 2, 3));
    }
    void affect(bool geometry, bool vertColor, bool stencil) {
        run(std::string("setAttr n.affectGeometry ") + (geometry ? "1" : "0"));
        run(std::string("setAttr n.affectVertColor ") + (vertColor ? "1" : "0"));
        run(std::string("setAttr n.affectStencil ") + (stencil ? "1" : "0"));
    }
    KPoint3 delta(int v) const { return n->GetDeltaMesh()->GetGlobalVert(v); }
    // The saved-state value on "blindData", null when none was put there.
    MorvekBlindData* stored() {
        MObject value = n->plug(MorvekLegacyAttr::aBlindData).asMObject();
        if (value.isNull()) return nullptr;
        return dynamic_cast<MorvekBlindData*>(MFnPluginData(value).data());
    }
};

}  // namespace

TEST_F(LayerEdits, FillTakesThePaintColourAndTheStencilItsMean) {
    affect(false, true, true);
    n->setVertexPaintColor(KPoint3(0.3f, 0.6f, 0.9f));
    code(MorvekLegacyCode::eFillLayer);
    for (int v : {0, 8}) {
        EXPECT_FLOAT_EQ(colors->GetStencilAt(v, 0), 0.6f) << v;
        EXPECT_NEAR(colors->GetColorAt(v, 0).z, 0.9f, 1e-6f) << v;
    }
    EXPECT_EQ(delta(4), KPoint3(1, 2, 3));
}

// Clearing stops at the first selected channel; inverting does every selected one.
TEST_F(LayerEdits, ClearTakesTheFirstChannelInvertTakesAll) {
    affect(true, true, false);
    colors->FillColors(KPoint3(0.25f, 0.25f, 0.25f));
    code(MorvekLegacyCode::eClearLayer);
    EXPECT_EQ(delta(4), KPoint3(0, 0, 0));
    EXPECT_FLOAT_EQ(colors->GetColorAt(2, 0).x, 0.25f);

    n->GetDeltaMesh()->SetGlobalVert(4, KPoint3(1, 2, 3));
    code(MorvekLegacyCode::eInvertLayer);
    EXPECT_EQ(delta(4), KPoint3(-1, -2, -3));
    EXPECT_FLOAT_EQ(colors->GetColorAt(2, 0).x, 0.75f);
}

// Colours from the stencil are not stored; the stencil from colours is, as a value that only names
// this node (the host writes the node's state when it writes the scene).
TEST_F(LayerEdits, OnlyTheStencilFromColoursIsStored) {
    // Switching the painted channels on above stored a value already: start from none.
    n->plug(MorvekLegacyAttr::aBlindData).setValue(MObject());
    ASSERT_EQ(stored(), nullptr);
    code(MorvekLegacyCode::eColorsFromStencil);
    EXPECT_EQ(stored(), nullptr);
    n->SetDisplayChanged(false);
    code(MorvekLegacyCode::eStencilFromColors);
    MorvekBlindData* value = stored();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetLegacyOwner(), n);
    EXPECT_EQ(value->GetSculptOwner(), nullptr);
    EXPECT_TRUE(n->DisplayChangedRef());
}

// Without a colour delta the colour channels are passed over: nothing is touched, nothing fails.
TEST_F(LayerEdits, NoColourDeltaLeavesTheColourChannels) {
    affect(false, true, true);
    DorvantaSDK::KColorDelta* kept = colors;
    *n->ColorDeltaRef() = nullptr;
    for (int c : {MorvekLegacyCode::eClearLayer, MorvekLegacyCode::eInvertLayer, MorvekLegacyCode::eFillLayer,
                  MorvekLegacyCode::eStencilFromColors, MorvekLegacyCode::eColorsFromStencil})
        code(c);
    *n->ColorDeltaRef() = kept;
    EXPECT_TRUE(nodeErrors(s).empty());
}

TEST_F(LayerEdits, DeltaPointsAreTheBaseVertices) {
    code(MorvekLegacyCode::eGetDeltaPoints);
    MObject value = n->plug(MorvekLegacyAttr::aParam2).asMObject();
    ASSERT_FALSE(value.isNull());
    MPointArray p = MFnPointArrayData(value).array();
    ASSERT_EQ(p.length(), 9u);
}

// Something that is not a mesh cannot replace the input: the node keeps its sculpt object.
TEST_F(LayerEdits, ReplacingTheInputNeedsAMesh) {
    DorvantaSDK::KMeshObject* object = n->GetMeshObject();
    code(MorvekLegacyCode::eReplaceInputMesh, "not a mesh");
    EXPECT_EQ(n->GetMeshObject(), object);
    EXPECT_TRUE(s.saw(Line::kError, "MorvekNode: can not replace the input mesh: no mesh data."));

    MObject mesh = MFnDependencyNode(obj("nPlaneShape")).findPlug("outMesh").asMObject();
    n->plug(MorvekLegacyAttr::aParam2).setValue(mesh);
    code(MorvekLegacyCode::eReplaceInputMesh);
    ASSERT_NE(n->GetMeshObject(), nullptr);
    EXPECT_NE(n->GetDeltaMesh(), nullptr);
    EXPECT_NE(n->GetColorDelta(), nullptr);
}
