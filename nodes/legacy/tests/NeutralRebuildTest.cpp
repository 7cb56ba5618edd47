// The legacy node's neutral rebuild: the sculpt becomes the NEUTRAL, the targets are re-expressed
// over it (target + old NEUTRAL - sculpt) unless "param0" says otherwise, and the NEUTRAL takes its
// joint records from the skin.
#include "core/morph/KJoint.h"
#include "nodes/legacy/tests/TargetCodesFixture.h"

using namespace legacytest;
using reze::testing::Line;
using DorvantaSDK::KPoint3;

// With param0 0 a target holding deltas keeps its shape over the new NEUTRAL; with 1 it keeps its
// deltas. Either way the NEUTRAL is the sculpt, and targets without deltas stay empty.
TEST_F(TargetCodes, RebuildRebasesTargets) {
    plane();
    struct Case {
        int mode;
        KPoint3 at1, at4;
    } cases[] = {{0, KPoint3(1.0f, 0.5f - 0.25f, 0), KPoint3(0, -0.75f, 0)}, {1, KPoint3(1.0f, 0, 0), KPoint3(0, 0, 0)}};
    for (const Case& c : cases) {
        setDeltas(n->GetTarget(0), {{1, KPoint3(1.0f, 0, 0)}});
        setDeltas(n->GetNeutralTarget(), {{1, KPoint3(0, 0.5f, 0)}});
        sculpt(1, KPoint3(0, 0.25f, 0));
        sculpt(4, KPoint3(0, 0.75f, 0));
        answer(170, c.mode);
        expectNear(deltaOf(n->GetTarget(0), 1), c.at1);
        expectNear(deltaOf(n->GetTarget(0), 4), c.at4);
        expectNear(deltaOf(n->GetNeutralTarget(), 1), KPoint3(0, 0.25f, 0));
        expectNear(deltaOf(n->GetNeutralTarget(), 4), KPoint3(0, 0.75f, 0));
        EXPECT_FALSE(n->GetTarget(1)->HasDeltas());
        sculpt(1, KPoint3(0, 0, 0));
        sculpt(4, KPoint3(0, 0, 0));
    }
    EXPECT_TRUE(nodeErrors(s).empty()) << s.lastError();
}

// Code 171 rebuilds only an empty NEUTRAL.
TEST_F(TargetCodes, EnsureRebuildsOnlyAnEmptyNeutral) {
    plane();
    setDeltas(n->GetNeutralTarget(), {{1, KPoint3(0, 0.5f, 0)}});
    sculpt(4, KPoint3(0, 0.75f, 0));
    answer(171, 1);
    expectNear(deltaOf(n->GetNeutralTarget(), 1), KPoint3(0, 0.5f, 0));
    n->GetNeutralTarget()->ClearGeometry();
    answer(171, 1);
    expectNear(deltaOf(n->GetNeutralTarget(), 4), KPoint3(0, 0.75f, 0));
}

// Under a skin cluster the NEUTRAL's joint records are those of the skin joints, in order.
TEST_F(TargetCodes, RebuildTakesTheSkinJoints) {
    skinnedPlane({"hip", "knee"});
    answer(170, 1);
    const std::vector<DorvantaSDK::KJoint*>& joints = n->GetNeutralTarget()->Joints();
    ASSERT_EQ(joints.size(), 2u);
    EXPECT_EQ(joints[0]->GetName(), std::string("hip"));
    EXPECT_EQ(joints[1]->GetName(), std::string("knee"));
}
