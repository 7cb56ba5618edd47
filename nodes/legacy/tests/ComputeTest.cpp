// The legacy node's evaluation of its first output: the time moving the track evaluation, the
// evaluation skipped once on request, the plain copy at level 0, neutralising without a neutral,
// and an input without a mesh.
#include "nodes/legacy/tests/LegacyNodeFixture.h"
#include "nodes/sculpt/MorvekNode2.h"

using namespace legacytest;

// A time change evaluates the tracks once. A pending skip leaves them alone for exactly one
// evaluation at the time it was asked at (an operation moved the stamp to have the next one
// evaluate); a time change before that evaluation drops it, and the new frame plays its tracks.
TEST_F(Registered, TrackEvaluationFollowsTimeAndSkipsOnce) {
    MorvekNode& n = deformedPlane("n");
    run("setAttr n.inTime 5");
    evaluate("n");
    EXPECT_EQ(n.changeStamp, MTime(5.0, MTime::uiUnit()));

    n.skipTrackEval = true;
    n.changeStamp += MTime(100.0, n.changeStamp.unit());
    const MTime moved = n.changeStamp;
    run("setAttr n.envelope 1");
    evaluate("n");
    EXPECT_FALSE(n.skipTrackEval);
    EXPECT_EQ(n.changeStamp, moved);

    run("setAttr n.inTime 7");
    evaluate("n");
    EXPECT_EQ(n.changeStamp, MTime(7.0, MTime::uiUnit()));

    n.skipTrackEval = true;
    run("setAttr n.inTime 8");
    evaluate("n");
    EXPECT_FALSE(n.skipTrackEval);
    EXPECT_EQ(n.changeStamp, MTime(8.0, MTime::uiUnit()));
}

// Content that came from a file (a scene's saved state, a node file) was evaluated at no time of
// this scene: the evaluation that sets the node up from it leaves no time evaluated, even the one
// the node stood at before, so that the next evaluation evaluates the tracks there.
TEST_F(Registered, ContentFromAFileHasTheTracksEvaluatedAtAnyTime) {
    MorvekNode& n = deformedPlane("n");
    run("setAttr n.inTime 5");
    evaluate("n");
    ASSERT_EQ(n.changeStamp, MTime(5.0, MTime::uiUnit()));

    // The set-up alone: the track evaluation skipped once shows what it leaves.
    n.ReinitFlagRef() = true;
    n.skipTrackEval = true;
    run("setAttr n.inTime 5");
    evaluate("n");
    EXPECT_NE(n.changeStamp, MTime(5.0, MTime::uiUnit()));

    run("setAttr n.inTime 5");
    evaluate("n");
    EXPECT_EQ(n.changeStamp, MTime(5.0, MTime::uiUnit()));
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

// Elements of outputGeom other than the first answer without an evaluation of their own.
TEST_F(Registered, OtherOutputElementsAnswerWithoutEvaluating) {
    MorvekNode& n = deformedPlane("n");
    n.skipTrackEval = true;
    MPlug second = MPlug(obj("n"), MPxDeformerNode::outputGeom).elementByLogicalIndex(1);
    second.asMObject();
    EXPECT_TRUE(n.skipTrackEval);
    run("setAttr n.inTime 4");
    evaluate("n");
    EXPECT_FALSE(n.skipTrackEval);
}

// With forceRenderTopLevel on and a delta of two levels, a running render switches the output to
// the finest level, which refreshes the mesh object in the same evaluation; after the render the
// output goes back to level 0.
TEST_F(Registered, RenderingPutsOutTheFinestLevel) {
    MorvekNode& n = deformedPlane("n");
    const unsigned int base = points("nPlaneShape").length();
    ASSERT_TRUE(n.SubdivideAll(true));
    run("setAttr n.forceRenderTopLevel 1");
    evaluate("n");
    EXPECT_EQ(n.evalLevel, 0);
    EXPECT_EQ(points("nPlaneShape").length(), base);

    MorvekNode2::s_renderInProgress = true;
    run("setAttr n.inTime 2");
    evaluate("n");
    MorvekNode2::s_renderInProgress = false;
    EXPECT_EQ(n.evalLevel, -1);
    EXPECT_FALSE(n.inputDirty);
    EXPECT_GT(points("nPlaneShape").length(), base);

    run("setAttr n.inTime 3");
    evaluate("n");
    EXPECT_EQ(n.evalLevel, 0);
    EXPECT_EQ(points("nPlaneShape").length(), base);
}
