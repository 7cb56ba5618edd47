// The node's flag bytes that the evaluation keeps.
#include "nodes/legacy/tests/LegacyNodeFixture.h"

using namespace legacytest;

// An output level change is marked, and the re-initialisation flag is the one compute reads.
TEST_F(Registered, EvaluationFlagBytes) {
    MorvekNode& n = deformedPlane("n");
    n.OutputLevelChangedRef() = 0;
    ASSERT_TRUE(n.SubdivideAll(true));
    run("setAttr n.numRenderSubdivLvls 1");
    evaluate("n");
    EXPECT_EQ(n.OutputLevelChangedRef(), 1);
    EXPECT_EQ(n.evalLevel, 1);
    EXPECT_EQ(n.StateByteRef(), 0);
    n.ReinitFlagRef() = true;
    EXPECT_TRUE(n.reinitPending);
}
