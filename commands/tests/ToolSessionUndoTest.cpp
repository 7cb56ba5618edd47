// A sculpt session as a user works it: the sculpt tool's strokes, fills, clears and copies
// between the colours and the stencil, the channel, mode and paint settings and the masks, on a
// subdivided ball seen from the front; then undo step by step back to the start. After every undo
// the node and what the session shows are as they were before the step undone, and the undo says
// nothing but that it undid the step. Saved after undos, the scene opened in a new process shows
// what the view showed.
#include <reze/M3dView.h>
#include <reze/MFnPointArrayData.h>
#include <reze/MPoint.h>
#include <reze/MPointArray.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "commands/NodeState.h"
#include "commands/MorvekStrokeCmd.h"
#include "commands/MorvekSubdivsCmd.h"
#include "commands/tests/CommandFixture.h"
#include "commands/tests/PlayEqualsLoadFixture.h"
#include "commands/tests/ToolSessionFixture.h"

namespace toolsession {

using reze::testing::Line;

std::string folder() { return folderOf("toolSessionUndo"); }

struct ToolSessionUndo : BallSession {
    ToolSessionUndo() : BallSession("toolSessionUndo") {}

    void SetUp() override {
        BallSession::SetUp();
        if (HasFatalFailure()) return;
        run("global proc MorvekUpdatePoseSwatches() {} global proc MorvekUpdatePartsList() {}"
            "global proc MorvekUpdateMixTargSliders() {}");
    }

    void stroke(double y) { dragAcross(y); }
    std::vector<double> shown() { return workAreaShown(n); }
    static double apart(const std::vector<double>& a, const std::vector<double>& b) {
        if (a.size() != b.size()) return INFINITY;
        double most = 0;
        for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::fabs(a[i] - b[i]));
        return most;
    }

    struct Seen {
        std::vector<double> shown;
        NodeState state;
    };
    // The ray the pointer's hover wrote last is no part of any step: it is set aside.
    Seen seen() {
        MFnDependencyNode fn(commandtest::obj(n));
        for (const char* ray : {"rayPosX", "rayPosY", "rayPosZ", "rayDirX", "rayDirY", "rayDirZ"})
            fn.findPlug(ray).setValue(0.0f);
        return {shown(), NodeState::capture(commandtest::obj(n))};
    }
    // Where `now` parts from `want` ("" nowhere).
    static std::string parted(const Seen& want, const Seen& now) {
        if (const double d = apart(want.shown, now.shown); d > 1e-5) return "the work area lies " + std::to_string(d) + " off";
        return NodeState::difference(want.state, now.state);
    }
};

struct Step {
    const char* label;
    std::function<void(ToolSessionUndo&)> run;
    // Whether what the node holds changes (a setting no save keeps changes nothing it holds).
    bool changes = true;
};

// Runs the steps in turn, keeping what each left; then undoes the last `undos` of them one by
// one, each undo giving back the state before its step and saying nothing but that it undid it.
void undoneOneByOne(ToolSessionUndo& t, const std::vector<Step>& steps, size_t undos) {
    std::vector<ToolSessionUndo::Seen> after;
    after.push_back(t.seen());
    for (const Step& step : steps) {
        step.run(t);
        after.push_back(t.seen());
        if (step.changes)
            EXPECT_NE(ToolSessionUndo::parted(after[after.size() - 2], after.back()), "") << step.label << " changed nothing";
    }
    for (size_t at = steps.size(); at-- > steps.size() - undos;) {
        SCOPED_TRACE(std::string("the undo of ") + steps[at].label);
        t.s.clearJournal();
        t.run("undo");
        EXPECT_EQ(ToolSessionUndo::parted(after[at], t.seen()), "");
        EXPECT_EQ(t.s.lines(Line::kWarning), std::vector<std::string>{});
        EXPECT_EQ(t.s.lines(Line::kError), std::vector<std::string>{});
    }
}

const char* const kContext = "MorvekToolContext1";

std::function<void(ToolSessionUndo&)> edit(const std::string& flag) {
    return [flag](ToolSessionUndo& t) { t.run("MorvekToolContext -e " + flag + " " + kContext); };
}
std::function<void(ToolSessionUndo&)> set(const std::string& setting) {
    return [setting](ToolSessionUndo& t) { t.run("setAttr $n." + setting); };
}
std::function<void(ToolSessionUndo&)> stroke(double y) {
    return [y](ToolSessionUndo& t) { t.stroke(y); };
}

// The tool up on the ball with a second level: strokes of several modes, a fill of the colours,
// the colours copied into the stencil and cleared, and a pull the stencil weighs, which switches
// the stencil's use on as it ends; between them the settings a user changes.
std::vector<Step> session() {
    return {
        {"a pull", stroke(0.1)},
        {"smooth mode", set("sculptMode 3"), false},
        {"a smooth stroke", stroke(0.1)},
        {"dynamic masks used", [](ToolSessionUndo& t) { t.run("MorvekMasks -u 1"); }},
        {"colours on", set("affectVertColor 1")},
        {"geometry off", set("affectGeometry 0")},
        {"colours filled", edit("-fda")},
        {"stencil on", set("affectStencil 1")},
        {"colours off", set("affectVertColor 0")},
        {"colours to stencil", edit("-c2s")},
        {"colours on", set("affectVertColor 1")},
        {"stencil off", set("affectStencil 0")},
        {"the colours cleared", edit("-cda")},
        {"geometry on", set("affectGeometry 1")},
        {"colours off", set("affectVertColor 0")},
        {"stencil on", set("affectStencil 1")},
        {"pull mode", set("sculptMode 0"), false},
        {"a pull the stencil weighs", stroke(0.3)},
    };
}

void toolUp(ToolSessionUndo& t) {
    t.run("select -r $n; MorvekSubdivs -newsubdiv; select -r ball; MorvekSculpt -mode 0; setAttr $n.toolSize[0] 0.3;"
          "setAttr $n.paintPressMult[0] 1; MorvekToolContext -e -vc 0.2 0.4 0.6 " + std::string(kContext));
}

TEST_F(ToolSessionUndo, EachUndoBackToTheStartGivesBackTheStateBeforeItsStep) {
    toolUp(*this);
    const std::vector<Step> steps = session();
    undoneOneByOne(*this, steps, steps.size());
}

// Undone part of the way, the tool put down and saved: the scene opened in a new process shows the
// ball as this session's view shows it, its stencil's use as the undo left it.
TEST_F(ToolSessionUndo, SavedAfterUndosItOpensInANewProcessAsTheViewShowsIt) {
    toolUp(*this);
    undoneOneByOne(*this, session(), 3);
    run("setToolTo selectSuperContext");
    const std::vector<MPoint> here = playtest::pulledPoints(s, "ball");
    const std::string usedStencil = run("getAttr $n.useStencil");
    const std::string file = folder() + "/undone.rza";
    run("file -rename \"" + file + "\"; file -save -type \"rezeAscii\"");
    const std::string out = shelltest::rezebatchOutput(
        "-interactive -plugin " + std::string(MORVEK_MODULE) + " -file \"" + file + "\" -command '" +
        commandtest::uiStubs() + "print(\"@stencil \" + `getAttr " + n +
        ".useStencil` + \"\\n\"); int $k[] = `polyEvaluate -v ball`; print(\"@points \" + $k[0] + \"\\n\");"
        "float $p[] = `getAttr (\"ballShape.vt[0:\" + ($k[0] - 1) + \"]\")`; print $p;'");
    std::map<std::string, std::string> r = shelltest::taggedReports(out);
    EXPECT_EQ(r["stencil"], " " + usedStencil) << out;
    ASSERT_EQ(r["points"], " " + std::to_string(here.size())) << out;
    const size_t at = out.find("@points");
    std::istringstream numbers(out.substr(out.find('\n', at) + 1));
    double most = 0;
    for (const MPoint& p : here)
        for (double c : {p.x, p.y, p.z}) {
            double there = INFINITY;
            numbers >> there;
            most = std::max(most, std::fabs(there - c));
        }
    EXPECT_LT(most, 1e-4) << out;
}

// The undo of a stroke whose record the node no longer keeps: it says that the stroke stays, and
// changes nothing; its redo says nothing and changes nothing either.
void undoSaysTheStrokeStays(ToolSessionUndo& t) {
    const ToolSessionUndo::Seen before = t.seen();
    t.s.clearJournal();
    t.run("undo");
    EXPECT_EQ(t.s.lines(Line::kWarning), std::vector<std::string>{MorvekStrokeCmd::kStrokeRecordLost});
    EXPECT_EQ(ToolSessionUndo::parted(before, t.seen()), "");
    t.s.clearJournal();
    t.run("redo");
    EXPECT_EQ(t.s.lines(Line::kWarning), std::vector<std::string>{});
    EXPECT_EQ(ToolSessionUndo::parted(before, t.seen()), "");
}

// A level made active in the session clears the node's stroke histories, and says so; a stroke
// made there is undone as any, the level change too, and the stroke before it stays.
TEST_F(ToolSessionUndo, AStrokeBeforeALevelChangeStaysAndItsUndoSaysSo) {
    toolUp(*this);
    toolsession::stroke(0.1)(*this);
    s.clearJournal();
    run("MorvekSubdivs -ac 0");
    EXPECT_EQ(s.lines(Line::kWarning), std::vector<std::string>{MorvekSubdivsCmd::kStrokesForgotten});
    const std::vector<double> atBase = shown();
    toolsession::stroke(-0.1)(*this);
    ASSERT_GT(apart(shown(), atBase), 0.01);
    s.clearJournal();
    run("undo");
    EXPECT_LT(apart(shown(), atBase), 1e-5);
    run("undo");
    EXPECT_EQ(s.lines(Line::kWarning), std::vector<std::string>{});
    ASSERT_EQ(run("MorvekSubdivs -q -ac"), "1");
    undoSaysTheStrokeStays(*this);
}

// The node keeps the records of its last ten strokes: the undo of the eleventh stroke back finds
// none, and says so.
TEST_F(ToolSessionUndo, AStrokeOlderThanTheRecordsKeptStaysAndItsUndoSaysSo) {
    toolUp(*this);
    for (int i = 0; i < 11; ++i) toolsession::stroke(-0.3 + 0.06 * i)(*this);
    for (int i = 0; i < 10; ++i) {
        s.clearJournal();
        run("undo");
        EXPECT_EQ(s.lines(Line::kWarning), std::vector<std::string>{}) << "undo " << i + 1;
    }
    undoSaysTheStrokeStays(*this);
}

// A stroke undone, redone (which leaves it undone in the session) and undone again: the second
// undo takes back nothing, and the undo of the stroke before takes back that stroke.
TEST_F(ToolSessionUndo, AStrokeUndoneAgainAfterItsRedoLeavesTheStrokeBeforeToItsOwnEntry) {
    toolUp(*this);
    const Seen before = seen();
    toolsession::stroke(0.1)(*this);
    const Seen first = seen();
    toolsession::stroke(-0.2)(*this);
    run("undo");
    ASSERT_EQ(parted(first, seen()), "");
    run("redo");
    ASSERT_EQ(parted(first, seen()), "");
    s.clearJournal();
    run("undo");
    EXPECT_EQ(parted(first, seen()), "");
    EXPECT_EQ(s.lines(Line::kWarning), std::vector<std::string>{});
    run("undo");
    EXPECT_EQ(parted(before, seen()), "");
}

// Strokes made at the base level after the session's level changed: the undo of the second gives
// back the node's content bit for bit as the first left it, whatever level change came first.
// The finer levels keep what they held: a stroke at the base moves the base only.
TEST_F(ToolSessionUndo, AStrokeAtTheBaseAfterALevelChangeIsUndoneExactly) {
    const struct {
        const char* label;
        const char* change;
    } changes[] = {
        {"the base made active", "MorvekSubdivs -ac 0"},
        {"a level added, then the base made active", "MorvekSubdivs -newsubdiv; MorvekSubdivs -ac 0"},
    };
    toolUp(*this);
    toolsession::stroke(0.1)(*this);
    for (const auto& c : changes) {
        SCOPED_TRACE(c.label);
        run(c.change);
        toolsession::stroke(0.3)(*this);
        const Seen before = seen();
        toolsession::stroke(-0.1)(*this);
        ASSERT_NE(parted(before, seen()), "");
        s.clearJournal();
        run("undo");
        EXPECT_EQ(parted(before, seen()), "");
        EXPECT_EQ(s.lines(Line::kWarning), std::vector<std::string>{});
        run("MorvekSubdivs -ac 1");
    }
}

}  // namespace toolsession
