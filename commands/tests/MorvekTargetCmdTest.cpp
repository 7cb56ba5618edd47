// MorvekTarget as a user runs it: counts, names, stores and clears targets, the precedence of its
// flags, the tracks the animation view shows, and what it does without a node.
#include "commands/tests/CommandFixture.h"

using namespace commandtest;

TEST_F(Commands, TargetCountsNamesAndNewTargets) {
    EXPECT_EQ(run("MorvekTarget -q -sn"), "17");
    EXPECT_EQ(run("MorvekTarget -q -en"), "0");
    EXPECT_EQ(run("MorvekTarget -q -n 0"), "AH");
    EXPECT_EQ(run("MorvekTarget -q -n 40"), "error");
    s.clearJournal();
    run("MorvekTarget -nt");
    EXPECT_TRUE(ran("UpdateCurrentAE"));
    EXPECT_EQ(run("MorvekTarget -q -en"), "1");
    EXPECT_EQ(run("MorvekTarget -q -tn"), "18");
    run("MorvekTarget -n 17 \"Smile\"");
    EXPECT_EQ(run("MorvekTarget -q -n 17"), "Smile");
    // The integer of -iszero replaces the node name.
    EXPECT_EQ(run("MorvekTarget -q -nn"), "n");
    EXPECT_EQ(run("MorvekTarget -q -nn -z 17"), "1");
    s.clearJournal();
    run("MorvekTarget -dt 17");
    EXPECT_TRUE(ran("release_morvekDeleteTargetBox"));
    EXPECT_EQ(run("MorvekTarget -q -en"), "0");
}

// -load comes first: with -delta beside it only the store into target 3 is sent.
TEST_F(Commands, TargetLoadWinsOverDelta) {
    run("MorvekTarget -l 3 -d 2");
    EXPECT_EQ(run("getAttr n.commnad"), "9");
    EXPECT_EQ(run("getAttr n.param0"), "3");
    EXPECT_EQ(run("MorvekTarget -q -z 3"), "1");
}

TEST_F(Commands, TargetAnimationViewShowsTrackCurvesUnlessAnotherSourceIsActive) {
    run("MorvekTracks -nt 1; MorvekTracks -nt 2");
    EXPECT_EQ(list("MorvekTarget -q -as"), (std::vector<std::string>{run("listConnections -s 1 -d 0 n.subTracks[0]"),
                                                                     run("listConnections -s 1 -d 0 n.subTracks[1]")}));
    for (const char* active : {"groupsActive", "posesActive", "mixActive"}) {
        run(std::string("setAttr n.") + active + " 1");
        EXPECT_TRUE(list("MorvekTarget -q -as").empty()) << active;
        run(std::string("setAttr n.") + active + " 0");
    }
}

TEST_F(Commands, TargetWithoutANodeOnlyWarnsAndUndoTakesTheNewTargetBack) {
    run("select -cl");
    s.clearJournal();
    run("MorvekTarget -nt");
    EXPECT_EQ(s.lines(Line::kWarning),
              std::vector<std::string>{"MorvekTargetCmd: select Morvek to display AE correctly."});
    run("select outShape");
    run("MorvekTarget -nt");
    run("undo");
    EXPECT_EQ(run("MorvekTarget -q -en"), "0");
    run("redo");
    EXPECT_EQ(run("MorvekTarget -q -en"), "1");
    s.clearJournal();
    refuse("MorvekTarget -bogus");
    EXPECT_TRUE(s.saw(Line::kError, "MorvekTargetCmd: can not parse arguments\n"));
}

// rezebatch: a target made from a sculpted mesh and keyed at frames 1 and 24; the key moved on the
// curve with keyframe; the node's track follows, so that writing the track back into its curve
// (activating it) gives frames 1 and 30. Frame 1 comes back on frame 1, though 1/24 s is no whole
// number of ticks (167 by the key's rule).
TEST(TargetBatch, MovedCurveKeyMovesTheTrackKey) {
    const std::string out = rezebatch(std::string(batchPlaneWithTarget()) +
                                      "MorvekTarget -k 2 1; MorvekTarget -k 2 24; "
                                      "keyframe -e -t 24 -tc 30 n.subTracks[0]; "
                                      "MorvekTracks -ac 0; "
                                      "float $k[] = `keyframe -q n.subTracks[0]`; "
                                      "print (\"keys \" + $k[0] + \" \" + $k[1] + \" of \" + size($k) + \"\\n\");");
    EXPECT_NE(out.find("keys 1 30 of 2"), std::string::npos) << out;
}
