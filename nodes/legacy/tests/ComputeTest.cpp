// The legacy node's evaluation of its first output: the time moving the track evaluation, the
// evaluation skipped once on request, the plain copy at level 0, neutralising without a neutral,
// and an input without a mesh.
#include "nodes/legacy/tests/LegacyNodeFixture.h"

using namespace legacytest;

// A time change evaluates the tracks once; a pending skip leaves them alone for exactly one
// evaluation, and the next time change evaluates them again.
TEST_F(Registered, TrackEvaluationFollowsTimeAndSkipsOnce) {
    MorvekNode& n = deformedPlane("n");
    run("setAttr n.inTime 5");
    evaluate("n");
    EXPECT_EQ(n.changeStamp, MTime(5.0, MTime::uiUnit()));

    n.skipTrackEval = true;
    run("setAttr n.inTime 7");
    evaluate("n");
    EXPECT_FALSE(n.skipTrackEval);
    EXPECT_EQ(n.changeStamp, MTime(5.0, MTime::uiUnit()));

    run("setAttr n.inTime 8");
    evaluate("n");
    EXPECT_EQ(n.changeStamp, MTime(8.0, MTime::uiUnit()));
}

// At level 0 without colours the output is the input, with neutralize on too while the node has
// no neutral to put out instead.
TEST_F(Registered, LevelZeroCopiesTheInputAndNeutralizeNeedsANeutral) {
    run("polyPlane -n p -sx 2 -sy 2");
    const MPointArray before = points("pShape");
    run("deformer -type Morvek -n n p");
    evaluate("n");
    MPointArray after = points("pShape");
    ASSERT_EQ(after.length(), before.length());
    for (unsigned int i = 0; i < after.length(); ++i) EXPECT_TRUE(after[i].isEquivalent(before[i])) << i;
    run("setAttr n.neutralize 1");
    after = points("pShape");
    for (unsigned int i = 0; i < after.length(); ++i) EXPECT_TRUE(after[i].isEquivalent(before[i])) << i;
    EXPECT_TRUE(nodeErrors(s).empty()) << s.lastError();
}

// A node that still needs its set-up while its input carries no mesh answers without binding.
TEST_F(Registered, NoInputMeshLeavesTheNodeUnbound) {
    run("createNode Morvek -n n");
    evaluate("n");
    EXPECT_FALSE(node("n").initDone);
    EXPECT_EQ(node("n").GetMeshObject(), nullptr);
}
