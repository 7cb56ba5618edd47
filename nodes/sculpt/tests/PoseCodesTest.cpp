// The pose operations through the command protocol: names, counts and the emptiness answer with
// their index checks, switching a pose with its cached twin, adding and deleting, the silent
// -100 import, the joint-name check with the user's answer, and the pose blend rebuilt afresh or
// with blurred weights.
#include <cstdio>
#include "core/morph/KJoint.h"
#include "core/morph/KPoseTarget.h"
#include "nodes/common/MorvekJointNames.h"
#include "nodes/sculpt/tests/SavedStateFixture.h"
#include "reze/binding/MKJointRBFdelta.h"

using namespace sculpttest;
using reze::testing::Line;

namespace {

struct PoseCodes : ContentNodes {
    MorvekNode2* n = nullptr;
    void SetUp() override {
        ContentNodes::SetUp();
        run("global proc MorvekUpdatePoseSwatches() {}");
        run("global proc release_morvekImportPoseBox() {}");
        n = &bound("n");
        s.clearJournal();
    }
    int answer(int c, int p0) {
        run("setAttr n.param0 " + std::to_string(p0));
        code("n", c);
        return param0("n");
    }
    // Six joints feeding a skin cluster over the plane; the plane reaches the node through the skin.
    void skin() {
        const char* names[] = {"root", "spine", "jaw", "neck", "head", "brow"};
        run("createNode skinCluster -n skin");
        for (int k = 0; k < 6; ++k) {
            run(std::string("createNode joint -n ") + names[k]);
            run(std::string("connectAttr ") + names[k] + ".worldMatrix[0] skin.matrix[" + std::to_string(k) + "]");
        }
        run("connectAttr planeShape.outMesh skin.input[0].inputGeometry");
        run("connectAttr skin.outputGeometry[0] n.inputGeom");
        s.clearJournal();
    }
};

}  // namespace

TEST_F(PoseCodes, NamesCountsAndEmptiness) {
    const int count = static_cast<int>(n->GetPoses().size());
    EXPECT_EQ(answer(145, 0), count);
    run("setAttr n.param0 1");
    code("n", 135);
    EXPECT_EQ(param2("n"), "Pose 01");
    run("setAttr n.param2 -type \"string\" \"smile\"");
    code("n", 136);
    EXPECT_STREQ(n->GetPoses()[1]->GetName(), "smile");
    EXPECT_STREQ(n->GetPosesC()[1]->GetName(), "Pose 01");   // the cached twin keeps its name

    for (int c : {135, 136}) {
        s.clearJournal();
        run("setAttr n.param0 " + std::to_string(count));
        code("n", c);
        EXPECT_EQ(param2("n"), "error");
    }
    EXPECT_TRUE(sawError("MorvekNode2: there is no pose target with this index."));

    // Empty, past the end and negative answer 1; colour deltas alone make a pose not empty.
    EXPECT_EQ(answer(151, 0), 1);
    EXPECT_EQ(answer(151, -1), 1);
    EXPECT_EQ(answer(151, count), 1);
    n->GetPoses()[0]->SetZeroColors(9);
    EXPECT_EQ(answer(151, 0), 0);
}

TEST_F(PoseCodes, ToggleTwiceRestoresPoseAndTwin) {
    DorvantaSDK::KPoseTarget* pose = n->GetPoses()[2];
    DorvantaSDK::KPoseTarget* twin = n->GetPosesC()[2];
    // A switch rewrites the pose's icon file: a name of its own keeps other tests' icons apart.
    pose->SetName("toggled pose");
    twin->SetName("toggled pose");
    const bool on = pose->IsEnabled();
    const MTime t = n->EvalTimeRef();
    answer(137, 2);
    EXPECT_EQ(pose->IsEnabled(), !on);
    EXPECT_EQ(twin->IsEnabled(), !on);
    EXPECT_EQ(n->EvalTimeRef(), t + 100.0);
    EXPECT_TRUE(n->m_rebuildInput);
    answer(137, 2);
    EXPECT_EQ(pose->IsEnabled(), on);
    EXPECT_EQ(twin->IsEnabled(), on);
    std::string icons;
    s.mel("internalVar -userBitmapsDir", &icons);
    std::remove((icons + "toggled pose.png").c_str());
}

TEST_F(PoseCodes, AddDeleteAndSilentImport) {
    const size_t count = n->GetPoses().size();
    code("n", 146);
    EXPECT_EQ(n->GetPoses().size(), count + 1);
    EXPECT_EQ(n->GetPosesC().size(), count + 1);
    answer(147, 0);
    EXPECT_EQ(n->GetPoses().size(), count);
    EXPECT_EQ(n->GetPosesC().size(), count);

    s.clearJournal();
    answer(148, -100);
    answer(147, -1);
    EXPECT_TRUE(s.lines(Line::kWarning).empty());
    EXPECT_TRUE(sawError("MorvekNode2: there is no pose with such index."));
    EXPECT_EQ(s.lines(Line::kError).size(), 1u) << s.lastError();
}

TEST_F(PoseCodes, CreatingAPoseNeedsTheNeutral) {
    answer(138, 0);
    EXPECT_TRUE(s.saw(Line::kWarning, "MorvekNode2: you need to create NEUTRAL first."));
    EXPECT_FALSE(n->GetPoses()[0]->HasDeltas());
}

// The host keeps node names unique, so equal joint names are met through the check itself: "No"
// refuses, "Yes" for joints 2 and 5 that share the name jaw renames joint 5 after joint 2.
TEST_F(PoseCodes, DuplicatedJointNamesAnsweredNoThenYes) {
    const std::vector<std::string> start = {"root", "spine", "jaw", "neck", "head", "jaw"};
    std::vector<std::string> names = start;
    s.answerDialogs({"No", "No"});
    EXPECT_FALSE(ResolveDuplicateJointNames(names, [](int, const std::string& name) { return name; }));
    EXPECT_EQ(names, start);
    EXPECT_TRUE(sawError("#2 and #5 name: jaw"));

    s.clearJournal();
    s.answerDialogs({"Yes"});
    EXPECT_TRUE(ResolveDuplicateJointNames(names, [](int, const std::string& name) { return name; }));
    EXPECT_EQ(names[5], "jaw_2to5");
    EXPECT_TRUE(s.saw(Line::kInfo, "One of jaw was renamed to jaw_2to5"));
}

// With names that are all different the pose records every skin joint, after its rest positions.
TEST_F(PoseCodes, JointNamesCheckRecordsTheSkinJoints) {
    skin();
    DorvantaSDK::KPoseTarget* pose = n->GetPoses()[0];
    answer(141, 0);
    EXPECT_NE(pose->GetBaseVerts(), nullptr);
    ASSERT_EQ(pose->Joints().size(), 6u);
    EXPECT_STREQ(pose->Joints()[2]->GetName(), "jaw");
    EXPECT_FALSE(s.saw(Line::kMel, "confirmDialog"));
    s.clearJournal();
    answer(141, 6);
    EXPECT_TRUE(sawError("MorvekNode2: there is no pose target with such index."));
}

// Blur 0 puts a new blend in place of the old one; any other count recomputes the same object.
TEST_F(PoseCodes, PoseBlendRebuiltOrBlurred) {
    s.clearJournal();
    code("n", 150);
    EXPECT_TRUE(sawError("MorvekNode2: nothing to update."));

    skin();
    MObject skinNode = obj("skin");
    *n->RbfDeltaRef() = new MKJointRBFdelta(skinNode, n);
    code("n", 150);
    EXPECT_TRUE(s.saw(Line::kWarning, "MorvekNode2: no poses stored."));

    n->GetPoses()[0]->SetZeroGeometry(9, 9);
    DorvantaSDK::KJointRBFdelta* old = n->GetRbfDelta();
    run("setAttr n.poseWeightsBlurIter 100");
    code("n", 150);
    EXPECT_EQ(n->GetRbfDelta(), old);
    run("setAttr n.poseWeightsBlurIter 0");
    code("n", 150);
    EXPECT_NE(n->GetRbfDelta(), old);
    EXPECT_NE(n->GetRbfDelta(), nullptr);
}

namespace {

// Outside a session codes 138 and 139 give an empty pose (and cache entry) the rest shape, its
// joints and a swatch, but no deltas: it still answers empty, no pose blend is built for it, and
// the blend update still finds nothing to update.
TEST_F(PoseCodes, APoseFilledOutsideASessionStaysEmpty) {
    skin();
    run("setAttr n.param0 1");
    code("n", 182);  // the NEUTRAL: the (empty) sculpt delta, one zero delta kept
    ASSERT_TRUE(n->GetNeutralTarget()->HasDeltas());
    s.clearJournal();
    answer(138, 0);
    answer(139, 0);
    EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lastError();
    EXPECT_NE(n->GetPoses()[0]->GetBaseVerts(), nullptr);
    EXPECT_EQ(n->GetPoses()[0]->Joints().size(), 6u);
    EXPECT_EQ(answer(151, 0), 1);
    EXPECT_FALSE(n->GetPosesC()[0]->HasDeltas());
    EXPECT_FALSE(n->GetPosesC()[0]->HasColorDeltas());

    run("setAttr n.poseAnimOn 1");
    run("getAttr -type n.outputGeom");
    EXPECT_EQ(n->GetRbfDelta(), nullptr);
    s.clearJournal();
    code("n", 150);
    EXPECT_TRUE(sawError("MorvekNode2: nothing to update."));
}

}  // namespace
