// MorvekMixTarget as a user runs it: new targets with their names and curves, the re-wiring of the
// curves when a target is deleted and its undo, the spaces and settings, the weights a slider drag
// applies, keys, switches, the curves to show and to hide, and what it does without a node.
#include "commands/tests/CommandFixture.h"

using namespace commandtest;

namespace {

struct MixTargets : Commands {
    void SetUp() override {
        Commands::SetUp();
        run("global proc MorvekUpdateMixTargSliders() {}");
    }
    // n mix targets made from the work area.
    void make(int n) {
        for (int k = 0; k < n; ++k) run("MorvekMixTarget -nt");
    }
    // The curve that drives mixTracks[i], or "".
    std::string curveOf(int i) { return run("listConnections -s 1 -d 0 n.mixTracks[" + std::to_string(i) + "]"); }
    std::string weight(int i) { return run("getAttr n.mixTracks[" + std::to_string(i) + "]"); }
};

}  // namespace

TEST_F(MixTargets, NewTargetsAreNamedAndGetACurveEach) {
    EXPECT_EQ(run("MorvekMixTarget -q -tn"), "0");
    s.clearJournal();
    make(3);
    EXPECT_TRUE(ran("UpdateCurrentAE"));
    EXPECT_EQ(run("MorvekMixTarget -q -tn"), "3");
    EXPECT_EQ(run("MorvekMixTarget -q -n 0"), "n_BlendShape_1");
    EXPECT_EQ(curveOf(2), "n_BlendShape_3");
    run("MorvekMixTarget -n 1 \"smile\"");
    EXPECT_EQ(run("MorvekMixTarget -q -n 1"), "smile");
    EXPECT_EQ(curveOf(1), "smile");
    EXPECT_EQ(run("MorvekMixTarget -q -n 7"), "not found");
    EXPECT_EQ(run("MorvekMixTarget -q -nn"), "n");
}

// Deleting target 1 of three moves the curve of target 2 down to element 1; undo puts the curves
// back where they were (the node keeps the target deleted), redo moves them again.
TEST_F(MixTargets, DeletingATargetMovesTheLaterCurvesDownAndUndoPutsThemBack) {
    make(3);
    const std::string c0 = curveOf(0), c1 = curveOf(1), c2 = curveOf(2);
    s.clearJournal();
    run("MorvekMixTarget -dt 1");
    EXPECT_TRUE(ran("UpdateCurrentAE"));
    EXPECT_EQ(curveOf(0), c0);
    EXPECT_EQ(curveOf(1), c2);
    EXPECT_EQ(curveOf(2), "");
    run("undo");
    EXPECT_EQ(curveOf(0), c0);
    EXPECT_EQ(curveOf(1), c1);
    EXPECT_EQ(curveOf(2), c2);
    run("redo");
    EXPECT_EQ(curveOf(1), c2);
    EXPECT_EQ(curveOf(2), "");
    EXPECT_EQ(run("MorvekMixTarget -q -tn"), "2");
    EXPECT_EQ(run("MorvekMixTarget -q -n 1"), "n_BlendShape_3");

    // A target without a connected curve: the error, and nothing to re-wire.
    s.clearJournal();
    refuse("MorvekMixTarget -dt 5");
    EXPECT_TRUE(s.saw(Line::kError, "MorvekMixTargetCmd: can not get connected plug."));
}

// The two spaces convert the targets; any other word is refused before anything is sent, so that
// an operand left over from an earlier operation is never taken for a space.
TEST_F(MixTargets, SpaceTakesTangentOrObjectAndRefusesAnythingElse) {
    make(1);
    run("MorvekMixTarget -s \"Object\"");
    EXPECT_EQ(run("MorvekMixTarget -q -s"), "1");
    run("MorvekMixTarget -s \"Tangent\"");
    EXPECT_EQ(run("MorvekMixTarget -q -s"), "2");
    run("setAttr n.param0 7; setAttr n.commnad 0");
    for (const char* word : {"Sideways", "tangent", "1", ""}) {
        s.clearJournal();
        refuse(std::string("MorvekMixTarget -s \"") + word + "\"");
        EXPECT_TRUE(s.saw(Line::kError, "MorvekMixTargetCmd: unknown space")) << word;
        EXPECT_EQ(run("getAttr n.mixTargSpace"), "2") << word;
        EXPECT_EQ(run("getAttr n.commnad"), "0") << word;
    }
}

// The settings are plain plug writes and all three act in one call; in a query -compensate,
// which goes on down the order, is replaced by the node name.
TEST_F(MixTargets, SettingsAndTheirQueries) {
    run("MorvekMixTarget -ak 1 -co 0 -s \"Object\"");
    EXPECT_EQ(run("MorvekMixTarget -q -ak"), "1");
    EXPECT_EQ(run("MorvekMixTarget -q -co"), "0");
    EXPECT_EQ(run("MorvekMixTarget -q -s"), "1");
    EXPECT_EQ(run("MorvekMixTarget -q -co -nn"), "n");
    run("MorvekMixTarget -jo 1");
    EXPECT_EQ(run("MorvekMixTarget -q -jo"), "1");
    run("MorvekMixTarget -jo 2");
    EXPECT_EQ(run("MorvekMixTarget -q -jo"), "0");
}

// After a -blend without -fallback the drag counter starts again: of five dragged calls, each
// asking 0.1 more, only the fifth applies; a sixth that moves the weight by 0.005 does nothing,
// and the next plain -blend applies whatever it asks.
TEST_F(MixTargets, ADragAppliesEveryFifthCallThatMovesTheWeightEnough) {
    make(1);
    run("MorvekMixTarget -b 0 0.5");
    EXPECT_EQ(weight(0), "0.5");
    for (int k = 1; k <= 4; ++k) {
        run("MorvekMixTarget -f -b 0 " + std::to_string(0.5 + 0.1 * k));
        EXPECT_EQ(weight(0), "0.5") << k;
    }
    run("MorvekMixTarget -f -b 0 1.0");
    EXPECT_EQ(weight(0), "1");
    EXPECT_EQ(run("MorvekMixTarget -q -b 0"), "1");
    for (int k = 6; k <= 10; ++k) run("MorvekMixTarget -f -b 0 1.005");
    EXPECT_EQ(weight(0), "1");
    run("MorvekMixTarget -b 0 0.25");
    EXPECT_EQ(weight(0), "0.25");
}

// With automatic keying on, a plain -blend keys the weight once the mix targets are the active
// animation source (which -keyframe makes them); a dragged one never keys. -clearkeys removes them.
TEST_F(MixTargets, AutokeyKeysPlainBlendsWhileTheMixSourceIsActive) {
    make(1);
    run("MorvekMixTarget -ak 1; MorvekMixTarget -b 0 0.5");
    EXPECT_EQ(run("MorvekMixTarget -q -nk 0"), "0");
    s.clearJournal();
    run("MorvekMixTarget -k 0");
    EXPECT_TRUE(ran("MorvekUpdateMixTargSliders"));
    EXPECT_EQ(run("getAttr n.mixActive"), "1");
    EXPECT_EQ(run("MorvekMixTarget -q -nk 0"), "1");
    EXPECT_EQ(run("MorvekMixTarget -q -hk 0"), "1");
    run("currentTime 10");
    EXPECT_EQ(run("MorvekMixTarget -q -hk 0"), "0");
    for (int k = 0; k < 5; ++k) run("MorvekMixTarget -f -b 0 " + std::to_string(0.2 + 0.1 * k));
    EXPECT_EQ(run("MorvekMixTarget -q -nk 0"), "1");
    run("MorvekMixTarget -b 0 0.75");
    EXPECT_EQ(run("MorvekMixTarget -q -nk 0"), "2");
    run("MorvekMixTarget -ck 0");
    EXPECT_EQ(run("MorvekMixTarget -q -nk 0"), "0");
}

// -toggle switches a target and inverts its show-keys flag; -showkeys inverts that flag once;
// -toggleAll inverts the node's switch.
TEST_F(MixTargets, TogglesAndTheCurvesToShowAndHide) {
    make(3);
    EXPECT_EQ(run("MorvekMixTarget -q -t 0"), "1");
    EXPECT_EQ(run("MorvekMixTarget -q -sh 0"), "1");
    run("MorvekMixTarget -t 0");
    EXPECT_EQ(run("MorvekMixTarget -q -t 0"), "0");
    EXPECT_EQ(run("MorvekMixTarget -q -sh 0"), "0");
    run("MorvekMixTarget -sh 1");
    EXPECT_EQ(run("MorvekMixTarget -q -sh 1"), "0");
    EXPECT_EQ(run("MorvekMixTarget -q -t 1"), "1");
    EXPECT_EQ(run("MorvekMixTarget -q -ta"), "1");
    run("MorvekMixTarget -ta");
    EXPECT_EQ(run("MorvekMixTarget -q -ta"), "0");

    // With the mix source off nothing is shown and every curve is hidden; with it on, the curves
    // of the targets whose keys are shown are shown and the others hidden.
    const std::vector<std::string> all = {curveOf(0), curveOf(1), curveOf(2)};
    EXPECT_TRUE(list("MorvekMixTarget -q -as").empty());
    EXPECT_EQ(list("MorvekMixTarget -q -ah"), all);
    run("setAttr n.mixActive 1");
    EXPECT_EQ(list("MorvekMixTarget -q -as"), std::vector<std::string>{all[2]});
    EXPECT_EQ(list("MorvekMixTarget -q -ah"), (std::vector<std::string>{all[0], all[1]}));
}

TEST_F(MixTargets, WithoutANodeOnlyWarns) {
    run("select -cl");
    s.clearJournal();
    run("MorvekMixTarget -nt");
    EXPECT_EQ(s.lines(Line::kWarning),
              std::vector<std::string>{"MorvekMixTargetCmd: select Morvek to display AE correctly."});
    run("select outShape");
    s.clearJournal();
    refuse("MorvekMixTarget -bogus");
    EXPECT_TRUE(s.saw(Line::kError, "MorvekMixTargetCmd: can not parse arguments."));
}
