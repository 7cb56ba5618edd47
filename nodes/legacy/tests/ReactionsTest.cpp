// The legacy node's reactions to its dirtied plugs and its command entry: flags the next
// evaluation consumes, the evaluation time moved forward, the clone anchors dropped, and codes
// that run nothing.
#include <reze/MPlug.h>
#include "core/engine/KNode.h"
#include "nodes/legacy/tests/LegacyNodeFixture.h"

using namespace legacytest;

namespace {

double stamp(const MorvekNode& n) { return n.changeStamp.value(); }

}  // namespace

// An input change after the set-up marks the node for a refresh, which the next evaluation
// consumes; before the first evaluation it changes nothing.
TEST_F(Registered, InputChangeMarksTheRefresh) {
    run("polyPlane -n early; createNode Morvek -n fresh; connectAttr earlyShape.outMesh fresh.input[0].inputGeometry");
    EXPECT_FALSE(node("fresh").inputDirty);

    MorvekNode& n = deformedPlane("n");
    EXPECT_FALSE(n.inputDirty);
    MPlug vt = MFnDependencyNode(obj("tweak1")).findPlug("vlist").elementByLogicalIndex(0).child(0).elementByLogicalIndex(1);
    ASSERT_TRUE(vt.child(1).setValue(0.5f));
    EXPECT_TRUE(n.inputDirty);
    EXPECT_TRUE(n.DisplayChangedRef());
    evaluate("n");
    EXPECT_FALSE(n.inputDirty);
}

// Level settings refresh the input and move the evaluation time by one unit; a mix-track value
// moves it by a hundred; poses without deltas leave the pose settings without effect.
TEST_F(Registered, SettingsMoveTheEvaluationTime) {
    MorvekNode& n = deformedPlane("n");
    double before = stamp(n);
    run("setAttr n.numRenderSubdivLvls 0");
    EXPECT_TRUE(n.inputDirty);
    EXPECT_DOUBLE_EQ(stamp(n), before + 1.0);
    evaluate("n");

    before = stamp(n);
    run("setAttr n.mixTracks[2] 0.5");
    EXPECT_DOUBLE_EQ(stamp(n), before + 100.0);

    before = stamp(n);
    run("setAttr n.rbfExponent 3");
    EXPECT_DOUBLE_EQ(stamp(n), before);
    EXPECT_FALSE(n.inputDirty);
}

// Painting vertex colours switches the host's colour display of the deformed mesh off (the node
// draws the colours itself); painting them no more switches it on again.
TEST_F(Registered, VertexColourPaintingHidesTheHostColours) {
    deformedPlane("n");
    run("setAttr nPlaneShape.displayColors 1");
    run("setAttr n.affectVertColor 1");
    EXPECT_EQ(run("getAttr nPlaneShape.displayColors"), "0");
    run("setAttr n.affectVertColor 0");
    EXPECT_EQ(run("getAttr nPlaneShape.displayColors"), "1");
}

// A new brush mode drops a pending clone anchor; the dynamic-mask switches mark the display.
TEST_F(Registered, ModeAndMaskReactions) {
    MorvekNode& n = deformedPlane("n");
    DorvantaSDK::anchorRequested = DorvantaSDK::firstAnchorSet = DorvantaSDK::secondAnchorSet = true;
    run("setAttr n.sculptMode 3");
    EXPECT_FALSE(DorvantaSDK::anchorRequested || DorvantaSDK::firstAnchorSet || DorvantaSDK::secondAnchorSet);
    n.SetDisplayChanged(false);
    run("setAttr n.dynMaskActive 1");
    EXPECT_TRUE(n.DisplayChangedRef());
}

// Codes above the highest, negative codes and codes without an operation run nothing: the write
// succeeds and the node is unchanged.
TEST_F(Registered, CodesWithoutAnOperationRunNothing) {
    MorvekNode& n = deformedPlane("n");
    for (int code : {229, -1, 96, 157}) {
        run("setAttr n.commnad " + std::to_string(code) + "; setAttr n.execute 1; setAttr n.execute0 2");
        EXPECT_TRUE(n.initDone) << code;
        EXPECT_FALSE(n.inputDirty) << code;
    }
    EXPECT_TRUE(nodeErrors(s).empty()) << s.lastError();
}
