// The legacy node's neutral rebuild: the sculpt becomes the NEUTRAL, the targets are re-expressed
// over it (target + old NEUTRAL - sculpt) unless "param0" says otherwise, and the NEUTRAL takes its
// joint records from the skin.
#include "core/morph/KJoint.h"
#include "nodes/legacy/tests/TargetCodesFixture.h"

using namespace legacytest;
using reze::testing::Line;
using DorvantaSDK::KPoint3;

// With param0 0 a target holding deltas keeps its shape over the new NEUTRAL (NEUTRAL + target as
// stored stays what it was); with 1 it keeps its deltas. Either way the NEUTRAL is the sculpt:
// loaded back (code 172) it gives the same work area, and targets without deltas stay empty.
TEST_F(TargetCodes, RebuildRebasesTargets) {
    plane();
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        setDeltas(n->GetTarget(0), {{1, KPoint3(1.0f, 0, 0)}});
        setDeltas(n->GetNeutralTarget(), {{1, KPoint3(0, 0.5f, 0)}});
        sculpt(1, KPoint3(0, 0.25f, 0));
        sculpt(4, KPoint3(0, 0.75f, 0));
        answer(170, mode);
        const KPoint3 sum1 = deltaOf(n->GetTarget(0), 1) + deltaOf(n->GetNeutralTarget(), 1);
        const KPoint3 sum4 = deltaOf(n->GetTarget(0), 4) + deltaOf(n->GetNeutralTarget(), 4);
        if (mode == 0) {
            expectNear(sum1, KPoint3(1.0f, 0.5f, 0));
            expectNear(sum4, KPoint3(0, 0, 0));
        } else {
            expectNear(deltaOf(n->GetTarget(0), 1), KPoint3(1.0f, 0, 0));
            expectNear(deltaOf(n->GetTarget(0), 4), KPoint3(0, 0, 0));
        }
        EXPECT_FALSE(n->GetTarget(1)->HasDeltas());
        sculpt(1, KPoint3(0, 0, 0));
        sculpt(4, KPoint3(0, 0, 0));
        answer(172, 0);
        expectNear(n->GetDeltaMesh()->GetGlobalVert(1), KPoint3(0, 0.25f, 0));
        expectNear(n->GetDeltaMesh()->GetGlobalVert(4), KPoint3(0, 0.75f, 0));
        sculpt(1, KPoint3(0, 0, 0));
        sculpt(4, KPoint3(0, 0, 0));
    }
    EXPECT_TRUE(nodeErrors(s).empty()) << s.lastError();
}

// Code 171 rebuilds only an empty NEUTRAL: a NEUTRAL with deltas stays as stored, an empty one
// becomes the sculpt and loads back as it (code 172).
TEST_F(TargetCodes, EnsureRebuildsOnlyAnEmptyNeutral) {
    plane();
    setDeltas(n->GetNeutralTarget(), {{1, KPoint3(0, 0.5f, 0)}});
    sculpt(4, KPoint3(0, 0.75f, 0));
    answer(171, 1);
    expectNear(deltaOf(n->GetNeutralTarget(), 1), KPoint3(0, 0.5f, 0));
    expectNear(deltaOf(n->GetNeutralTarget(), 4), KPoint3(0, 0, 0));
    n->GetNeutralTarget()->ClearGeometry();
    answer(171, 1);
    sculpt(4, KPoint3(0, 0, 0));
    answer(172, 0);
    expectNear(n->GetDeltaMesh()->GetGlobalVert(4), KPoint3(0, 0.75f, 0));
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
