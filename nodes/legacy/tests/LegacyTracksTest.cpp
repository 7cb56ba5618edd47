// The legacy node's track codes: tracks named by type and position, each mirrored by a
// "subTracks" element and its curve; deleting a track shifts the later curves down; the active
// track or one of the four switches; enabling; and the collection and index errors.
#include "core/morph/KControlCollection.h"
#include "core/morph/KMorphControl2.h"
#include "core/morph/KMorphKey.h"
#include "nodes/legacy/tests/TracksGroupsFixture.h"

using reze::testing::Line;
using namespace legacytest;
using namespace MorvekLegacyAttr;

namespace {

struct Tracks : CubeNode {
    DorvantaSDK::KControlCollection& tracks() { return *n->getControlCollection(); }
    void addTrack(int type) { code(36, type); }
    std::string switches() {
        return run("getAttr n.rezeActive") + run("getAttr n.posesActive") + run("getAttr n.groupsActive") +
               run("getAttr n.mixActive");
    }
};

}  // namespace

// Without a collection every track code reports it; the count answers -1.
TEST_F(Tracks, EveryTrackCodeNeedsTheCollection) {
    delete n->getControlCollection();
    *n->ControlsRef() = nullptr;
    for (int c = 32; c <= 41; ++c) {
        SCOPED_TRACE(c);
        s.clearJournal();
        const std::string answer = code(c, 0);
        EXPECT_TRUE(s.saw(Line::kError, "MorvekNode: null animation controller collection.")) << c;
        if (c == 32) {
            EXPECT_EQ(answer, "-1");
        }
    }
}

// A corrective-sculpt track added after one track is named by its position, "Corrective Sculpt
// 02", gets its own cyan curve and leaves the active track alone.
TEST_F(Tracks, AddedTracksAreNamedAndMirrored) {
    ASSERT_EQ(code(32), "0");
    addTrack(1);
    addTrack(2);
    EXPECT_EQ(code(32), "2");
    code(33, 1);
    EXPECT_EQ(run("getAttr n.param2"), "Corrective Sculpt 02");
    EXPECT_EQ(code(34, 1), "2");
    EXPECT_EQ(tracks().GetActive(), -1);
    const std::string curve = curveOf(aSubTracks, 1);
    ASSERT_FALSE(curve.empty());
    EXPECT_NE(curve, curveOf(aSubTracks, 0));
    EXPECT_EQ(run("getAttr " + curve + ".useCurveColor"), "1");
    EXPECT_EQ(run("getAttr " + curve + ".curveColorG"), "1");
    EXPECT_EQ(run("getAttr " + curve + ".curveColorB"), "1");

    run("setAttr -type \"string\" n.param2 \"jaw\"");
    code(35, 0);
    EXPECT_STREQ(tracks().GetControl(0)->GetName(), "jaw");
    for (int bad : {-1, 2}) {
        s.clearJournal();
        code(35, bad);
        EXPECT_TRUE(s.saw(Line::kError, "MorvekNode: there is no track with such index.")) << bad;
    }
}

// Deleting the middle one of three tracks leaves the first and the third, whose curve now drives
// element 1.
TEST_F(Tracks, DeletingATrackShiftsTheLaterCurvesDown) {
    for (int type : {1, 2, 3}) addTrack(type);
    const std::string first = curveOf(aSubTracks, 0), third = curveOf(aSubTracks, 2);
    code(37, 1);
    EXPECT_EQ(code(32), "2");
    EXPECT_EQ(tracks().GetType(1), 3);
    EXPECT_EQ(curveOf(aSubTracks, 0), first);
    EXPECT_EQ(curveOf(aSubTracks, 1), third);
}

// A track whose element has no curve still leaves the collection; the code then stops with the
// connection error, and the plug write that ran it fails.
TEST_F(Tracks, DeletingATrackWithoutItsCurveStopsAfterTheRemoval) {
    addTrack(1);
    run("delete " + curveOf(aSubTracks, 0));
    s.clearJournal();
    run("setAttr n.param0 0; setAttr n.commnad 37");
    EXPECT_EQ(run("catch(`setAttr n.execute0 1`)"), "1");
    EXPECT_TRUE(s.saw(Line::kError, "MorvekTracksCmd: can not get connected plug\n"));
    // The failure is the code's alone: the next code's write succeeds.
    run("setAttr n.commnad 32");
    EXPECT_EQ(run("catch(`setAttr n.execute0 1`)"), "0");
    EXPECT_EQ(run("getAttr n.param0"), "0");
}

// With the curve of an earlier track deleted by the user, its element is gone: deleting a later
// track detaches that track's own curve, never the next one's, and the curves after it follow their
// tracks down. Deleting the track without a curve still moves the later curves down with their
// tracks before the code stops with the connection error.
TEST_F(Tracks, DeletingATrackAfterAMissingCurveMovesEachCurveWithItsTrack) {
    for (int type : {1, 2, 3, 1}) addTrack(type);
    const std::string third = curveOf(aSubTracks, 2), fourth = curveOf(aSubTracks, 3);
    run("delete " + curveOf(aSubTracks, 0));
    code(37, 1);
    EXPECT_EQ(code(32), "3");
    EXPECT_EQ(curveOf(aSubTracks, 0), "");
    EXPECT_EQ(curveOf(aSubTracks, 1), third);
    EXPECT_EQ(curveOf(aSubTracks, 2), fourth);
    EXPECT_EQ(curveOf(aSubTracks, 3), "");

    s.clearJournal();
    run("setAttr n.param0 0; setAttr n.commnad 37");
    EXPECT_EQ(run("catch(`setAttr n.execute0 1`)"), "1");
    EXPECT_TRUE(s.saw(Line::kError, "MorvekTracksCmd: can not get connected plug\n"));
    EXPECT_EQ(code(32), "2");
    EXPECT_EQ(curveOf(aSubTracks, 0), third);
    EXPECT_EQ(curveOf(aSubTracks, 1), fourth);
    EXPECT_EQ(curveOf(aSubTracks, 2), "");
}

// Each special value turns its own switch on and activates no track; code 39 reports it. A
// track that is active wins over a switch that is on.
TEST_F(Tracks, SwitchesAndTheActiveTrack) {
    addTrack(1);
    const struct {
        int value;
        const char* switches;  // rezeActive, posesActive, groupsActive, mixActive
    } rows[] = {{888, "1000"}, {999, "0100"}, {1000, "0010"}, {1001, "0001"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        code(38, row.value);
        EXPECT_EQ(switches(), row.switches);
        EXPECT_EQ(tracks().GetActive(), -1);
        EXPECT_EQ(code(39), std::to_string(row.value));
    }
    code(38, 0);
    EXPECT_EQ(switches(), "0000");
    run("setAttr n.posesActive 1");
    EXPECT_EQ(code(39), "0");

    // A bad index is refused before anything changes: the switch set stays on.
    s.clearJournal();
    code(38, 5);
    EXPECT_TRUE(s.saw(Line::kError, "MorvekNode: there is no track with such index."));
    EXPECT_EQ(switches(), "0100");
}

// Activating a track (or a switch) writes every track's keys onto its own curve: each track plays,
// active or not.
TEST_F(Tracks, EveryTracksCurveHoldsItsKeys) {
    addTrack(1);
    addTrack(1);
    tracks().GetControl(0)->InsertKey(new DorvantaSDK::KMorphKey(4000, 3));
    tracks().GetControl(1)->InsertKey(new DorvantaSDK::KMorphKey(6000, 5));
    code(38, 0);
    EXPECT_EQ(keysOn(aSubTracks, 0), 1u);
    code(38, 1);
    EXPECT_EQ(keysOn(aSubTracks, 0), 1u);
    ASSERT_EQ(keysOn(aSubTracks, 1), 1u);
    MFnAnimCurve curve(n->plug(aSubTracks).elementByLogicalIndex(1));
    EXPECT_DOUBLE_EQ(curve.time(0).as(MTime::kSeconds), 1.5);
    EXPECT_EQ(curve.value(0), 5.0);
    code(38, 999);
    EXPECT_EQ(keysOn(aSubTracks, 0), 1u);
    EXPECT_EQ(keysOn(aSubTracks, 1), 1u);
}

// Disabling a track is answered by code 41 and moves the evaluation time on by 100.
TEST_F(Tracks, EnablingATrack) {
    addTrack(1);
    const double before = n->changeStamp.value();
    run("setAttr n.param1 0");
    code(40, 0);
    EXPECT_FALSE(tracks().IsEnabled(0));
    EXPECT_DOUBLE_EQ(n->changeStamp.value(), before + 100.0);
    code(41, 0);
    EXPECT_EQ(run("getAttr n.param1"), "0");
    run("setAttr n.param1 1");
    code(40, 0);
    code(41, 0);
    EXPECT_EQ(run("getAttr n.param1"), "1");
}
