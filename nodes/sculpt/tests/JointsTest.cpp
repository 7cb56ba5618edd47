// The skin joints driven by the node: the animation's rotations written into the skin's joints
// (key times, the joint-count check, switches that give nothing to animate), and a target's joint
// records put back on the scene joints of the same names.
#include <reze/MAnimControl.h>
#include <reze/MFnDependencyNode.h>
#include "core/morph/KFlexorTarget.h"
#include "core/morph/KControlCollection.h"
#include "core/morph/KJoint.h"
#include "core/morph/KMorphControl2.h"
#include "nodes/common/MorvekControlCollection.h"
#include "nodes/sculpt/MorvekGroupRecorder.h"
#include "nodes/sculpt/tests/SavedStateFixture.h"

using namespace sculpttest;
using reze::testing::Line;
using DorvantaSDK::KPoint3;

namespace {

struct SkinJoints : ContentNodes {
    MorvekNode2* n = nullptr;
    void SetUp() override {
        ContentNodes::SetUp();
        n = &bound("n");
        run("createNode skinCluster -n skin");
        for (int k = 0; k < 3; ++k) addJoint(k);
        run("connectAttr planeShape.outMesh skin.input[0].inputGeometry");
        run("connectAttr skin.outputGeometry[0] n.inputGeom");
        // The NEUTRAL holds one rotation per joint of the skin.
        ASSERT_TRUE(n->checkJointNames(n->GetNeutralTarget()));
        std::vector<DorvantaSDK::KJoint*>& joints = n->GetNeutralTarget()->Joints();
        ASSERT_EQ(joints.size(), 3u);
        for (int k = 0; k < 3; ++k) joints[k]->rotate = KPoint3(0.1f * (k + 1), 0.2f, -0.3f);
        s.clearJournal();
    }
    void addJoint(int k) {
        const std::string name = "j" + std::to_string(k);
        run("createNode joint -n " + name);
        run("connectAttr " + name + ".worldMatrix[0] skin.matrix[" + std::to_string(k) + "]");
    }
    double rotate(const std::string& joint, int axis) {
        double v = 0;
        MFnDependencyNode(obj(joint)).findPlug("rotate").child(static_cast<unsigned int>(axis)).getValue(v);
        return v;
    }
    void groupJointsOn() {
        n->plug(MorvekAttr::aGroupsJointsOn).setValue(true);
        n->plug(MorvekAttr::aGroupAnimOn).setValue(1);
    }
};

}  // namespace

TEST(JointKeyTicks, SecondsTimesFourThousandTruncated) {
    EXPECT_EQ(MorvekNode2::keyTicks(MTime(1.5, MTime::kSeconds)), 6000);
    EXPECT_EQ(MorvekNode2::keyTicks(MTime(1.0 / 3.0, MTime::kSeconds)), 1333);
    // Held to the ticks' range; a time that is no number is tick 0.
    EXPECT_EQ(MorvekNode2::keyTicks(MTime(13000000.0, MTime::kSeconds)), 2147483647);
    EXPECT_EQ(MorvekNode2::keyTicks(MTime(-1e300, MTime::kSeconds)), -2147483647 - 1);
    EXPECT_EQ(MorvekNode2::keyTicks(MTime(__builtin_nan(""), MTime::kSeconds)), 0);
}

// With the group joints on, a time change poses every skin joint from the NEUTRAL's rotations.
TEST_F(SkinJoints, TheAnimationPosesTheSkinJoints) {
    groupJointsOn();
    MAnimControl::setCurrentTime(MTime(1.5, MTime::kSeconds));
    run("setAttr n.inTime 1.5");
    for (int k = 0; k < 3; ++k) {
        const std::string j = "j" + std::to_string(k);
        EXPECT_NEAR(rotate(j, 0), 0.1 * (k + 1), 1e-6) << j;
        EXPECT_NEAR(rotate(j, 1), 0.2, 1e-6) << j;
        EXPECT_NEAR(rotate(j, 2), -0.3, 1e-6) << j;
    }
}

TEST_F(SkinJoints, NothingToAnimateWritesNoJoint) {
    n->animateJoints(MTime(1.0, MTime::kSeconds));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(rotate("j" + std::to_string(k), 0), 0.0);
    EXPECT_FALSE(s.saw(Line::kWarning, "number of joints mismatch"));
}

// One joint more on the skin than the NEUTRAL has: a warning and no joint changed.
TEST_F(SkinJoints, AJointCountMismatchChangesNoJoint) {
    addJoint(3);
    groupJointsOn();
    n->animateJoints(MTime(1.0, MTime::kSeconds));
    EXPECT_TRUE(s.saw(Line::kWarning, "Dorvanta: number of joints mismatch, can't animate"));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(rotate("j" + std::to_string(k), 0), 0.0);
}

// The group form poses from the NEUTRAL and the group at a point; without a delta nothing runs.
TEST_F(SkinJoints, TheGroupFormAndNoDelta) {
    groupJointsOn();
    ASSERT_GT(n->GetMorphGroupCount(), 0);
    n->animateGroupJoints(n->GetMorphGroup(0), 0.0f, 0.0f);
    EXPECT_NEAR(rotate("j2", 0), 0.3, 1e-6);

    run("setAttr j2.rotateX 0");
    DorvantaSDK::KMorphDelta* delta = n->GetMorphDelta();
    *n->MorphDeltaRef() = nullptr;
    n->animateJoints(MTime(1.0, MTime::kSeconds));
    *n->MorphDeltaRef() = delta;
    EXPECT_EQ(rotate("j2", 0), 0.0);
}

// A target's records go to the scene joints of the same names; unknown names change nothing and
// the flexor forms refuse an index outside the list.
TEST_F(SkinJoints, TargetRecordsGoToTheirNamesakes) {
    DorvantaSDK::KMorphTarget* neutral = n->GetNeutralTarget();
    neutral->Joints()[1]->SetName("nobody");
    n->setTargetJoints(neutral);
    EXPECT_NEAR(rotate("j0", 0), 0.1, 1e-6);
    EXPECT_EQ(rotate("j1", 0), 0.0);
    EXPECT_NEAR(rotate("j2", 0), 0.3, 1e-6);

    for (int i : {-1, n->GetNumFlexors()}) {
        s.clearJournal();
        n->setFlexorJoints(i);
        EXPECT_TRUE(s.saw(Line::kError, "MorvekNode2: there is no flexor target with such index.")) << i;
        s.clearJournal();
        n->setFlexorSkin(i);
        EXPECT_TRUE(s.saw(Line::kError, "MorvekNode2: there is no flexor target with such index.")) << i;
    }
}

// A phoneme track that poses joints: keying (code 11) or loading (code 10) a target puts its joint
// records on the scene joints.
TEST_F(SkinJoints, PosingTracksPoseTheTargetsJoints) {
    if (!n->getControlCollection()) *n->ControlsRef() = new MorvekControlCollection(n);
    DorvantaSDK::KControlCollection* tracks = n->getControlCollection();
    DorvantaSDK::KMorphControl2* track = tracks->CreateControl();
    track->SetType(DorvantaSDK::eTrackPhonemes);
    tracks->AddControl(track);
    tracks->Activate(0);
    track->SetJointFlag(true);
    DorvantaSDK::KMorphTarget* two = n->GetTarget(2);
    two->ResetDeltaStore(9);
    two->AppendDelta(1, KPoint3(0.25f, 0, 0));
    ASSERT_TRUE(n->checkJointNames(two));
    two->Joints()[1]->rotate = KPoint3(0.5f, 0, 0);

    run("setAttr n.param0 2; setAttr n.param1 1");
    code("n", 11);
    EXPECT_NEAR(rotate("j1", 0), 0.5, 1e-6);

    run("setAttr j1.rotateX 0");
    code("n", 10);
    EXPECT_NEAR(rotate("j1", 0), 0.5, 1e-6);
}

// While the group recorder records a group, a time change poses the joints from that group.
TEST_F(SkinJoints, TheRecordedGroupPosesTheJoints) {
    groupJointsOn();
    MorvekGroupRecorder& recorder = GetGroupRecorder();
    recorder.recording = true;
    recorder.group = nullptr;
    run("setAttr n.inTime 2");
    EXPECT_EQ(rotate("j0", 0), 0.0);   // no group: nothing to pose from

    recorder.group = n->GetMorphGroup(0);
    run("setAttr n.inTime 3");
    recorder = MorvekGroupRecorder();
    EXPECT_NEAR(rotate("j0", 0), 0.1, 1e-6);
}
