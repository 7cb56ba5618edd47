// Small members the node code shares: the target count over both lists and the node's flag
// bytes that the evaluation keeps.
#include "nodes/legacy/tests/LegacyNodeFixture.h"

using namespace legacytest;

// The target count is that of the standard and the extra list together.
TEST_F(Registered, TargetCountCoversBothLists) {
    MorvekNode& n = deformedPlane("n");
    const int before = n.GetNumTargets();
    n.TargetsARef().push_back(nullptr);
    n.TargetsARef().push_back(nullptr);
    n.TargetsBRef().push_back(nullptr);
    EXPECT_EQ(n.GetNumTargets(), before + 3);
    EXPECT_EQ(n.GetNumTargetsB(), n.GetExtraTargetCount());
    n.TargetsARef().resize(n.TargetsARef().size() - 2);
    n.TargetsBRef().pop_back();
}

// An output level change is marked, and the re-initialisation flag is the one compute reads.
TEST_F(Registered, EvaluationFlagBytes) {
    MorvekNode& n = deformedPlane("n");
    n.OutputLevelChangedRef() = 0;
    ASSERT_TRUE(n.SubdivideAll(true));
    run("setAttr n.numRenderSubdivLvls 1");
    evaluate("n");
    EXPECT_EQ(n.OutputLevelChangedRef(), 1);
    EXPECT_EQ(n.GetOutputLevel(), 1);
    EXPECT_EQ(n.StateByteRef(), 0);
    n.ReinitFlagRef() = true;
    EXPECT_TRUE(n.reinitPending);
}
