// A stroke keyed on its own (the node's automatic corrective keying on, a corrective track active)
// as a user makes it: the stroke's one undo takes back the corrective sculpt it stored and the key
// it set, so that no later frame change and no saved scene plays the undone stroke again; its redo
// puts both back as they were. The same for a corrective keyed by the command while the sculpt
// tool works on the node, and the other operations that store or key the work area there either
// undo as one entry or say that they cannot. A small ball, seen from the front, in one interactive
// session.
#include <reze/M3dView.h>
#include <reze/MFnPointArrayData.h>
#include <reze/MPoint.h>
#include <reze/MPointArray.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>
#include <algorithm>
#include <unistd.h>

#include "commands/NodeState.h"
#include "commands/tests/CommandFixture.h"
#include "commands/tests/ToolSessionFixture.h"

namespace {

using reze::testing::Line;

std::string folder() { return shelltest::tempDir() + "/autokeyUndo" + std::to_string(getpid()); }

const char* const kBall =
    "global proc MorvekUpdatePoseSwatches() {}"
    "polySphere -n ball -r 1 -sx 12 -sy 8; Morvek -create -node ball;"
    "setAttr persp.translate 0 0 3.6; setAttr persp.rotate 0 0 0;";

struct AutokeyUndo : ::testing::Test {
    shelltest::Environment env;
    shelltest::ScopedEnv appDir{"REZE_APP_DIR", folder() + "/user"};
    reze::testing::HostSession s{shelltest::interactiveOptions()};
    std::string node;

    void SetUp() override {
        std::filesystem::create_directories(folder());
        ASSERT_TRUE(s.loadPlugin(MORVEK_MODULE)) << s.lastError();
        run(commandtest::uiStubs());
        run(kBall);
        node = run("string $n[] = `ls -type MorvekND`; $n[0]");
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder(), ignored);
    }
    std::string run(const std::string& mel) { return shelltest::runIn(s, mel); }

    // A pull across the front of the ball, through the sculpt tool.
    void stroke() { toolsession::dragAcross(0.1); }
    // What the session shows: the work area.
    std::vector<double> shown() { return toolsession::workAreaShown(node); }
    // The ball's output, once the tool is put down.
    std::vector<double> output() {
        std::vector<std::string> text;
        EXPECT_TRUE(s.melArray("int $k[] = `polyEvaluate -v ball`; getAttr (\"ballShape.vt[0:\" + ($k[0] - 1) + \"]\")", text));
        std::vector<double> out;
        for (const std::string& t : text) out.push_back(std::stod(t));
        return out;
    }
    // How far two readings of the points lie apart at most (infinite when their counts differ).
    static double apart(const std::vector<double>& a, const std::vector<double>& b) {
        if (a.size() != b.size() || a.empty()) return INFINITY;
        double most = 0;
        for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::fabs(a[i] - b[i]));
        return most;
    }
    int correctives() { return std::stoi(run("MorvekFlexor -q -tn")); }
    // The frames of the corrective track's keys.
    std::string keys() {
        std::vector<std::string> frames;
        EXPECT_TRUE(s.melArray("keyframe -q -tc " + node + ".subTracks[0]", frames));
        std::string out;
        for (const std::string& f : frames) out += (out.empty() ? "" : " ") + f;
        return out;
    }
    // Undoes back through the stroke's entry (what the tool's start did is undone on the way).
    void undoStroke() {
        for (int i = 0; i < 8; ++i) {
            s.clearJournal();
            run("undo");
            if (s.saw(Line::kInfo, "Undo: MorvekStroke")) return;
        }
        ADD_FAILURE() << "no stroke entry to undo";
    }
    // One undo, which must be the entry of `command`.
    void undoEntry(const std::string& command) {
        s.clearJournal();
        run("undo");
        EXPECT_TRUE(s.saw(Line::kInfo, "Undo: " + command)) << "the undo is not that of " << command;
    }
    // The sculpt tool put up on the ball, and a stroke made with it.
    void sculpt() {
        run("select -r ball; MorvekSculpt -mode 0; setAttr " + node + ".toolSize[0] 0.3; setAttr " + node +
            ".paintPressMult[0] 1");
        stroke();
    }
    NodeState state() { return NodeState::capture(commandtest::obj(node)); }
    // Another frame and back, as a user scrubs.
    void scrubBackTo(int frame) {
        run("currentTime " + std::to_string(frame == 1 ? 2 : 1));
        run("currentTime " + std::to_string(frame));
    }
    // The same with the ball shown at the other frame, as the view shows it.
    void scrubShownBackTo(int frame) {
        run("currentTime " + std::to_string(frame == 1 ? 2 : 1));
        output();
        run("currentTime " + std::to_string(frame));
    }
    std::string saveAndOpen(const std::string& name) {
        const std::string file = folder() + "/" + name;
        run("file -rename \"" + file + "\"; file -save; file -f -open \"" + file + "\"");
        return file;
    }
};

// A stroke at a frame the corrective track holds no key at adds a corrective sculpt and a key; at
// a frame it holds one, the stroke's sculpt replaces the one keyed there. Either way one undo gives
// back the sculpts and keys there were, in the view at once, at the next frame change and in the
// saved scene; the redo gives back those the stroke left.
TEST_F(AutokeyUndo, TheStrokesUndoTakesBackItsCorrectiveAndKey) {
    const struct {
        const char* label;
        int frame;
        int correctivesAfter;
        const char* keysAfter;
    } kCases[] = {
        {"a new key", 20, 2, "10 20"},
        {"a key made again", 10, 1, "10"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        run("file -f -new;" + std::string(kBall));
        node = run("string $n[] = `ls -type MorvekND`; $n[0]");
        // The corrective track, keyed at frame 10 on a sculpt that moves nothing.
        run("currentTime 10; MorvekFlexor -kf; currentTime " + std::to_string(c.frame));
        ASSERT_EQ(correctives(), 1);
        const std::vector<double> outputBefore = output();
        run("select -r ball; MorvekSculpt -mode 0; setAttr " + node + ".csAutokey 1; setAttr " + node +
            ".toolSize[0] 0.3; setAttr " + node + ".paintPressMult[0] 1");
        const std::vector<double> before = shown();
        const std::string keysBefore = keys();
        s.clearJournal();
        stroke();
        const std::vector<double> after = shown();
        ASSERT_GT(apart(after, before), 0.01);
        ASSERT_EQ(correctives(), c.correctivesAfter);
        ASSERT_EQ(keys(), c.keysAfter);

        undoStroke();
        EXPECT_LT(apart(shown(), before), 1e-5);
        EXPECT_EQ(correctives(), 1);
        EXPECT_EQ(keys(), keysBefore);
        s.clearJournal();
        scrubBackTo(c.frame);
        EXPECT_LT(apart(shown(), before), 1e-5);
        // The time change ends the session, and says so; the tracks replace nothing unstored.
        EXPECT_EQ(s.lines(Line::kWarning),
                  std::vector<std::string>{"The time change ended the tool MorvekToolContext1; choose it again to go on."});

        // Redo gives the corrective sculpt and its key back: the frame plays the stroke again.
        run("redo");
        EXPECT_EQ(correctives(), c.correctivesAfter);
        EXPECT_EQ(keys(), c.keysAfter);
        scrubBackTo(c.frame);
        run("MorvekSculpt -mode 0");
        EXPECT_LT(apart(shown(), after), 1e-5);

        // Undone once more, and saved: the scene opened plays the frame without the stroke.
        undoStroke();
        run("setToolTo selectSuperContext");
        EXPECT_LT(apart(output(), outputBefore), 1e-5);
        saveAndOpen(std::string("autokey") + std::to_string(c.frame) + ".rza");
        node = run("string $n[] = `ls -type MorvekND`; $n[0]");
        run("select -r ball");
        EXPECT_EQ(correctives(), 1);
        EXPECT_EQ(keys(), keysBefore);
        scrubBackTo(c.frame);
        EXPECT_LT(apart(output(), outputBefore), 1e-5);
    }
}

// The corrective sculpt holds the stroke it was keyed from: the next frame change replaces no
// sculpt, and says nothing of one; back at the frame, the stroke plays.
TEST_F(AutokeyUndo, AKeyedStrokeIsNoSculptTheTracksReplace) {
    run("currentTime 10; MorvekFlexor -kf; currentTime 20");
    const std::vector<double> outputBefore = output();
    run("select -r ball; MorvekSculpt -mode 0; setAttr " + node + ".csAutokey 1; setAttr " + node +
        ".toolSize[0] 0.3; setAttr " + node + ".paintPressMult[0] 1");
    stroke();
    s.clearJournal();
    scrubBackTo(20);
    EXPECT_EQ(s.lines(Line::kWarning),
              std::vector<std::string>{"The time change ended the tool MorvekToolContext1; choose it again to go on."});
    EXPECT_GT(apart(output(), outputBefore), 0.01);
}

// A stroke keyed on its own that reaches a follower with an empty NEUTRAL has the keying make that
// NEUTRAL again from the input, which the stroke's entry cannot take back: the release says so.
TEST_F(AutokeyUndo, AKeyingThatMakesANeutralAgainSaysTheStrokesUndoLeavesIt) {
    run("currentTime 10; MorvekFlexor -kf; currentTime 20;"
        "polySphere -n other -r 1 -sx 12 -sy 8; Morvek -create -node other; select -r other; MorvekNeutral -cl 1;"
        "MorvekFollow -c " + node + ";");
    run("select -r ball; MorvekSculpt -mode 0; setAttr " + node + ".csAutokey 1; setAttr " + node +
        ".toolSize[0] 0.3; setAttr " + node + ".paintPressMult[0] 1");
    s.clearJournal();
    stroke();
    EXPECT_EQ(s.lines(Line::kWarning),
              std::vector<std::string>{"MorvekND2: the NEUTRAL made again from the input as the corrective sculpt was keyed "
                                       "can not be undone; the stroke's undo leaves it in place."});
}

// A corrective keyed by the command while the sculpt tool works on the node keeps the strokes of
// the session in the corrective sculpt. One undo takes back the corrective sculpt, its key and the
// track made for it, and leaves the strokes in the session as strokes no shape holds, the node
// otherwise as it was; one redo puts the same back. Undone again once the tool is put down, the
// next frame change has the keyed tracks replace the strokes, and says so; a saved scene holds no
// corrective.
TEST_F(AutokeyUndo, ACorrectiveKeyedInASessionIsUndoneAndRedone) {
    const struct {
        const char* label;
        const char* before;   // run before the session
        int frame;
        int correctivesBefore;
        const char* keysBefore;
        int correctivesAfter;
        const char* keysAfter;
    } kCases[] = {
        {"the track made", "", 20, 0, "", 1, "20"},
        {"a new key", "currentTime 10; MorvekFlexor -kf;", 20, 1, "10", 2, "10 20"},
        {"a key made again", "currentTime 10; MorvekFlexor -kf;", 10, 1, "10", 1, "10"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        run("file -f -new;" + std::string(kBall));
        node = run("string $n[] = `ls -type MorvekND`; $n[0]");
        run(c.before + std::string("currentTime ") + std::to_string(c.frame));
        const std::vector<double> outputBefore = output();
        sculpt();
        const std::vector<double> strokes = shown();
        const NodeState was = state();
        s.clearJournal();
        run("MorvekFlexor -kf");
        EXPECT_TRUE(s.lines(Line::kWarning).empty()) << s.lines(Line::kWarning)[0];
        EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lines(Line::kError)[0];
        ASSERT_EQ(correctives(), c.correctivesAfter);
        ASSERT_EQ(keys(), c.keysAfter);
        const NodeState done = state();

        undoEntry("MorvekFlexor");
        EXPECT_EQ(correctives(), c.correctivesBefore);
        EXPECT_EQ(keys(), c.keysBefore);
        EXPECT_LT(apart(shown(), strokes), 1e-5);
        EXPECT_EQ(NodeState::difference(was, state()), "") << "after the undo";
        run("redo");
        EXPECT_EQ(correctives(), c.correctivesAfter);
        EXPECT_EQ(keys(), c.keysAfter);
        EXPECT_LT(apart(shown(), strokes), 1e-5);
        EXPECT_EQ(NodeState::difference(done, state()), "") << "after the redo";

        // The tool put down: the frame plays the corrective sculpt, which holds the strokes, and a
        // frame change replaces nothing.
        run("setToolTo selectSuperContext");
        s.clearJournal();
        scrubShownBackTo(c.frame);
        EXPECT_TRUE(s.lines(Line::kWarning).empty()) << s.lines(Line::kWarning)[0];
        const std::vector<double> stroked = output();
        ASSERT_GT(apart(stroked, outputBefore), 0.01);

        // Undone there: the frame shows the strokes, which no shape holds any more.
        undoEntry("MorvekFlexor");
        EXPECT_EQ(correctives(), c.correctivesBefore);
        EXPECT_EQ(keys(), c.keysBefore);
        EXPECT_LT(apart(output(), stroked), 1e-5);
        s.clearJournal();
        scrubShownBackTo(c.frame);
        if (c.correctivesBefore == 0) {
            // No track is keyed: the strokes stay.
            EXPECT_TRUE(s.lines(Line::kWarning).empty()) << s.lines(Line::kWarning)[0];
            EXPECT_LT(apart(output(), stroked), 1e-5);
        } else {
            EXPECT_TRUE(s.saw(Line::kWarning, "the keyed tracks replace the sculpt no target holds; undo brings it back."));
            EXPECT_LT(apart(output(), outputBefore), 1e-5);
        }
        const std::vector<double> shownLast = output();
        saveAndOpen(std::string("keyedInSession") + std::to_string(c.frame) + c.keysBefore + ".rza");
        node = run("string $n[] = `ls -type MorvekND`; $n[0]");
        run("select -r ball");
        EXPECT_EQ(correctives(), c.correctivesBefore);
        EXPECT_EQ(keys(), c.keysBefore);
        scrubShownBackTo(c.frame);
        EXPECT_LT(apart(output(), shownLast), 1e-5);
    }
}

// A new ball at frame 12, sculpted; `setup` run with the tool put down; the tool put up again and
// a stroke made.
struct SessionKeying : AutokeyUndo {
    void sculptedAfter(const std::string& setup) {
        run("file -f -new;" + std::string(kBall));
        node = run("string $n[] = `ls -type MorvekND`; $n[0]");
        run("currentTime 12");
        sculpt();
        run("setToolTo selectSuperContext; select -r ball;" + setup);
        sculpt();
    }
};

// The other operations of a sculpt session that store the work area, key a track or load over the
// strokes, each run while the sculpt tool works on the node after a stroke: a key set on a track
// ends the session as it starts, and is undone as one entry that gives the node back as the
// session left it; a load is undone by the entry that keeps the strokes it replaces, and says so;
// a level setting written (the node keeps showing its current level) is undone as any setting.
// A shape stored from the work area cannot be kept there, nor a corrective keyed where it reaches
// an empty NEUTRAL (a follower's), which the keying makes again from the input: each says so as it
// runs and takes no entry, so the next undo is the stroke's.
TEST_F(SessionKeying, StoresKeysAndLoadsEitherUndoOrSayTheyCannot) {
    const std::string cannot = " during a sculpt session can not be undone; undo leaves it in place.";
    const struct {
        const char* label;
        const char* setup;   // run with the tool put down, after a first stroke
        const char* mel;
        const char* entry;   // the entry one undo takes back; null: none, the operation says so
        std::string warning;
    } kCases[] = {
        {"target keyed", "MorvekTarget -l 1;", "MorvekTarget -k 1 18", "MorvekTarget", ""},
        {"NEUTRAL keyed", "", "MorvekNeutral -k 36", "MorvekNeutral", ""},
        // In a session the node keeps showing its current level: the setting is all that changes.
        {"output level set", "MorvekSubdivs -newsubdiv; MorvekSubdivs -outputLevel 0;", "MorvekSubdivs -outputLevel 1",
         "MorvekSubdivs", ""},
        {"top level not rendered", "", "MorvekSubdivs -forceRenderTop false", "MorvekSubdivs", ""},
        {"corrective loaded", "MorvekFlexor -kf;", "MorvekFlexor -d 0", "MorvekStroke -filled",
         "MorvekNode2: MorvekND1: the load replaces the sculpt no target holds; undo brings it back."},
        {"target stored", "", "MorvekTarget -l 1", nullptr, "MorvekTarget -l: the target stored from the work area" + cannot},
        {"mix target stored", "MorvekMixTarget -nt;", "MorvekMixTarget -l 0", nullptr,
         "MorvekMixTarget -l: the mix target stored from the work area" + cannot},
        {"group member stored", "MorvekGroups -ng;", "MorvekGroups -lo 0 0", nullptr,
         "MorvekGroups -lo: the group member stored from the work area" + cannot},
        {"corrective's skin taken", "MorvekFlexor -kf;", "MorvekFlexor -gs 0", nullptr,
         "MorvekFlexor -gs: the skin taken into the corrective sculpt" + cannot},
        {"corrective keyed through a follower with an empty NEUTRAL",
         "polySphere -n other -r 1 -sx 12 -sy 8; Morvek -create -node other; select -r other; MorvekNeutral -cl 1;"
         "MorvekFollow -c MorvekND1;",
         "MorvekFlexor -kf", nullptr,
         "MorvekFlexor -kf on MorvekND2, whose empty NEUTRAL it made again from the input during a sculpt session, "
         "can not be undone; undo leaves it in place."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        sculptedAfter(c.setup);
        const NodeState was = state();
        s.clearJournal();
        run(c.mel);
        EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lines(Line::kError)[0];
        EXPECT_EQ(s.lines(Line::kWarning), c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
        if (!c.entry) {
            undoEntry("MorvekStroke");
            continue;
        }
        const NodeState done = state();
        EXPECT_NE(NodeState::difference(was, done), "");
        undoEntry(c.entry);
        EXPECT_EQ(NodeState::difference(was, state()), "") << "after the undo";
        run("redo");
        EXPECT_EQ(NodeState::difference(done, state()), "") << "after the redo";
    }
}

}  // namespace

namespace {

// The operations that change the node while the sculpt tool works on it (after a stroke), whose
// change a session does not let the command keep: each says so as it runs, naming the command, its
// flag and the node, and takes no entry, so that the next undo is the stroke's and the operation
// stays. A query and an edit that changes nothing say nothing, leave the node as it was and take
// no entry either.
TEST_F(SessionKeying, ChangesThatCanNotBeKeptSaySoAndTakeNoEntry) {
    const struct {
        const char* label;
        const char* setup;   // run with the tool put down, after a first stroke
        const char* mel;
        const char* probe;   // a query that shows the change; null: the node stays as it was
        const char* entry;   // the entry the next undo takes back
        // A warning printed before the command's own: a new level is made active, which leaves the
        // strokes made before it beyond undo.
        const char* earlier = nullptr;
    } kCases[] = {
        {"target renamed", "", "MorvekTarget -n 1 \"Smile\"", "MorvekTarget -q -n 1", "MorvekStroke"},
        {"target added", "", "MorvekTarget -nt", "MorvekTarget -q -tn", "MorvekStroke"},
        {"target deleted", "MorvekTarget -nt;", "MorvekTarget -dt 17", "MorvekTarget -q -tn", "MorvekStroke"},
        {"track added", "", "MorvekTracks -nt 1", "MorvekTracks -q -tl", "MorvekStroke"},
        {"track renamed", "MorvekTracks -nt 1;", "MorvekTracks -nm 0 \"Extra\"", "MorvekTracks -q -nm 0", "MorvekStroke"},
        {"group added", "", "MorvekGroups -ng", "MorvekGroups -q -to", "MorvekStroke"},
        {"group deleted", "MorvekGroups -ng;", "MorvekGroups -dg 0", "MorvekGroups -q -to", "MorvekStroke"},
        {"mix target added", "", "MorvekMixTarget -nt", "MorvekMixTarget -q -tn", "MorvekStroke"},
        {"mix target renamed", "MorvekMixTarget -nt;", "MorvekMixTarget -n 0 \"Wide\"", "MorvekMixTarget -q -n 0",
         "MorvekStroke"},
        {"pose renamed", "MorvekPose -np;", "MorvekPose -n 0 \"Open\"", "MorvekPose -q -n 0", "MorvekStroke"},
        {"level added", "", "MorvekSubdivs -newsubdiv", "MorvekSubdivs -q -tl", "MorvekStroke",
         "MorvekSubdivs: the strokes made before the level change can not be undone any more."},
        {"target name asked", "", "MorvekTarget -q -n 1", nullptr, "MorvekStroke"},
        {"target given its own name", "MorvekTarget -n 1 \"Smile\";", "MorvekTarget -n 1 \"Smile\"", nullptr,
         "MorvekStroke"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        sculptedAfter(c.setup);
        const std::string before = c.probe ? run(c.probe) : "";
        const NodeState was = state();
        s.clearJournal();
        run(c.mel);
        EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lines(Line::kError)[0];
        if (!c.probe) {
            EXPECT_EQ(s.lines(Line::kWarning), std::vector<std::string>{});
            EXPECT_EQ(NodeState::difference(was, state()), "");
            undoEntry(c.entry);
            continue;
        }
        // The command and the flag given.
        const std::string mel = c.mel, command = mel.substr(0, mel.find(' ', mel.find(' ') + 1));
        std::vector<std::string> warnings;
        if (c.earlier) warnings.push_back(c.earlier);
        warnings.push_back(command + ": the change to " + node +
                           " during a sculpt session can not be undone; undo leaves it in place.");
        EXPECT_EQ(s.lines(Line::kWarning), warnings);
        const std::string after = run(c.probe);
        EXPECT_NE(after, before);
        undoEntry(c.entry);
        EXPECT_EQ(run(c.probe), after) << "the undo took back the operation";
    }
}

}  // namespace
