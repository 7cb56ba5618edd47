// MorvekTracks as a user runs it: counts, names, adds and deletes tracks, the master track's
// refusals, flag precedence, -reconnect with its undo, -timeline.
#include "commands/tests/CommandFixture.h"

using namespace commandtest;

TEST_F(Commands, TracksAddNameAndCount) {
    EXPECT_EQ(run("MorvekTracks -q -tl"), "0");
    for (int type : {1, 2, 3}) run("MorvekTracks -nt " + std::to_string(type));
    EXPECT_EQ(run("MorvekTracks -q -tl"), "3");
    EXPECT_EQ(run("MorvekTracks -q -tp 1"), "2");
    EXPECT_EQ(run("MorvekTracks -q -nm 2"), "Poses 03");
    run("MorvekTracks -nm 0 \"Lips\"");
    EXPECT_EQ(run("MorvekTracks -q -nm 0"), "Lips");
    // -newtrack comes before -deltrack: a track is added and none deleted.
    run("MorvekTracks -dt 0 -nt 1");
    EXPECT_EQ(run("MorvekTracks -q -tl"), "4");
    run("MorvekTracks -dt 0");
    EXPECT_EQ(run("MorvekTracks -q -tl"), "3");
    // Names are given at creation, from the position then.
    EXPECT_EQ(run("MorvekTracks -q -nm 0"), "Corrective Sculpt 02");
}

TEST_F(Commands, TracksRefuseTheMasterTrack) {
    run("MorvekTracks -nt 1");
    s.clearJournal();
    run("MorvekTracks -nm -1 \"Master\"");
    run("MorvekTracks -dt -1");
    EXPECT_EQ(s.lines(Line::kWarning),
              (std::vector<std::string>{"MorvekTracksCmd: you can not change name of master track\n",
                                        "MorvekTracksCmd: you can not delete master track\n"}));
    EXPECT_EQ(run("MorvekTracks -q -tl"), "1");
    EXPECT_EQ(run("MorvekTracks -q -nm 0"), "Phonemes 01");
}

// -2 takes the track from "param0"; undo removes the curve the command made. A track the node
// does not hold has no element to give a curve: that is refused and nothing is made.
TEST_F(Commands, TracksReconnectMakesAnUndoableCurve) {
    run("MorvekTracks -nt 1; MorvekTracks -nt 1; delete `listConnections -s 1 -d 0 n.subTracks[1]`;");
    run("setAttr n.param0 1");
    run("MorvekTracks -rc -2");
    const std::string curve = run("listConnections -s 1 -d 0 n.subTracks[1]");
    EXPECT_FALSE(curve.empty());
    EXPECT_EQ(run("getAttr " + curve + ".useCurveColor"), "1");
    run("undo");
    EXPECT_EQ(run("listConnections -s 1 -d 0 n.subTracks[1]"), "");
    run("redo");
    EXPECT_FALSE(run("listConnections -s 1 -d 0 n.subTracks[1]").empty());

    s.clearJournal();
    EXPECT_FALSE(s.mel("MorvekTracks -rc 4"));
    EXPECT_TRUE(s.saw(Line::kError, "MorvekTracksCmd: can not find specified sub track plug."));
    EXPECT_EQ(run("listConnections -s 1 -d 0 n.subTracks[4]"), "");
}

TEST_F(Commands, TracksTimelineSelectsTheNodeOnce) {
    s.clearJournal();
    run("MorvekTracks -ti");
    EXPECT_TRUE(ran("select -addFirst \"n\""));
    EXPECT_EQ(list("ls -sl"), (std::vector<std::string>{"n", "outShape"}));
    s.clearJournal();
    run("MorvekTracks -ti");
    EXPECT_FALSE(ran("select -addFirst \"n\""));
}

TEST_F(Commands, TracksWithoutANodeOnlyWarn) {
    run("select -cl");
    s.clearJournal();
    run("MorvekTracks -nt 1");
    run("MorvekTracks -bogus");
    EXPECT_EQ(s.lines(Line::kWarning),
              std::vector<std::string>(2, "MorvekTracksCmd: select Morvek to display AE correctly."));
    run("select outShape");
    EXPECT_EQ(run("MorvekTracks -q -tl"), "0");
    s.clearJournal();
    refuse("MorvekTracks -bogus");
    EXPECT_TRUE(s.saw(Line::kError, "MorvekTracksCmd: can not parse arguments\n"));
}

// On a follower, a new track goes to the top of the lead chain, which hands it on.
TEST_F(Commands, TracksOnAFollowerGoToItsLead) {
    run("polyCube -n box2; createNode MorvekND -n lead; createNode mesh -n leadShape;"
        "connectAttr box2Shape.outMesh lead.inputGeom; connectAttr lead.outputGeom leadShape.inMesh;");
    MObject mesh;
    MFnDependencyNode(obj("leadShape")).findPlug("outMesh").getValue(mesh);
    run("connectAttr lead.followers n.lead");
    run("select outShape");
    run("MorvekTracks -nt 2");
    EXPECT_EQ(run("MorvekTracks -q -tl"), "1");
    run("select leadShape");
    EXPECT_EQ(run("MorvekTracks -q -tl"), "1");
    EXPECT_EQ(run("MorvekTracks -q -tp 0"), "2");
}
