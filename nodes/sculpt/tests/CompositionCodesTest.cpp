// The service codes through the command protocol: the material-set query, the pose-cache query,
// the work area evaluated without the active track, the animation re-evaluation that needs a
// session, a follower's re-evaluation, and the blur and joint delay of performance groups with
// their refusal of a group that is not there.
#include "core/morph/KMorphGroup.h"
#include "core/morph/KPoseTarget.h"
#include "nodes/sculpt/tests/SavedStateFixture.h"

using namespace sculpttest;
using DorvantaSDK::KPoint3;

namespace {

struct ServiceCodes : ContentNodes {
    MorvekNode2* n = nullptr;
    void SetUp() override {
        ContentNodes::SetUp();
        n = &full("n");
    }
    void at(int index, int c, float operand = 0.0f) {
        run("setAttr n.param0 " + std::to_string(index));
        run("setAttr n.param1 " + std::to_string(operand));
        code("n", c);
    }
    KPoint3 deltaAt(int v) const { return n->GetDeltaMesh()->GetGlobalVert(v); }
};

TEST_F(ServiceCodes, MaterialSetAndPoseCacheQueries) {
    code("n", 243);
    EXPECT_EQ(param0("n"), 0);

    for (DorvantaSDK::KPoseTarget* p : n->GetPoses()) p->ClearGeometry();
    code("n", 252);
    EXPECT_EQ(param0("n"), 0);
    ASSERT_GT(n->GetPoses().size(), 1u);
    DorvantaSDK::KPoseTarget* pose = n->GetPoses()[1];
    pose->ResetDeltaStore(9);
    pose->AppendDelta(4, KPoint3(0, 0, 0.5f));
    code("n", 252);
    EXPECT_EQ(param0("n"), 1);   // its cached companion holds nothing
    DorvantaSDK::KPoseTarget* twin = n->GetPosesC()[1];
    twin->ResetDeltaStore(9);
    twin->AppendDelta(4, KPoint3(0, 0, 0.5f));
    code("n", 252);
    EXPECT_EQ(param0("n"), 0);
}

// The phoneme track keys target 2 at one second: the work area holds it only while the track
// is not the active one, and the active track is enabled again afterwards.
TEST_F(ServiceCodes, ZeroWorkLeavesTheActiveTrackOut) {
    n->SetCurrentTime(4000);
    DorvantaSDK::KControlCollection* tracks = n->getControlCollection();
    tracks->Activate(888);
    code("n", 248);
    EXPECT_GT(deltaAt(1).x * deltaAt(1).x + deltaAt(1).y * deltaAt(1).y + deltaAt(1).z * deltaAt(1).z, 0.01f);

    tracks->Activate(0);
    n->GetDeltaMesh()->SetGlobalVert(7, KPoint3(0, 0.5f, 0));
    code("n", 248);
    EXPECT_EQ(deltaAt(1), KPoint3(0, 0, 0));
    EXPECT_EQ(deltaAt(7), KPoint3(0, 0, 0));   // the previous content is gone
    EXPECT_TRUE(tracks->IsEnabled(0));
    EXPECT_EQ(tracks->GetActive(), 0);
}

TEST_F(ServiceCodes, ZeroWorkKeepsTheGroupSwitch) {
    n->getControlCollection()->Activate(888);
    run("setAttr n.groupsActive 1");
    run("setAttr n.groupAnimOn 1");
    code("n", 248);
    EXPECT_EQ(run("getAttr n.groupAnimOn"), "1");

    delete *n->ControlsRef();
    *n->ControlsRef() = nullptr;
    code("n", 248);
    EXPECT_TRUE(sawError("MorvekNode2: null animation controller collection."));
}

TEST_F(ServiceCodes, AnimationReevaluationNeedsASession) {
    n->SetCurrentTime(4000);
    const KPoint3 before = deltaAt(4);
    for (int c : {246, 247}) {
        code("n", c);
        EXPECT_EQ(deltaAt(4), before) << c;
        EXPECT_EQ(deltaAt(1), KPoint3(0, 0, 0)) << c;
    }
}

TEST_F(ServiceCodes, AFollowerReevaluatesItsInput) {
    n->m_rebuildInput = false;
    code("n", 240, "execute0");
    EXPECT_TRUE(n->m_rebuildInput);
    code("n", 245);   // outside a session the octree is still rebuilt
}

TEST_F(ServiceCodes, GroupBlurAndJointDelay) {
    ASSERT_GT(n->GetMorphGroupCount(), 0);
    DorvantaSDK::KMorphGroup* group = n->GetMorphGroup(0);
    at(0, 253);
    EXPECT_EQ(param0("n"), 1);
    const MTime before = n->EvalTimeRef();
    at(0, 254, 3.0f);
    EXPECT_EQ(group->GetSmoothing(), 3);
    EXPECT_DOUBLE_EQ(n->EvalTimeRef().value(), before.value() - 1000.0);
    at(0, 253);
    EXPECT_EQ(param0("n"), 3);

    at(0, 256, 2.0f);
    at(0, 255);
    EXPECT_EQ(param0("n"), 2);
    EXPECT_EQ(group->GetTimeOffset(), 2);

    for (int c : {253, 254, 255, 256}) {
        s.clearJournal();
        at(7, c, 5.0f);
        EXPECT_TRUE(sawError("MorvekNode2: there is no group with this index")) << c;
    }
    EXPECT_EQ(group->GetSmoothing(), 3);
    EXPECT_EQ(group->GetTimeOffset(), 2);
}

}  // namespace
