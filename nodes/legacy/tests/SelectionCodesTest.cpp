// The legacy node's falloff refresh, tool exit and output refresh, and the face selection and
// hidden faces of its sculpt object: growth and shrinking, hiding, showing and inverting.
#include "core/engine/KMeshObject.h"
#include "core/morph/KPoseTarget.h"
#include "core/subdiv/KSubdivMesh.h"
#include "display/reze/MKFalloffCache.h"
#include "nodes/legacy/tests/CodeFixture.h"

using namespace legacytest;
using reze::testing::Line;

namespace {

struct SelectionCodes : Codes {
    DorvantaSDK::KMeshObject& object() { return *n->GetMeshObject(); }
    // Selects base face f alone.
    void selectFace(int f) {
        object().ClearSelection();
        object().SetFaceSelected(f, 1, false);
        object().UpdateLevelSelection();
        object().UpdateHasSelection();
    }
    int selectedFaces() {
        int count = 0;
        for (uint8_t b : object().GetBaseFaceSelection()) count += b != 0;
        return count;
    }
};

}  // namespace

// The first refresh keeps the cache the node has and samples it again; a missing cache is made.
TEST_F(SelectionCodes, FalloffRefreshKeepsItsCache) {
    DorvantaSDK::KFalloffCache* first = n->FalloffRef();
    ASSERT_NE(first, nullptr);
    code(MorvekLegacyCode::eUpdateFalloff);
    code(MorvekLegacyCode::eUpdateFalloff);
    EXPECT_EQ(n->FalloffRef(), first);

    delete n->Falloff2Ref();
    n->Falloff2Ref() = nullptr;
    code(MorvekLegacyCode::eUpdateFalloff2);
    ASSERT_NE(dynamic_cast<MKFalloffCache*>(n->Falloff2Ref()), nullptr);
}

// Growth and shrinking act only on a selection; one ring of faces is added, then taken away.
TEST_F(SelectionCodes, GrowAndShrinkNeedASelection) {
    code(MorvekLegacyCode::eExpandSelection);
    EXPECT_EQ(selectedFaces(), 0);
    EXPECT_FALSE(object().HasSelection());

    selectFace(0);
    const int one = selectedFaces();
    code(MorvekLegacyCode::eExpandSelection);
    const int grown = selectedFaces();
    EXPECT_GT(grown, one);
    code(MorvekLegacyCode::eReduceSelection);
    EXPECT_LT(selectedFaces(), grown);

    code(MorvekLegacyCode::eSelectNone);
    EXPECT_FALSE(object().HasSelection());
}

// Hiding needs a selection and ends it; with nothing hidden, showing and inverting do nothing.
TEST_F(SelectionCodes, HidingShowingAndInverting) {
    n->SetDisplayChanged(false);
    for (int c : {MorvekLegacyCode::eHideSelected, MorvekLegacyCode::eShowHidden, MorvekLegacyCode::eInvertHidden})
        code(c);
    EXPECT_FALSE(object().HasMask());
    EXPECT_FALSE(n->DisplayChangedRef());

    selectFace(1);
    code(MorvekLegacyCode::eHideSelected);
    EXPECT_TRUE(object().HasHiddenFaces());
    EXPECT_FALSE(object().HasSelection());
    EXPECT_TRUE(n->DisplayChangedRef());

    code(MorvekLegacyCode::eInvertHidden);
    EXPECT_TRUE(object().HasMask());
    code(MorvekLegacyCode::eShowHidden);
    EXPECT_FALSE(object().HasHiddenFaces());
}

// Leaving the tool moves the evaluation time only when poses hold deltas; the output refresh
// writes the output again at the next evaluation.
TEST_F(SelectionCodes, LeavingTheToolAndRefreshingTheOutput) {
    run("setAttr n.poseAnimOn 1");
    n->inputDirty = false;
    const MTime before = n->changeStamp;
    code(MorvekLegacyCode::eLeaveSculptTool);
    EXPECT_EQ(n->changeStamp, before);
    EXPECT_FALSE(n->inputDirty);
    EXPECT_TRUE(s.saw(Line::kMel, "setToolTo selectSuperContext"));

    // With a pose holding deltas and pose animation on, the next evaluation must see a time change
    // ten units on and must refresh the input.
    ASSERT_FALSE(n->GetPoses().empty());
    DorvantaSDK::KSubdivMesh offsets(*n->GetDeltaMesh(), false);
    offsets.ZeroAllLevels();
    offsets.SetGlobalVert(4, DorvantaSDK::KPoint3(0.0f, 0.5f, 0.0f));
    ASSERT_TRUE(n->GetPoses()[0]->SetFromSubdivMesh(&offsets));
    code(MorvekLegacyCode::eLeaveSculptTool);
    EXPECT_EQ(n->changeStamp, before + MTime(10.0, before.unit()));
    EXPECT_TRUE(n->inputDirty);

    code(MorvekLegacyCode::eRefreshOutput);
    EXPECT_TRUE(n->inputDirty);
    EXPECT_EQ(n->evalLevel, -2);
    evaluate("n");
    EXPECT_EQ(n->evalLevel, 0);
}
