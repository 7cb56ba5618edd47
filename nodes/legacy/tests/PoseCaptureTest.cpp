// The legacy node's pose codes: names and the switch with their index checks, and capturing a pose
// from the sculpt and the skin joints (the NEUTRAL first, a skin cluster needed).
#include <cstdio>
#include "core/engine/KMeshObject.h"
#include "core/morph/KFlexorTarget.h"
#include "core/morph/KJoint.h"
#include "core/morph/KPoseTarget.h"
#include "nodes/legacy/tests/TargetCodesFixture.h"

using namespace legacytest;
using reze::testing::Line;
using DorvantaSDK::KPoint3;

// Names read and written; a bad index gives its error and "error" overwrites the operand.
TEST_F(TargetCodes, PoseNamesAndIndexErrors) {
    plane();
    run("setAttr n.param0 1");
    code(128);
    EXPECT_EQ(param2(), n->GetPoses()[1]->GetName());
    setParam2("smile");
    code(129);
    EXPECT_STREQ(n->GetPoses()[1]->GetName(), "smile");

    const int past = static_cast<int>(n->GetPoses().size());
    struct Case {
        int code, index;
        const char* error;
    } cases[] = {
        {128, past, "MorvekNode: there is no pose with this index."},
        {128, -1, "MorvekNode: there is no pose with this index."},
        {129, past, "MorvekNode: there is no pose target with this index."},
    };
    for (const Case& c : cases) {
        s.clearJournal();
        setParam2("frown");
        run("setAttr n.param0 " + std::to_string(c.index));
        code(c.code);
        EXPECT_EQ(param2(), "error") << c.code;
        EXPECT_TRUE(s.saw(Line::kError, c.error)) << c.code;
    }
    EXPECT_STREQ(n->GetPoses()[1]->GetName(), "smile");
}

// Two switches leave the pose as it was, but each forces a re-evaluation.
TEST_F(TargetCodes, PoseSwitchTwiceRestoresItAndMovesTimeTwice) {
    plane();
    const bool before = n->GetPoses()[0]->IsEnabled();
    const double stamp = n->changeStamp.value();
    answer(130, 0);
    EXPECT_NE(n->GetPoses()[0]->IsEnabled(), before);
    EXPECT_TRUE(n->inputDirty);
    answer(130, 0);
    EXPECT_EQ(n->GetPoses()[0]->IsEnabled(), before);
    EXPECT_DOUBLE_EQ(n->changeStamp.value(), stamp + 200.0);
    s.clearJournal();
    answer(130, -1);
    EXPECT_TRUE(s.saw(Line::kError, "MorvekNode: there is no pose with this index."));
}

// Without the NEUTRAL's deltas only the warning comes; without a skin cluster the pose stays empty.
TEST_F(TargetCodes, PoseCaptureRefusals) {
    plane();
    sculpt(4, KPoint3(0, 1, 0));
    answer(131, 0);
    EXPECT_EQ(s.lines(Line::kWarning), std::vector<std::string>{"MorvekNode: you need to create NEUTRAL first."});
    EXPECT_FALSE(n->GetPoses()[0]->HasDeltas());

    setDeltas(n->GetNeutralTarget(), {{0, KPoint3(0, 0, 0.5f)}});
    s.clearJournal();
    answer(131, 0);
    EXPECT_TRUE(s.saw(Line::kWarning, "Morvek: need to have SkinCluster before Morvek to create Pose."));
    EXPECT_FALSE(n->GetPoses()[0]->HasDeltas());
    s.clearJournal();
    answer(131, 99);
    EXPECT_TRUE(s.saw(Line::kError, "MorvekNode: there is no pose with such index\n"));
}

// With a skin cluster the pose takes the sculpt and one joint record per skin joint, in order.
TEST_F(TargetCodes, PoseCaptureTakesSculptAndJoints) {
    skinnedPlane({"hip", "knee", "ankle"});
    setDeltas(n->GetNeutralTarget(), {{0, KPoint3(0, 0, 0.5f)}});
    n->GetPoses()[2]->Joints().push_back(n->GetPoses()[2]->CreateJoint());   // replaced, not kept
    sculpt(4, KPoint3(0, 1, 0));
    answer(131, 2);
    DorvantaSDK::KPoseTarget* pose = n->GetPoses()[2];
    EXPECT_TRUE(pose->HasDeltas());
    ASSERT_EQ(pose->Joints().size(), 3u);
    const char* names[] = {"hip", "knee", "ankle"};
    for (int k = 0; k < 3; ++k) EXPECT_EQ(pose->Joints()[k]->GetName(), std::string(names[k]));
    EXPECT_TRUE(nodeErrors(s).empty()) << s.lastError();
    // The swatch went to the user's icon folder, which other programs read.
    std::remove((run("internalVar -userBitmapsDir") + pose->GetName() + ".png").c_str());
}

// The evaluation drives the poses through a joint RBF delta made from the skin cluster upstream,
// but only once a pose holds deltas and while pose animation is on; switched off, the delta goes.
// The very first evaluation never makes one.
TEST_F(TargetCodes, EvaluationKeepsAPoseDriverOnlyForPoseDeltas) {
    skinnedPlane({"j1", "j2"});
    EXPECT_EQ(n->GetRbfDelta(), nullptr);
    code(MorvekLegacyCode::eRefreshOutput);
    evaluate("n");
    EXPECT_EQ(n->GetRbfDelta(), nullptr);  // no pose holds deltas

    setDeltas(n->GetPoses()[0], {{4, KPoint3(0, 0.5f, 0)}});
    code(MorvekLegacyCode::eRefreshOutput);
    evaluate("n");
    EXPECT_NE(n->GetRbfDelta(), nullptr);

    run("setAttr n.poseAnimOn 0");
    EXPECT_TRUE(n->inputDirty);
    evaluate("n");
    EXPECT_EQ(n->GetRbfDelta(), nullptr);
}

// Switching the pose space carries every pose holding deltas into the new space and back, and has
// the input refreshed.
TEST_F(TargetCodes, PoseSpaceCarriesThePoses) {
    plane();
    DorvantaSDK::KPoseTarget* pose = n->GetPoses()[0];
    // A captured pose keeps the rest shape its offsets were taken on.
    int restCount = 0;
    const KPoint3* rest = n->GetMeshObject()->GetRestVerts(restCount);
    ASSERT_NE(rest, nullptr);
    pose->SetBaseVerts(rest, restCount);
    const KPoint3 offset(0, 0.5f, 0);
    setDeltas(pose, {{4, offset}});
    const int start = pose->GetSpace();
    const int other = start == 2 ? 1 : 2;
    s.clearJournal();
    run("setAttr n.psdSpace " + std::to_string(other));
    EXPECT_EQ(pose->GetSpace(), other);
    EXPECT_NEAR(deltaOf(pose, 4).Length(), 0.5f, 1e-5f);
    EXPECT_TRUE(n->inputDirty);
    run("setAttr n.psdSpace " + std::to_string(start));
    EXPECT_EQ(pose->GetSpace(), start);
    expectNear(deltaOf(pose, 4), offset);
    EXPECT_TRUE(s.lines(Line::kWarning).empty());
    EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lastError();
}
