// Keys cut from a node's track and group curves with the host's cutKey, end to end with the module
// loaded: every key the cut takes from a curve leaves the node's own key list, so that it no
// longer plays and the node does not write it back when it rewrites the curve.
#include <cmath>
#include <reze/MAnimControl.h>
#include <reze/MGlobal.h>
#include "commands/tests/CommandFixture.h"

using namespace commandtest;

namespace {

// Sculpt node "n" on the cube "box" (output "outShape", wired to time), with target 0 the cube's
// corner 2 raised 0.5 (imported from a second cube), the NEUTRAL made from the rest shape, and
// target 0 keyed between two NEUTRAL keys: 0 NEUTRAL, 12 target 0, 24 NEUTRAL.
struct CutKey : Commands {
    void SetUp() override {
        Commands::SetUp();
        run("polyCube -n shaped; createNode tweak -n tw; connectAttr shapedShape.outMesh tw.input[0].inputGeometry; "
            "setAttr tw.vlist[0].vertex[2] 0 0.5 0; connectAttr tw.outputGeometry[0] n.param2; "
            "setAttr n.param0 0; setAttr n.commnad 16; setAttr n.execute 1; "
            "disconnectAttr tw.outputGeometry[0] n.param2");
        run("setAttr n.param0 0; setAttr n.commnad 182; setAttr n.execute 1");
        run("setAttr n.affectGeometry 1; setAttr n.commnad 106; setAttr n.execute 1");
        run("select -r n; MorvekNeutral -keyframe 0; MorvekTarget -keyframe 0 12; MorvekNeutral -keyframe 24");
    }
    // The height of corner 2 on the output at frame `frame`, reached from another frame.
    double cornerAt(double frame) {
        run("currentTime " + std::to_string(frame + 1));
        evaluate();
        run("currentTime " + std::to_string(frame));
        evaluate();
        std::vector<std::string> p = list("pointPosition outShape.vtx[2]");
        return p.size() == 3 ? std::stod(p[1]) : -1.0;
    }
    std::string keys(const std::string& plug) { return run("keyframe -q -kc " + plug); }
    // The height of corner 2 at frame `frame` as the output shows it now, without evaluating
    // another frame first. The time is set as the time slider sets it, leaving the undo queue to
    // the key edits.
    double cornerNow(double frame) {
        MAnimControl::setCurrentTime(MTime(frame, MTime::uiUnit()));
        evaluate();
        std::vector<std::string> p = list("pointPosition outShape.vtx[2]");
        return p.size() == 3 ? std::stod(p[1]) : -1.0;
    }
    // The track curve's keys, times then values.
    std::vector<std::string> curveKeys() {
        std::vector<std::string> k = list("keyframe -q -tc n.subTracks[0]"), v = list("keyframe -q -vc n.subTracks[0]");
        k.insert(k.end(), v.begin(), v.end());
        return k;
    }
};

}  // namespace

// A one-key cut at 12: frame 12 plays the NEUTRAL around it (the corner at rest, 0.5), and the
// track written again to its curve (activating it) has two keys, not three. A cut of the whole
// curve empties the track: activating it writes no key back.
TEST_F(CutKey, AKeyCutFromATrackCurveNoLongerPlaysOrComesBack) {
    ASSERT_NEAR(cornerAt(12), 1.0, 1e-4) << "target 0 does not play at its key";
    ASSERT_EQ(keys("n.subTracks[0]"), "3");
    run("cutKey -t 12 n.subTracks[0]");
    EXPECT_EQ(keys("n.subTracks[0]"), "2");
    EXPECT_NEAR(cornerAt(12), 0.5, 1e-4);
    run("MorvekTracks -activate 0");
    EXPECT_EQ(keys("n.subTracks[0]"), "2");
    EXPECT_NEAR(cornerAt(12), 0.5, 1e-4);

    run("cutKey n.subTracks[0]");
    EXPECT_EQ(keys("n.subTracks[0]"), "0");
    run("MorvekTracks -activate 0");
    EXPECT_EQ(keys("n.subTracks[0]"), "0");
}

// As the group command answers it: a group whose one key is cut holds no key; one keyed at 0, 12
// and 24 and cut whole holds none.
TEST_F(CutKey, AGroupWhoseKeysAreCutHasNoKeys) {
    run("setKeyframe -t 12 -v 0.001 n.groupTracks[0]");
    ASSERT_EQ(run("select -r n; MorvekGroups -q -haskeys 0"), "1");
    run("cutKey -t 12 n.groupTracks[0]");
    EXPECT_EQ(run("select -r n; MorvekGroups -q -haskeys 0"), "0");

    for (int frame : {0, 12, 24}) run("setKeyframe -t " + std::to_string(frame) + " -v 0.001 n.groupTracks[0]");
    ASSERT_EQ(run("select -r n; MorvekGroups -q -haskeys 0"), "1");
    run("cutKey n.groupTracks[0]");
    EXPECT_EQ(run("select -r n; MorvekGroups -q -haskeys 0"), "0");
}

// Every key edit on the track's curve, done, undone, redone and undone again, with the output last
// evaluated at the frame it reads: the frame plays as the curve says there, at once (target 0
// keyed there: corner 2 at 1.0; the NEUTRAL keyed there, or only NEUTRAL keys around it: at rest,
// 0.5; undone: what it showed before the edit), and the node's key list is the curve's (activating
// the track writes the list back onto the curve and changes nothing). An undo put keys back on the
// curve only, and a frame last evaluated before an edit showed what it showed before.
TEST_F(CutKey, EveryKeyEditAndItsUndoAndRedoPlayAsTheCurveSays) {
    ASSERT_EQ(keys("n.subTracks[0]"), "3");
    const std::string neutral = list("keyframe -q -vc n.subTracks[0]")[0];
    struct Row {
        std::string edit;
        double frame, done;
    } rows[] = {
        {"cutKey -t 12 n.subTracks[0]", 12, 0.5},
        {"keyframe -e -t 12 -tc 18 n.subTracks[0]", 18, 1.0},
        {"setKeyframe -t 12 -v " + neutral + " n.subTracks[0]", 12, 0.5},
        {"setKeyframe -t 18 -v 0 n.subTracks[0]", 18, 1.0},
        {"copyKey -t 12 n.subTracks[0]; pasteKey -t 18 n.subTracks[0]", 18, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.edit);
        const std::vector<std::string> before = curveKeys();
        const double shown = cornerAt(row.frame);
        ASSERT_GT(std::abs(shown - row.done), 0.1);
        for (const char* step : {"", "undo", "redo", "undo"}) {
            SCOPED_TRACE(step);
            ASSERT_NE(cornerNow(row.frame), -1.0);
            run(*step ? std::string(step) : row.edit);
            const bool done = std::string(step) == "" || std::string(step) == "redo";
            EXPECT_NEAR(cornerNow(row.frame), done ? row.done : shown, 1e-4);
            EXPECT_EQ(curveKeys() == before, !done);
        }
        run("MorvekTracks -activate 0");
        EXPECT_EQ(curveKeys(), before) << "the node's key list is not the curve's";
    }
}

// A corrective sculpt keyed by MorvekFlexor -kf at frame 30 (the work area holding target 0), its
// key cut, and the cut undone: the key comes back naming its own corrective, so that frame 30
// plays what it played before the cut, through a redo and a second undo too. The cut took the
// corrective away with its key, and the undo put back a key naming a corrective no longer there.
TEST_F(CutKey, ACorrectiveKeyCutAndPutBackPlaysItsCorrectiveAgain) {
    const double cut = cornerAt(30);
    run("select -r n; MorvekTarget -d 0; MorvekFlexor -kf");
    ASSERT_EQ(keys("n.subTracks[1]"), "1");
    const double keyed = cornerAt(30);
    ASSERT_GT(keyed - cut, 0.1) << "the corrective does not play at its key";
    // The key stands within a frame of 30.
    const struct {
        const char* step;
        double corner;
    } steps[] = {{"cutKey -t \"29:31\" n.subTracks[1]", cut}, {"undo", keyed}, {"redo", cut}, {"undo", keyed}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        run(s.step);
        EXPECT_NEAR(cornerAt(30), s.corner, 1e-4);
    }
    EXPECT_EQ(keys("n.subTracks[1]"), "1");
}

// The undo of each command that puts the node's content back, then key edits on the track's curve
// (set, move, cut, copy and paste, each undone and redone): after every step the node's key list is
// the curve's (activating the track writes the list onto the curve and changes nothing) and each
// keyed frame plays the key's target, in the scene as it is and in the scene saved and opened
// again; a cut after the redo of the undo reaches the node's list too, and a key set on the group's
// curve reaches the group. Target 1 (corner 2 raised 0.25) is
// keyed at 30. The content put back came with new tracks that no key edit reached any more, and
// an undo left on the curve the key the command had added to it.
TEST_F(CutKey, KeyEditsReachTheNodeAfterTheUndoOfACommandThatKeepsItsContent) {
    run("setAttr tw.vlist[0].vertex[2] 0 0.25 0; connectAttr tw.outputGeometry[0] n.param2; "
        "setAttr n.param0 1; setAttr n.commnad 16; setAttr n.execute 1; disconnectAttr tw.outputGeometry[0] n.param2");
    const std::string keyed = "select -r n; MorvekTarget -keyframe 0 12; MorvekNeutral -keyframe 24; "
                              "MorvekTarget -keyframe 1 30";
    run(keyed);
    ASSERT_EQ(keys("n.subTracks[0]"), "4");
    const std::string neutral = list("keyframe -q -vc n.subTracks[0]")[0];
    const std::string scene = shelltest::tempDir() + "/keyEditsAfterUndo.rza";
    // What a keyed frame shows: target 0, target 1 or the NEUTRAL; each frame reached from the next.
    auto cornerFor = [&](const std::string& value) { return value == "0" ? 1.0 : value == "1" ? 0.75 : 0.5; };
    auto check = [&](const std::string& when, bool frames = true) {
        SCOPED_TRACE(when);
        const std::vector<std::string> times = list("keyframe -q -tc n.subTracks[0]");
        const std::vector<std::string> values = list("keyframe -q -vc n.subTracks[0]");
        for (size_t i = 0; frames && i < times.size(); ++i) {
            cornerNow(std::stod(times[i]) + 1);
            EXPECT_NEAR(cornerNow(std::stod(times[i])), cornerFor(values[i]), 1e-3) << "frame " << times[i];
        }
        const std::vector<std::string> curve = curveKeys();
        ASSERT_TRUE(MGlobal::executeCommand("select -r n; MorvekTracks -activate 0", false, false));
        EXPECT_EQ(curveKeys(), curve) << "the node's key list is not the curve's";
    };
    // Whether group 0 holds keys, asked outside the undo queue.
    auto groupHasKeys = [] {
        int keyed = -1;
        EXPECT_TRUE(MGlobal::executeCommand("select -r n; MorvekGroups -q -haskeys 0", keyed, false, false));
        return keyed;
    };
    const std::string edits[] = {
        "setKeyframe -t 20 -v 1 n.subTracks[0]",
        "keyframe -e -t 20 -tc 21 n.subTracks[0]",
        "cutKey -t 12 n.subTracks[0]",
        "copyKey -t 21 n.subTracks[0]; pasteKey -t 6 n.subTracks[0]",
        "setKeyframe -t 0 -v " + neutral + " n.subTracks[0]",
    };
    const char* commands[] = {"Morvek -zerowork",           "MorvekTarget -d 1",     "MorvekTarget -ln",
                              "MorvekTarget -load 1",       "MorvekNeutral -load 0", "MorvekSubdivs -newsubdiv",
                              "MorvekTarget -keyframe 0 30"};
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        run(std::string("select -r n; ") + command + "; undo; redo; cutKey -t 12 n.subTracks[0]");
        // What the redone command made of the shapes is not the test's (the NEUTRAL loaded anew,
        // a level added): the key lists are.
        check("a cut after the redo", false);
        run("undo; undo");
        check("the command undone");
        // The group's curve reaches its group too.
        EXPECT_EQ(groupHasKeys(), 0);
        run("setKeyframe -t 12 -v 0.001 n.groupTracks[0]");
        EXPECT_EQ(groupHasKeys(), 1);
        run("undo");
        EXPECT_EQ(groupHasKeys(), 0);
        for (const std::string& edit : edits)
            for (const std::string& step : {edit, std::string("undo"), std::string("redo")}) {
                run(step);
                check(step);
            }
        run("file -rename \"" + scene + "\"; file -save; file -f -open \"" + scene + "\"");
        check("opened again");
        // The next command finds the keys the test began with.
        run("cutKey -t \"1:30\" n.subTracks[0]; " + keyed);
    }
}

// A key whose value no int holds names no target: set where the track has no key (5) or where it
// has one (12), or pasted from another curve, it is refused with a message naming its frame and
// the command fails, the curve keeps its keys, the node's list is the curve's and frame 12 still
// plays target 0. The value was cast to an int: undefined, and an empty target in play.
TEST_F(CutKey, AKeyWhoseValueNamesNoTargetIsRefused) {
    const std::vector<std::string> before = curveKeys();
    const struct {
        std::string edit, frame;
    } rows[] = {
        {"setKeyframe -t 5 -v 1e30 n.subTracks[0]", "5"},
        {"setKeyframe -t 5 -v 2147483648 n.subTracks[0]", "5"},
        {"setKeyframe -t 5 -v -2147483649 n.subTracks[0]", "5"},
        {"setKeyframe -t 12 -v 1e30 n.subTracks[0]", "12"},
        {"setKeyframe -t 1 -v 1e30 box.translateX; copyKey -t 1 box.translateX; pasteKey -t 12 n.subTracks[0]", "12"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.edit);
        s.clearJournal();
        refuse(row.edit);
        EXPECT_TRUE(s.saw(Line::kError, "MorvekMorphControl2: the key at frame " + row.frame + " "));
        EXPECT_NE(s.lastError().find("was refused"), std::string::npos) << s.lastError();
        EXPECT_EQ(curveKeys(), before);
        EXPECT_NEAR(cornerAt(12), 1.0, 1e-4);
    }
    run("MorvekTracks -activate 0");
    EXPECT_EQ(curveKeys(), before) << "the node's key list is not the curve's";
}
