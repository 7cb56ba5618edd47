// The performance-group codes: the table's cap, the checks of groups and members, colours, the
// pad-point histories of blending, and the keys of a group's track with their curve.
#include <cstring>
#include <reze/MAnimControl.h>
#include <reze/MFnAnimCurve.h>
#include "core/morph/KGroupControl.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/sculpt/MorvekNode2CodeSteps.h"
#include "nodes/sculpt/tests/BoundNodeFixture.h"
#include "reze/binding/MKMorphGroup.h"
#include "reze/binding/MKMorphTarget.h"

using reze::testing::Line;
using namespace sculpttest;
using namespace MorvekAttr;

namespace {

struct Groups : BoundNode {
    // Blends group k at each x (y = 0) after a new begin; the last blend's geometry point.
    float blendAt(int k, std::initializer_list<float> xs) {
        code(60);
        for (float x : xs) {
            run("setAttr n.param1 " + std::to_string(x));
            run("setAttr n.param3 0");
            code(62, k);
        }
        return n->GetActiveGroupPoint().x;
    }
    MKMorphGroup& group(int k) { return *static_cast<MKMorphGroup*>(n->GetMorphGroup(k)); }
};

}  // namespace

// The node starts with one group; the table takes 39 and refuses the 40th.
TEST_F(Groups, TheTableHoldsThirtyNineGroups) {
    ASSERT_EQ(code(45), "1");
    for (int i = 1; i < 39; ++i) code(49);
    EXPECT_EQ(code(45), "39");
    EXPECT_TRUE(n->plug(aGroupTracks).elementByLogicalIndex(38).isConnected());
    s.clearJournal();
    code(49);
    EXPECT_TRUE(s.saw(Line::kError, "MorvekNode2: can not add any more groups\n"));
    EXPECT_EQ(code(45), "39");
    EXPECT_EQ(n->GetGroupControl(39), nullptr);
}

TEST_F(Groups, ChecksOfGroupsAndMembers) {
    s.clearJournal();
    code(46, -1);
    EXPECT_EQ(run("getAttr n.param2"), "error");
    EXPECT_TRUE(s.saw(Line::kError, "MorvekNode2: there is no group with this index\n"));

    run("setAttr n.param1 4.5");
    s.clearJournal();
    code(59, 0);
    EXPECT_TRUE(s.saw(Line::kError, "MorvekNode2: swatch index is out of bounds\n"));
    run("setAttr n.param1 2.9");   // truncated to slot 2
    code(59, 0);
    EXPECT_EQ(run("getAttr n.param2"), group(0).MemberName(2));

    // An empty member, then one with a geometry delta.
    EXPECT_EQ(code(69, 0), "1");
    DorvantaSDK::KSubdivMesh offsets(*n->GetDeltaMesh(), false);
    offsets.ZeroAllLevels();
    offsets.AddToGlobalVert(1, DorvantaSDK::KPoint3(0.0f, 0.5f, 0.0f));
    static_cast<DorvantaSDK::KMorphTarget*>(group(0).GetTarget(2))->SetFromSubdivMesh(&offsets);
    EXPECT_EQ(code(69, 0), "0");

    // A clone is appended with its own members; removing the first moves it down.
    code(50, 0);
    EXPECT_EQ(code(45), "2");
    EXPECT_NE(group(1).GetTarget(2), group(0).GetTarget(2));
    EXPECT_EQ(code(69, 1), "0");
    code(51, 0);
    EXPECT_EQ(code(45), "1");
    EXPECT_EQ(code(69, 0), "0");
}

// Outside a session a member made from the work area takes the work area, as in a session; it
// needs a NEUTRAL with deltas first. Loaded into the emptied work area, it gives it back.
TEST_F(Groups, AMemberFromTheWorkAreaNeedsTheNeutral) {
    run("setAttr n.param1 1");
    s.clearJournal();
    code(53, 0);
    EXPECT_TRUE(s.saw(Line::kWarning, "MorvekNode2: you need to create NEUTRAL first."));
    EXPECT_FALSE(group(0).GetTarget(1)->HasDeltas());

    DorvantaSDK::KSubdivMesh offsets(*n->GetDeltaMesh(), false);
    offsets.ZeroAllLevels();
    offsets.AddToGlobalVert(0, DorvantaSDK::KPoint3(0.0f, 0.1f, 0.0f));
    n->GetNeutralTarget()->SetFromSubdivMesh(&offsets);
    n->GetMorphDelta()->SetVertex(5, DorvantaSDK::KPoint3(1.0f, 0.0f, 0.0f));
    const DorvantaSDK::KSubdivMesh sculpted(*n->GetDeltaMesh(), false);
    code(53, 0);
    const DorvantaSDK::KMorphTarget& member = *group(0).GetTarget(1);
    ASSERT_TRUE(member.HasDeltas());
    ASSERT_TRUE(member.HasColorDeltas());
    n->GetDeltaMesh()->ZeroAllLevels();
    code(54, 0);
    DorvantaSDK::KSubdivMesh* work = n->GetDeltaMesh();
    for (int v = 0; v < work->GetLevelVertCount(0); ++v) {
        const DorvantaSDK::KPoint3 d = work->GetGlobalVert(v) - sculpted.GetGlobalVert(v);
        EXPECT_LT(d.Length(), 1e-4f) << v;
    }
    EXPECT_NEAR(work->GetGlobalVert(5).x, 1.0f, 1e-4f);
}

// A colour never set answers the host's swatch background; a set channel answers itself.
TEST_F(Groups, ColoursFallBackToTheSwatchBackground) {
    code(71, 0);
    EXPECT_EQ(run("getAttr n.param1"), "0.25");
    run("setAttr n.param1 0.75");
    code(70, 0);
    code(71, 0);
    EXPECT_EQ(run("getAttr n.param1"), "0.75");
    for (int s = 0; s < 4; ++s) EXPECT_FLOAT_EQ(group(0).GetTarget(s)->GetColor().x, 0.75f);
}

// Lengths 3 and 0: the geometry point is the sum of the last three points of the blend.
TEST_F(Groups, TheGeometryPointSumsItsHistory) {
    group(0).SetSmoothing(3);
    EXPECT_NEAR(blendAt(0, {0.1f, 0.2f, 0.3f}), 0.6f, 1e-6f);
    EXPECT_NEAR(blendAt(0, {0.4f}), 0.4f, 1e-6f);   // a new begin empties the histories
    EXPECT_EQ(n->GetActiveGroup(), 0);
    // Blending lasts from the begin to the end code.
    EXPECT_TRUE(n->IsGroupBlending());
    code(64);
    EXPECT_FALSE(n->IsGroupBlending());
}

// Second length 2: the joint point is the older of the last two points, one drag behind.
TEST_F(Groups, TheJointPointLagsOneDragBehind) {
    group(0).SetTimeOffset(2);
    code(60);
    const float xs[] = {0.1f, 0.2f, 0.3f};
    const float joints[] = {0.1f, 0.1f, 0.2f};
    for (int i = 0; i < 3; ++i) {
        run("setAttr n.param1 " + std::to_string(xs[i]));
        code(62, 0);
        EXPECT_NEAR(n->m_groupJointPoint.first, joints[i], 1e-6f) << i;
        EXPECT_NEAR(n->GetActiveGroupPoint().x, xs[i], 1e-6f) << i;
    }
}

// Blur 2 over a held pad point doubles the geometry point from the second command on (the plain
// sum of the last two points); with a delay of 3 and a blur of 1 the joints get the point of two
// commands before, the first one until there is one.
TEST_F(Groups, BlurAndDelayOfThePadPoint) {
    group(0).SetSmoothing(2);
    code(60);
    for (float expected : {0.5f, 1.0f, 1.0f}) {
        run("setAttr n.param1 0.5; setAttr n.param3 0.5");
        code(62, 0);
        EXPECT_NEAR(n->GetActiveGroupPoint().x, expected, 1e-6f);
        EXPECT_NEAR(n->GetActiveGroupPoint().y, expected, 1e-6f);
    }

    group(0).SetSmoothing(1);
    group(0).SetTimeOffset(3);
    code(60);
    const float xs[] = {0.1f, 0.3f, 0.5f, 0.7f}, ys[] = {0.2f, 0.4f, 0.6f, 0.8f};
    const int joint[] = {0, 0, 0, 1};  // which command's point the joints get
    for (int i = 0; i < 4; ++i) {
        run("setAttr n.param1 " + std::to_string(xs[i]) + "; setAttr n.param3 " + std::to_string(ys[i]));
        code(62, 0);
        EXPECT_NEAR(n->GetActiveGroupPoint().x, xs[i], 1e-6f) << i;
        EXPECT_NEAR(n->m_groupJointPoint.first, xs[joint[i]], 1e-6f) << i;
        EXPECT_NEAR(n->m_groupJointPoint.second, ys[joint[i]], 1e-6f) << i;
    }
}

// Both lengths 2: the joint point is the sum of the last two delayed points, the geometry point
// the sum of the last two points sent.
TEST_F(Groups, TheDelayedJointPointIsBlurredToo) {
    group(0).SetSmoothing(2);
    group(0).SetTimeOffset(2);
    code(60);
    const float xs[] = {0.1f, 0.2f, 0.3f};
    const float geometry[] = {0.1f, 0.3f, 0.5f};
    const float joints[] = {0.1f, 0.2f, 0.3f};   // delayed 0.1, 0.1, 0.2, then summed in pairs
    for (int i = 0; i < 3; ++i) {
        run("setAttr n.param1 " + std::to_string(xs[i]));
        code(62, 0);
        EXPECT_NEAR(n->GetActiveGroupPoint().x, geometry[i], 1e-6f) << i;
        EXPECT_NEAR(n->m_groupJointPoint.first, joints[i], 1e-6f) << i;
    }
}

// Deleting the key at the current time spares a key of the pass being recorded, in the control
// and on the curve; a key of an earlier pass goes from both.
TEST_F(Groups, DeletingAKeySparesTheCurrentPass) {
    code(49);   // group 1, with its curve
    DorvantaSDK::KGroupControl& control = *n->GetGroupControl(1);
    control.InsertKey(new DorvantaSDK::KGroupKey(4000, 0.25f, -0.5f, g_groupKeyPass));
    control.InsertKey(new DorvantaSDK::KGroupKey(8000, 0.5f, 0.5f, g_groupKeyPass - 1));
    code(61, 1);
    MFnAnimCurve curve(n->plug(aGroupTracks).elementByLogicalIndex(1));
    ASSERT_EQ(curve.numKeys(), 2u);
    EXPECT_EQ(curve.value(0), morvekcodes::packPadPoint(0.25f, -0.5f));

    for (double seconds : {1.0, 2.0}) {
        MAnimControl::setCurrentTime(MTime(seconds, MTime::kSeconds));
        code(65, 1);
    }
    ASSERT_EQ(control.GetCount(), 1);
    EXPECT_EQ(control.GetFirst()->time, 4000);
    ASSERT_EQ(curve.numKeys(), 1u);
    EXPECT_DOUBLE_EQ(curve.time(0).as(MTime::kSeconds), 1.0);

    code(66, 1);
    EXPECT_EQ(control.GetCount(), 0);
    EXPECT_EQ(curve.numKeys(), 0u);
    EXPECT_EQ(code(48, 1), "0");
}

// The packed key value: x's bits in the low half, y's in the high half.
TEST(GroupKeyValue, PacksBothFloatsBitExact) {
    const double v = morvekcodes::packPadPoint(0.25f, -0.5f);
    unsigned char bytes[8];
    std::memcpy(bytes, &v, 8);
    const unsigned char expected[8] = {0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x00, 0xBF};
    EXPECT_EQ(std::memcmp(bytes, expected, 8), 0);
}

TEST_F(Groups, FullRecursiveEvaluationSwitch) {
    code(68, 1);
    EXPECT_EQ(code(67), "1");
    EXPECT_EQ(run("getAttr n.fullRecEval"), "1");
    code(68, 0);
    EXPECT_EQ(code(67), "0");
}
