// Tweak offsets upstream of the node moved into the sculpt and zeroed, and the anim curves that
// mirror the track and group key lists: no active track, and group indices outside the table.
#include <cmath>
#include <reze/MFnAnimCurve.h>
#include "core/morph/KGroupControl.h"
#include "core/morph/KGroupKey.h"
#include "nodes/sculpt/MorvekNode2CodeSteps.h"
#include "nodes/sculpt/tests/BoundNodeFixture.h"
#include "nodes/sculpt/tests/PlaneNodeFixture.h"

using namespace sculpttest;
using reze::testing::Line;
using DorvantaSDK::KPoint3;

namespace {

// The plane reaches the node through a tweak node "tw".
struct Tweaked : PlaneNode {
    void SetUp() override {
        PlaneNode::SetUp();
        run("createNode tweak -n tw");
        run("connectAttr planeShape.outMesh tw.input[0].inputGeometry");
        run("connectAttr tw.outputGeometry[0] n.inputGeom");
    }
    KPoint3 offset(int k) {
        const std::string v = "tw.vlist[0].vertex[" + std::to_string(k) + "]";
        return KPoint3(std::stof(run("getAttr " + v + ".xVertex")), std::stof(run("getAttr " + v + ".yVertex")),
                       std::stof(run("getAttr " + v + ".zVertex")));
    }
    static float length(const KPoint3& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }
};

}  // namespace

// A non-zero offset below the base vertex count is moved into the delta and zeroed; one past the
// base is neither moved nor zeroed; a second bake finds nothing more to move.
TEST_F(Tweaked, OffsetsAreMovedIntoTheDeltaAndZeroed) {
    run("setAttr tw.vlist[0].vertex[60] 0 0.5 0");
    run("setAttr tw.vlist[0].vertex[500] 1 1 1");
    EXPECT_TRUE(n->HasUpstreamTweaks());
    EXPECT_TRUE(n->BakeUpstreamTweaks());

    const KPoint3 moved = offset(60), beyond = offset(500);
    EXPECT_EQ(moved.x, 0.0f);
    EXPECT_EQ(moved.y, 0.0f);
    EXPECT_EQ(moved.z, 0.0f);
    EXPECT_EQ(beyond.y, 1.0f);
    const std::vector<KPoint3> d = delta();
    ASSERT_EQ(d.size(), 121u);
    EXPECT_NEAR(length(d[60]), 0.5f, 1e-4f);
    for (size_t i = 0; i < d.size(); ++i)
        if (i != 60) {
            EXPECT_NEAR(length(d[i]), 0.0f, 1e-5f) << i;
        }

    // The byte stays set; nothing moves again.
    EXPECT_TRUE(n->BakeUpstreamTweaks());
    EXPECT_NEAR(length(delta()[60]), 0.5f, 1e-4f);
}

// On a subdivided node whose output level is below the top, the bake brings the animated layers
// to the top first; with no animation there are none, and the sculpt in the work area stays
// beside the baked offset.
TEST_F(Tweaked, TheBakeKeepsTheSculptOfANodeWithoutAnimation) {
    ASSERT_TRUE(n->SubdivideAll(false));
    const KPoint3 sculpt(0.0f, 0.0f, 0.25f);
    n->GetDeltaMesh()->SetGlobalVert(7, sculpt);
    run("setAttr tw.vlist[0].vertex[60] 0 0.5 0");
    EXPECT_TRUE(n->BakeUpstreamTweaks());
    EXPECT_NEAR(n->GetDeltaMesh()->GetGlobalVert(7).z, 0.25f, 1e-6f);
    EXPECT_GT(length(n->GetDeltaMesh()->GetGlobalVert(60)), 0.1f);
}

TEST_F(Tweaked, ZeroOffsetsLeaveEverythingAlone) {
    run("setAttr tw.vlist[0].vertex[3] 0 0 0");
    EXPECT_FALSE(n->HasUpstreamTweaks());
    EXPECT_FALSE(n->BakeUpstreamTweaks());
    for (const KPoint3& p : delta()) EXPECT_EQ(length(p), 0.0f);
}

namespace {
struct CurveKeys : BoundNode {};
}  // namespace

TEST_F(CurveKeys, NoActiveTrackAnswersMinusOneAndMakesNoCurve) {
    ASSERT_EQ(n->getControlCollection()->GetActive(), -1);
    EXPECT_EQ(morvekcodes::rewriteTrackCurves(*n), -1);
    EXPECT_EQ(n->plug(MorvekAttr::aSubTracks).numConnectedElements(), 0u);
}

// Only groups in use have a controller: any other index is refused before any plug or MEL.
TEST_F(CurveKeys, GroupIndicesOutsideTheTableAreRefused) {
    const int groups = n->GetMorphGroupCount();
    for (int k : {-1, groups, 40, 1000}) {
        s.clearJournal();
        morvekcodes::rekeyGroupTrack(*n, k);
        EXPECT_TRUE(s.saw(Line::kError, "MorvekNode2: no group conroller with such index")) << k;
        EXPECT_FALSE(s.saw(Line::kMel, "MorvekGroups")) << k;
    }
}

// A group key at 1.5 s with pad point (0.25, -0.5) becomes a curve key at 1.5 s holding both
// floats' bits.
TEST_F(CurveKeys, GroupKeysCarryThePackedPadPoint) {
    code(49);   // a new group, with its control and curve
    const int k = n->GetMorphGroupCount() - 1;
    n->GetGroupControl(k)->InsertKey(new DorvantaSDK::KGroupKey(6000, 0.25f, -0.5f, 1));
    morvekcodes::rekeyGroupTrack(*n, k);
    MFnAnimCurve curve(n->plug(MorvekAttr::aGroupTracks).elementByLogicalIndex(static_cast<unsigned int>(k)));
    ASSERT_EQ(curve.numKeys(), 1u);
    EXPECT_DOUBLE_EQ(curve.time(0).as(MTime::kSeconds), 1.5);
    EXPECT_EQ(curve.value(0), morvekcodes::packPadPoint(0.25f, -0.5f));
    n->GetGroupControl(k)->Clear();   // a control deletes its keys only when cleared
}

// A user's scene: the first evaluation of a node under a tweaked mesh bakes the tweak once.
TEST_F(Registered, TheFirstEvaluationBakesTheTweaks) {
    run("polyPlane -n p -sx 2 -sy 2; createNode tweak -n tw");
    run("connectAttr pShape.outMesh tw.input[0].inputGeometry; setAttr tw.vlist[0].vertex[4] 0 0.5 0");
    MorvekNode2& n = node("n");
    run("connectAttr tw.outputGeometry[0] n.inputGeom; createNode mesh -n outShape");
    run("connectAttr n.outputGeom outShape.inMesh; getAttr outShape.vt[4]");
    EXPECT_EQ(run("getAttr tw.vlist[0].vertex[4].yVertex"), "0");
    ASSERT_TRUE(n.GetDeltaMesh());
    const KPoint3 d = n.GetDeltaMesh()->GetGlobalVert(4);
    EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 0.5f, 1e-4f);
}

// As a user runs it with the module loaded: a tweak spliced in above a subdivided node on a sphere
// is baked by code 132 (the tweak reads 0, the node's base offset takes it: the smoothed level
// moves the vertex by 4/9 of the tweak, straight up as the tweak is); code 134, which the neutral
// and target commands send right after, must leave that offset, as the tweak is gone.
TEST_F(LoadedNode, ReevaluationAfterABakeKeepsTheBakedTweak) {
    run("polySphere -n ball -r 1 -sx 8 -sy 6; createNode mesh -n outShape");
    run("connectAttr ballShape.outMesh n.inputGeom; connectAttr n.outputGeom outShape.inMesh; getAttr outShape.vt[0]");
    run("createNode tweak -n tw; connectAttr ballShape.outMesh tw.input[0].inputGeometry");
    run("connectAttr -f tw.outputGeometry[0] n.inputGeom");
    run("global proc MorvekUpdateSubdivLevelsList() {} global proc updateAE(string $n) {}");
    run("select -r n; MorvekSubdivs -newsubdiv");
    run("setAttr tw.vlist[0].vertex[20] 0 0.5 0");
    auto offset20 = [&](int c) {
        run("setAttr n.commnad " + std::to_string(c) + "; setAttr n.execute 1; setAttr n.commnad 105; "
            "setAttr n.execute 1");
        std::vector<std::string> p;
        EXPECT_TRUE(s.melArray("getAttr n.param2", p)) << s.lastError();
        return p.size() > 4 * 20 + 2 ? KPoint3(std::stof(p[80]), std::stof(p[81]), std::stof(p[82])) : KPoint3();
    };
    const KPoint3 baked = offset20(132);
    EXPECT_EQ(run("getAttr tw.vlist[0].vertex[20].yVertex"), "0");
    EXPECT_NEAR(baked.x, 0.0f, 1e-3f);
    EXPECT_NEAR(baked.y, 0.222f, 1e-3f);
    EXPECT_NEAR(baked.z, 0.0f, 1e-3f);
    const KPoint3 after = offset20(134);
    EXPECT_NEAR(after.x, baked.x, 1e-5f);
    EXPECT_NEAR(after.y, baked.y, 1e-5f);
    EXPECT_NEAR(after.z, baked.z, 1e-5f);
}
