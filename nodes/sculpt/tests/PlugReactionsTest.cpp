// The node's reactions to its plugs: stroke samples from "brush" (and the samples it refuses), the
// input time during a session, display settings, spaces, mix tracks, stencil editing, downstream
// colour display, and a write nested inside another node's operation.
#include <cmath>
#include <limits>
#include <reze/MAnimControl.h>
#include <reze/MFnMatrixData.h>
#include <reze/MFnPluginData.h>
#include "core/engine/tests/LogCapture.h"
#include "display/reze/tests/TestStencilObj.h"
#include "nodes/sculpt/tests/PlaneNodeFixture.h"
#include "reze/util/MorvekBlindData.h"

using namespace sculpttest;
using namespace MorvekAttr;
using DorvantaSDK::KPoint2;
using DorvantaSDK::KPoint3;
using reze::testing::Line;

namespace {

struct Reactions : PlaneNode {
    void setMatrix(Id a, const MMatrix& m) {
        MFnMatrixData data;
        ASSERT_TRUE(n->plug(a).setValue(data.create(m)));
    }
    void setNormal(double x, double y, double z) {
        MPlug p = n->plug(aBrushNorm);
        p.child(0).setValue(x), p.child(1).setValue(y), p.child(2).setValue(z);
    }
    void openStroke() {
        send(MorvekCode::eStartSculpt);
        run("setAttr n.sculptMode 9; setAttr n.paintPressMult[9] 1");
        ASSERT_TRUE(beginStroke(MPoint(0, 0, 0), 1.5f));
    }
    int melCount(const std::string& text) {
        int k = 0;
        for (const std::string& l : s.lines(Line::kMel))
            if (l.find(text) != std::string::npos) ++k;
        return k;
    }
};

MMatrix translation(double x, double y, double z) {
    MMatrix m;
    m[3][0] = x, m[3][1] = y, m[3][2] = z;
    return m;
}

MMatrix scale(double k) {
    MMatrix m;
    m[0][0] = m[1][1] = m[2][2] = k;
    return m;
}

}  // namespace

// A sample reaches the engine as P * worldToObj * brushadj, with the screen point and the normal
// read from their plugs.
TEST_F(Reactions, BrushSampleReachesTheEngineInObjectSpace) {
    openStroke();
    setMatrix(aWorldToObj, translation(1, 0, 0));
    setMatrix(aBrushadj, scale(0.5));
    setNormal(0, 0, 1);
    run("setAttr n.screenx 12; setAttr n.screeny 34");
    ASSERT_TRUE(sample(MPoint(1, 0.5, -2)));
    // (1 + 1, 0.5, -2) halved.
    EXPECT_EQ(n->GetStrokePoint(2), KPoint3(1, 0.25f, -1));
    EXPECT_EQ(n->GetNormalHistory(0), KPoint3(0, 0, 1));
    EXPECT_EQ(n->GetScreenPoint(2), KPoint2(12, 34));
    endStroke();
    send(MorvekCode::eFinishSculpt);
}

// Samples that cannot be sculpted change nothing: any sample outside a session, a sample that is
// not a finite point (a normal that is not one never reaches the node), a sample of a stroke of
// radius 0, and a stroke with stencil editing on (the
// stencil warps instead, and outputGeom is not asked for).
TEST_F(Reactions, SamplesThatChangeNothing) {
    const std::vector<KPoint3> flat = delta();
    run("setAttr n.sculptMode 9; setAttr n.paintPressMult[9] 1");
    ASSERT_TRUE(sample(MPoint(0, 0, 0)));
    ASSERT_TRUE(sample(MPoint(0.5, 0, 0)));
    EXPECT_EQ(delta(), flat);

    openStroke();
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    s.clearJournal();
    for (const MPoint& p : {MPoint(nan, 0, 0), MPoint(0, inf, 0), MPoint(0.2, 0, -inf)}) sample(p);
    EXPECT_EQ(delta(), flat);
    EXPECT_EQ(s.lines(Line::kError).size(), 3u);
    // The normal's plugs are floats: the host refuses one that is not finite.
    EXPECT_FALSE(n->plug(aBrushNorm).child(0).setValue(nan));
    endStroke();

    ASSERT_TRUE(beginStroke(MPoint(0, 0, 0), 0.0f));
    for (int i = 1; i <= 5; ++i) sample(MPoint(0.2 * i, 0, 0));
    endStroke();
    EXPECT_EQ(delta(), flat);

    TestStencilObj stencil(n);
    stencil.SetEyePoint(KPoint3(0, 10, 0));
    n->SetStencilProjection(&stencil);
    run("setAttr n.porjEditMush 1; setAttr n.sculptMode 0");
    ASSERT_TRUE(beginStroke(MPoint(0, 0, 0), 1.5f));
    stencil.WarpBegin(KPoint3(0, 0, 0), KPoint3(2, 0, 0), KPoint3(0, 0, 2));
    for (int i = 1; i <= 5; ++i) sample(MPoint(0.4 * i, 0, 0));
    stencil.WarpEnd();
    endStroke();
    EXPECT_EQ(delta(), flat);
    EXPECT_NE(stencil.GridA(), DorvantaSDK::KDisplayStencilObj::IdentityGrid());
    n->SetStencilProjection(nullptr);
    send(MorvekCode::eFinishSculpt);
}

// A session remembers the time it started at: the time input set to that same time leaves the
// session alone, another time ends it.
TEST_F(Reactions, TheSessionKeepsItsStartTime) {
    run("currentTime 5");
    send(MorvekCode::eStartSculpt);
    ASSERT_TRUE(n->IsSculpting());
    EXPECT_EQ(n->SculptStartTimeRef(), MAnimControl::currentTime());
    EXPECT_EQ(n->InputChangedRef(), 0);
    s.clearJournal();
    n->plug(aInTime).setValue(MAnimControl::currentTime());
    EXPECT_EQ(melCount("setToolTo selectSuperContext"), 0);
    n->plug(aInTime).setValue(MAnimControl::currentTime() + MTime(1.0, MAnimControl::currentTime().unit()));
    EXPECT_EQ(melCount("setToolTo selectSuperContext"), 2);
}

// A time change in a session with the mouse up ends the sculpt tool (two "setToolTo
// selectSuperContext") and keeps the sculpt mode; with the mouse down it starts the scrub.
// Outside a session a drag of the time slider only marks the scrub.
TEST_F(Reactions, TimeChangesDuringASession) {
    run("setAttr n.sculptMode 4");
    send(MorvekCode::eStartSculpt);
    n->sculptStartTime = MTime(1.0);
    s.clearJournal();
    run("setAttr n.inTime 3");
    EXPECT_EQ(melCount("setToolTo selectSuperContext"), 2);
    EXPECT_EQ(n->m_savedSculptMode, 4);
    EXPECT_FALSE(n->m_scrubbing);

    s.clearJournal();
    n->m_mouseDown = true;
    run("setAttr n.inTime 4");
    EXPECT_EQ(melCount("setToolTo selectSuperContext"), 0);
    EXPECT_TRUE(n->m_scrubbing);
    EXPECT_EQ(n->evalLevel, MorvekNode2::kScrubLevel);
    EXPECT_TRUE(n->displayCachesStale);
    send(MorvekCode::eFinishSculpt);

    n->m_scrubbing = 0;
    n->changeStamp = MTime(5.0);
    run("setAttr n.inTime 5");
    EXPECT_FALSE(n->m_timeScrubbed);
    run("setAttr n.inTime 6");
    EXPECT_TRUE(n->m_timeScrubbed);
    n->m_mouseDown = false;
}

// Display settings mark the display when their value changes and renew the saved state at every
// write; "pouc" also moves the stored time to the current time plus 1000.9 and asks for the input
// again.
TEST_F(Reactions, DisplaySettingsRenewTheSavedState) {
    n->surfaceChanged = false;
    run("setAttr n.displayMode 2");
    EXPECT_TRUE(n->surfaceChanged);
    // Written again with the same value, a setting leaves the drawn cells as they are; another
    // value marks them again.
    n->surfaceChanged = false;
    run("setAttr n.displayMode 2");
    EXPECT_FALSE(n->surfaceChanged);
    run("setAttr n.displayMode 1");
    EXPECT_TRUE(n->surfaceChanged);
    run("setAttr n.displayMode 2");
    MObject value;
    n->plug(aBlindData).getValue(value);
    MFnPluginData data(value);
    auto* blind = dynamic_cast<MorvekBlindData*>(data.data());
    ASSERT_NE(blind, nullptr);
    EXPECT_EQ(blind->GetSculptOwner(), n);

    n->m_rebuildInput = false;
    run("currentTime 7");
    run("setAttr n.poseUseCache 1");
    EXPECT_TRUE(n->m_rebuildInput);
    EXPECT_NEAR(n->changeStamp.as(MTime::uiUnit()), 7 + 1000.9000244140625, 1e-9);
}

// "psdSpace" with no pose holding deltas converts nothing but still forces the next evaluation;
// "csSpace" with no flexor holding deltas does nothing at all; a mix-track element moves the
// stored time back by 100.
TEST_F(Reactions, SpacesAndMixTracksForceTheNextEvaluation) {
    n->changeStamp = MTime(10.0);
    n->m_rebuildInput = false;
    run("setAttr n.psdSpace 1");
    EXPECT_TRUE(n->m_rebuildInput);
    EXPECT_EQ(n->changeStamp, MTime(11.0));
    EXPECT_TRUE(dirty(aDisplayCbk));

    n->m_rebuildInput = false;
    run("setAttr n.csSpace 1");
    EXPECT_FALSE(n->m_rebuildInput);
    EXPECT_EQ(n->changeStamp, MTime(11.0));

    run("setAttr n.mixTracks[3] 0.5");
    EXPECT_EQ(n->changeStamp, MTime(-89.0));
}

// Painting vertex colours switches the colour display of every mesh downstream off, and back on.
TEST_F(Reactions, VertexColourPaintingSwitchesDownstreamDisplay) {
    run("polyPlane -n out; connectAttr -f n.outputGeom outShape.inMesh; setAttr outShape.displayColors 1");
    run("setAttr n.affectVertColor 1");
    EXPECT_EQ(run("getAttr outShape.displayColors"), "0");
    run("setAttr n.affectVertColor 0");
    EXPECT_EQ(run("getAttr outShape.displayColors"), "1");
}

// "porjEditMush" switched on enters warp mode, keeps the sculpt mode and puts the tool in mode 0;
// switched off it bakes the warp and gives the tool the kept mode back, unless the tool is itself
// switching editing off. Without a stencil nothing runs.
TEST_F(Reactions, StencilEditingWarpsAndBakes) {
    s.clearJournal();
    run("setAttr n.porjEditMush 1");
    EXPECT_EQ(melCount("MorvekToolContext"), 0);
    run("setAttr n.porjEditMush 0");

    TestStencilObj stencil(n);
    n->SetStencilProjection(&stencil);
    run("setAttr n.sculptMode 6");
    run("setAttr n.porjEditMush 1");
    EXPECT_TRUE(stencil.IsWarpMode());
    EXPECT_EQ(stencil.GetSavedSculptMode(), 6);
    EXPECT_EQ(melCount("MorvekToolContext -e -brushMode 0 `currentCtx`"), 1);
    EXPECT_EQ(melCount("MorvekToolsParamEnables(0)"), 1);
    run("setAttr n.sculptMode 0");
    run("setAttr n.porjEditMush 0");
    EXPECT_FALSE(stencil.IsWarpMode());
    EXPECT_EQ(melCount("MorvekToolContext -e -brushMode 6 `currentCtx`"), 1);
    EXPECT_EQ(melCount("MorvekToolsParamEnables(6)"), 1);
    EXPECT_EQ(stencil.GetSavedSculptMode(), 6);

    // The tool switching editing off itself: the warp is baked, the tool's mode left alone.
    run("setAttr n.porjEditMush 1");
    MorvekNode2::s_restoreBrushMode = false;
    run("setAttr n.porjEditMush 0");
    MorvekNode2::s_restoreBrushMode = true;
    EXPECT_FALSE(stencil.IsWarpMode());
    EXPECT_EQ(melCount("MorvekToolContext -e -brushMode 6 `currentCtx`"), 1);

    stencil.Invalidate();
    stencil.SetEyePoint(KPoint3(0, 10, 0));
    KPoint2 xy;
    ASSERT_TRUE(stencil.Project(KPoint3(0, 0, 0), xy));
    EXPECT_TRUE(stencil.IsFrameCached());
    run("setAttr n.projectiveRot 10");
    EXPECT_FALSE(stencil.IsFrameCached());
    n->SetStencilProjection(nullptr);
}

// A write nested inside an operation finishes before the operation goes on: node "m" runs its code
// (here the mark) inside the ray cast of "n", between n's answer in param0 and its hit point.
TEST_F(Reactions, NestedWriteFinishesBeforeTheLeaderContinues) {
    MorvekNode2& m = node("m");
    run("connectAttr n.param0 m.execute0; setAttr m.commnad 2");
    send(MorvekCode::eStartSculpt);
    n->plug(aRayPosY).setValue(5.0), n->plug(aRayDirY).setValue(-1.0);

    DorvantaSDK::testing::LogCapture capture("nested_");
    send(MorvekCode::eHitTest);
    const std::string text = capture.Text();
    EXPECT_TRUE(m.IsMarked());
    EXPECT_TRUE(DorvantaSDK::testing::InOrder(text, {"p0", "ex0", "rpx"})) << text;
    send(MorvekCode::eFinishSculpt);
}

// A new input mesh outside a session drops the display caches and octrees and asks the next
// evaluation to read the input again; before the first evaluation it changes nothing.
TEST_F(Reactions, ANewInputMeshAsksForARebuild) {
    send(MorvekCode::eStartSculpt);
    send(MorvekCode::eFinishSculpt);
    ASSERT_FALSE(n->DisplayCachesRef().empty());
    MObject mesh;
    MFnDependencyNode(obj("planeShape")).findPlug("outMesh").getValue(mesh);

    n->m_initialized = false;
    n->m_rebuildInput = false;
    ASSERT_TRUE(n->plug(aInputGeom).setValue(mesh));
    EXPECT_FALSE(n->m_rebuildInput);
    EXPECT_FALSE(n->DisplayCachesRef().empty());

    n->m_initialized = true;
    n->surfaceChanged = n->displayCachesStale = false;
    ASSERT_TRUE(n->plug(aInputGeom).setValue(mesh));
    EXPECT_TRUE(n->m_rebuildInput && n->surfaceChanged && n->displayCachesStale);
    EXPECT_TRUE(n->DisplayCachesRef().empty());
    EXPECT_TRUE(n->OctTreesRef().empty());
    EXPECT_TRUE(n->GetMorphDelta()->NeedsRefresh());
    EXPECT_TRUE(dirty(aOutputGeom));
}
