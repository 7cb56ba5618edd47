// The NEUTRAL rebuilt from the sculpt delta: in mode 0 the stored targets are re-expressed so that
// NEUTRAL + target keeps its shape; any other mode keeps them; either way the NEUTRAL loads back as
// the sculpt delta it was taken from; a NEUTRAL left without deltas still holds one zero delta and
// gets its swatch.
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphTargetVisitors.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/sculpt/tests/SavedStateFixture.h"
#include "reze/binding/MKFlexorTarget.h"
#include "reze/binding/MKJoint.h"

using namespace sculpttest;
using reze::testing::Line;
using DorvantaSDK::KPoint3;

namespace {

struct NeutralRebuild : ContentNodes {
    MorvekNode2* n = nullptr;
    void SetUp() override {
        ContentNodes::SetUp();
        for (const char* proc : {"MorvekUpdateNeutral", "MorvekUpdateGrpSwatches", "MorvekUpdatePoseSwatches"})
            run(std::string("global proc ") + proc + "() {}");
        n = &bound("n");
        DorvantaSDK::KMorphTarget* neutral = n->GetNeutralTarget();
        neutral->ResetDeltaStore(9);
        neutral->AppendDelta(4, KPoint3(0, 0, 0.5f));
        neutral->AppendDelta(2, KPoint3(0.125f, 0, 0));
        DorvantaSDK::KMorphTarget* two = n->GetTarget(2);
        two->ResetDeltaStore(9);
        two->AppendDelta(1, KPoint3(0.25f, 0, 0));
        two->AppendDelta(4, KPoint3(0, 0.25f, 0));
        n->GetDeltaMesh()->SetGlobalVert(4, KPoint3(0, 0.1f, 0.2f));
        s.clearJournal();
    }
    // A target's finest-level deltas, one per vertex.
    std::vector<KPoint3> values(DorvantaSDK::KMorphTarget* t) {
        DorvantaSDK::KSubdivMesh m(*n->GetDeltaMesh(), false);
        m.ZeroAllLevels();
        DorvantaSDK::KMorphTarget::CopyToSubdivMeshCallback copy(&m);
        t->Traverse(copy, 1, -1);
        std::vector<KPoint3> out;
        for (int i = 0; i < m.GetVertCount(); ++i) out.push_back(m.GetGlobalVert(i));
        return out;
    }
    // The NEUTRAL loaded back into the emptied sculpt delta (code 186): the delta at vertex v.
    KPoint3 reloaded(int v) {
        n->GetDeltaMesh()->ZeroAllLevels();
        run("setAttr n.param0 0");
        code("n", 186);
        return n->GetDeltaMesh()->GetGlobalVert(v);
    }
    static void expectNear(const KPoint3& a, const KPoint3& b, int i) {
        EXPECT_NEAR(a.x, b.x, 1e-6f) << i;
        EXPECT_NEAR(a.y, b.y, 1e-6f) << i;
        EXPECT_NEAR(a.z, b.z, 1e-6f) << i;
    }
};

}  // namespace

TEST_F(NeutralRebuild, ModeZeroKeepsNeutralPlusTarget) {
    const std::vector<KPoint3> oldNeutral = values(n->GetNeutralTarget()), oldTarget = values(n->GetTarget(2));
    run("setAttr n.param0 0");
    n->updateNeutralFromInput();
    const std::vector<KPoint3> neutral = values(n->GetNeutralTarget()), target = values(n->GetTarget(2));
    ASSERT_EQ(neutral.size(), oldNeutral.size());
    for (size_t i = 0; i < neutral.size(); ++i)
        expectNear(neutral[i] + target[i], oldNeutral[i] + oldTarget[i], static_cast<int>(i));
    EXPECT_TRUE(s.saw(Line::kMel, "MorvekUpdateNeutral"));
    expectNear(reloaded(4), KPoint3(0, 0.1f, 0.2f), 4);   // the sculpt delta
}

TEST_F(NeutralRebuild, OtherModesKeepTheTargets) {
    const std::vector<KPoint3> oldTarget = values(n->GetTarget(2));
    run("setAttr n.param0 1");
    n->updateNeutralFromInput();
    const std::vector<KPoint3> target = values(n->GetTarget(2));
    for (size_t i = 0; i < target.size(); ++i) expectNear(target[i], oldTarget[i], static_cast<int>(i));
    expectNear(reloaded(4), KPoint3(0, 0.1f, 0.2f), 4);
}

TEST_F(NeutralRebuild, AnEmptyNeutralHoldsOneZeroDeltaAndASwatch) {
    n->GetDeltaMesh()->ZeroAllLevels();
    run("setAttr n.param0 1");
    n->updateNeutralFromInput();
    auto* neutral = dynamic_cast<MKFlexorTarget*>(n->GetNeutralTarget());
    ASSERT_TRUE(neutral);
    EXPECT_TRUE(neutral->HasDeltas());
    for (const KPoint3& p : values(neutral)) expectNear(p, KPoint3(), 0);
    EXPECT_TRUE(neutral->IsSwatchRendered());
    EXPECT_TRUE(s.saw(Line::kMel, "MorvekUpdateNeutral"));
}

// Without a NEUTRAL: the error, and the bases are still rebuilt.
TEST_F(NeutralRebuild, NoNeutral) {
    DorvantaSDK::KMorphTarget* neutral = n->GetNeutralTarget();
    *n->NeutralTargetRef() = nullptr;
    n->updateNeutralFromInput();
    *n->NeutralTargetRef() = neutral;
    EXPECT_TRUE(s.saw(Line::kError, "MorvekNode2: null target."));
    EXPECT_FALSE(s.saw(Line::kMel, "MorvekUpdateNeutral"));
}

// The NEUTRAL's joints follow the skin upstream; without one they stay as they were.
TEST_F(NeutralRebuild, TheJointsFollowTheSkin) {
    DorvantaSDK::KMorphTarget* neutral = n->GetNeutralTarget();
    neutral->DeleteJoints();
    neutral->Joints().push_back(new MKJoint());
    neutral->Joints().back()->SetName("kept");
    run("setAttr n.param0 1");
    n->updateNeutralFromInput();
    ASSERT_EQ(neutral->Joints().size(), 1u);
    EXPECT_STREQ(neutral->Joints()[0]->GetName(), "kept");

    run("createNode skinCluster -n skin; createNode joint -n hip; createNode joint -n knee");
    run("connectAttr hip.worldMatrix[0] skin.matrix[0]; connectAttr knee.worldMatrix[0] skin.matrix[1]");
    run("connectAttr planeShape.outMesh skin.input[0].inputGeometry; connectAttr skin.outputGeometry[0] n.inputGeom");
    n->updateNeutralFromInput();
    ASSERT_EQ(n->GetNeutralTarget()->Joints().size(), 2u);
    EXPECT_STRNE(n->GetNeutralTarget()->Joints()[0]->GetName(), "kept");
}
