// MorvekStroke: one undo entry per stroke, whose undo sends the stroke undo to the node the sculpt
// tool worked on, and whose redo changes nothing; given by hand it is refused, and the entries that
// cannot undo say why.
#include <string>
#include <vector>
#include <reze/MGlobal.h>
#include "commands/tests/SculptCommandsFixture.h"
#include "nodes/sculpt/tests/PlaneNodeFixture.h"
#include "plugin/tests/ShellFixture.h"

using namespace sculptcmdtest;
using reze::testing::Line;

namespace {

struct StrokeCmd : Recorded {
    ToolContextDouble tool;
    size_t entries() { return s.host().commands().undoDepth(); }
    void SetUp() override {
        Recorded::SetUp();
        run("createNode MorvekND -n n; createNode transform -n plain");
        ProtocolNode::writes.clear();
    }
    void TearDown() override { SetCurrentToolContext(nullptr); }
    // Runs the command as the sculpt tool does when a stroke begins.
    void strokeBegins() {
        const size_t before = entries();
        ASSERT_TRUE(MGlobal::executeCommand("MorvekStroke", true, true));
        EXPECT_EQ(entries(), before + 1);
    }
};

// The code is in "commnad" when "execute" changes; redo sends nothing and says that the stroke
// stays undone (the stroke itself warns of nothing).
TEST_F(StrokeCmd, UndoSendsTheStrokeUndoToTheToolsNode) {
    tool.node = obj("n");
    SetCurrentToolContext(&tool);
    s.clearJournal();
    strokeBegins();
    EXPECT_TRUE(s.lines(Line::kWarning).empty());
    SetCurrentToolContext(nullptr);   // the entry keeps its node after the tool has gone
    ASSERT_TRUE(s.mel("undo"));
    EXPECT_EQ(ProtocolNode::writes, (std::vector<ProtocolWrite>{{"n", 6, "ex", 1000, 0}}));
    ASSERT_TRUE(s.mel("redo"));
    EXPECT_EQ(ProtocolNode::writes.size(), 1u);
    EXPECT_EQ(s.lines(Line::kWarning), std::vector<std::string>{"MorvekStroke: the stroke is not applied again by redo; it stays undone."});
    // Run with undo off, as from a script with recording off, it is no entry.
    SetCurrentToolContext(&tool);
    const size_t before = entries();
    ASSERT_TRUE(MGlobal::executeCommand("MorvekStroke", false, false));
    EXPECT_EQ(entries(), before);
}

// Given by hand with words, or with no sculpt tool working on a node, it is refused: an entry it
// left would only fail its undo.
TEST_F(StrokeCmd, WithoutTheSculptToolsNodeOrWithWordsItIsRefused) {
    struct Case {
        const char* label;
        bool withTool;
        const char* command;
        const char* message;
    } cases[] = {
        {"no sculpt tool", false, "MorvekStroke", MorvekStrokeCmd::kNoToolNode},
        {"a sculpt tool without a node", true, "MorvekStroke", MorvekStrokeCmd::kNoToolNode},
        {"a node named", true, "MorvekStroke n", MorvekStrokeCmd::kArgumentsRefused},
        {"a node named without a tool", false, "MorvekStroke n", MorvekStrokeCmd::kArgumentsRefused},
        {"-replaced without a node", false, "MorvekStroke -replaced", MorvekStrokeCmd::kArgumentsRefused},
        {"-content of no sculpt node", false, "MorvekStroke -content plain",
         "MorvekStroke: plain is no sculpt node whose content can be kept outside a sculpt session"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        tool.node = MObject();
        SetCurrentToolContext(c.withTool ? &tool : nullptr);
        const size_t before = entries();
        s.clearJournal();
        EXPECT_FALSE(s.mel(c.command));
        EXPECT_TRUE(s.saw(Line::kError, c.message)) << s.lastError();
        EXPECT_EQ(entries(), before);
    }
    EXPECT_TRUE(ProtocolNode::writes.empty());
}

TEST_F(StrokeCmd, EntriesThatCannotUndoSayWhy) {
    struct Case {
        const char* label;
        bool withTool;
        const char* node;
        const char* message;
    } cases[] = {
        {"node without the protocol", true, "plain", "MorvekStrokeCmd: (undo) can not find command plug\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        tool.node = c.withTool ? obj(c.node) : MObject();
        SetCurrentToolContext(c.withTool ? &tool : nullptr);
        strokeBegins();
        s.clearJournal();
        EXPECT_FALSE(s.mel("undo"));
        EXPECT_TRUE(s.saw(Line::kError, c.message));
        EXPECT_TRUE(ProtocolNode::writes.empty());
    }
}

// A whole stroke on a sculpt node through its plugs, recorded by the command first as the tool
// does; MEL's undo takes the stroke back and its redo leaves it undone.
struct StrokeCmdOnPlane : sculpttest::PlaneNode {
    ToolContextDouble tool;
    void SetUp() override {
        PlaneNode::SetUp();
        registerCommands(s.host().commands());
        tool.node = obj("n");
        SetCurrentToolContext(&tool);
    }
    void TearDown() override {
        SetCurrentToolContext(nullptr);
        PlaneNode::TearDown();
    }
    bool flat() {
        for (const DorvantaSDK::KPoint3& d : delta())
            if (d != DorvantaSDK::KPoint3()) return false;
        return true;
    }
};

TEST_F(StrokeCmdOnPlane, MelUndoTakesTheStrokeBackAndRedoLeavesItUndone) {
    run("setAttr n.sculptMode 9; setAttr n.paintPressMult[9] 1");
    send(MorvekCode::eStartSculpt);
    ASSERT_TRUE(MGlobal::executeCommand("MorvekStroke", true, true));
    ASSERT_TRUE(beginStroke(MPoint(-3, 0, 0), 1.2f));
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(sample(MPoint(-3 + 6.0 * i / 9, 0, 0)));
    endStroke();
    ASSERT_FALSE(flat());

    run("undo");
    EXPECT_TRUE(flat());
    run("redo");
    EXPECT_TRUE(flat());
    send(MorvekCode::eFinishSculpt);
}

// A code a script writes between two strokes of a session (a query): undoing its write runs no
// code, so that undo, after the second stroke's, leaves the work area as it was.
TEST_F(StrokeCmdOnPlane, UndoOfACodeWrittenBetweenStrokesRunsNoCode) {
    run("setAttr n.sculptMode 9; setAttr n.paintPressMult[9] 1");
    send(MorvekCode::eStartSculpt);
    for (double y : {-1.0, 1.0}) {
        ASSERT_TRUE(MGlobal::executeCommand("MorvekStroke", true, true));
        ASSERT_TRUE(beginStroke(MPoint(-3, 0, y), 1.2f));
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(sample(MPoint(-3 + 6.0 * i / 9, 0, y)));
        endStroke();
        if (y < 0) run("setAttr n.commnad 19; setAttr n.execute 1");
    }
    send(MorvekCode::eFinishSculpt);
    run("undo");
    const std::vector<DorvantaSDK::KPoint3> afterFirstUndo = delta();
    ASSERT_FALSE(flat());
    run("undo");
    EXPECT_TRUE(delta() == afterFirstUndo);
}

}  // namespace

namespace {

std::string runBatch(const std::string& script) {
    const std::string cmd = std::string(REZEBATCH) + " -plugin " + MORVEK_MODULE + " -command '" + script + "' 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// The rest of the first output line that begins with "key ".
std::string printed(const std::string& out, const std::string& key) {
    const std::string text = "\n" + out;
    const size_t at = text.find("\n" + key + " ");
    if (at == std::string::npos) return "<missing>";
    const size_t from = at + key.size() + 2;
    return text.substr(from, text.find('\n', from) - from);
}

// A user's batch session: two sculpted planes; a move stroke through the first node's plugs (in
// batch there is no tablet, and a move needs no pressure), undone by the code a stroke's undo
// entry sends; both nodes taken to two levels by MorvekSubdivs; the second linked as a follower,
// the link undone and redone by MEL and then removed.
TEST(StrokeCmdBatch, LevelsStrokeAndFollower) {
    const std::string script =
        "global proc MorvekUpdateSubdivLevelsList() {}"
        "global proc string pts() { string $r = \"\"; float $p[] = `getAttr aShape.vt[0:120]`;"
        " for ($i = 0; $i < size($p); $i++) $r += (\" \" + $p[$i]); return $r; }"
        "polyPlane -n srcA -w 10 -h 10 -sx 10 -sy 10; polyPlane -n srcB -w 10 -h 10 -sx 10 -sy 10;"
        "createNode transform -n a; createNode mesh -n aShape -p a;"
        "createNode transform -n b; createNode mesh -n bShape -p b;"
        "createNode MorvekND -n na; createNode MorvekND -n nb;"
        "connectAttr srcAShape.outMesh na.inputGeom; connectAttr na.outputGeom aShape.inMesh;"
        "connectAttr srcBShape.outMesh nb.inputGeom; connectAttr nb.outputGeom bShape.inMesh;"
        "connectAttr time1.outTime na.inTime; connectAttr time1.outTime nb.inTime;"
        "getAttr aShape.outMesh; getAttr bShape.outMesh;"
        "print (\"FLAT\" + pts() + \"\\n\");"
        "setAttr na.sculptMode 0; setAttr na.commnad 0; setAttr na.execute 1;"
        "createNode transform -n cursor; setAttr na.startX 0; connectAttr cursor.matrix na.brush;"
        "setAttr cursor.translate 0 0.5 0; setAttr cursor.translate 0 1 0;"
        "disconnectAttr cursor.matrix na.brush; setAttr na.commnad 1; setAttr na.execute 1;"
        "print (\"STROKE\" + pts() + \"\\n\");"
        "setAttr na.commnad 6; setAttr na.execute 1000; currentTime 2;"
        "print (\"UNDONE\" + pts() + \"\\n\");"
        "select -r a; MorvekSubdivs -n; select -r b; MorvekSubdivs -n;"
        "print (\"LEVELS \" + `MorvekSubdivs -q -tl` + \" \" + `MorvekSubdivs -q -ac` + \"\\n\");"
        "MorvekFollow -connect na nb; print (\"LINKED \" + `connectionInfo -sfd nb.lead` + \"\\n\");"
        "undo; print (\"UNDO \" + `connectionInfo -sfd nb.lead` + \"|\\n\");"
        "redo; print (\"REDO \" + `connectionInfo -sfd nb.lead` + \"\\n\");"
        "print (\"PARENT \" + `MorvekFollow -q -parent nb` + \"\\n\");"
        "MorvekFollow -disconnect nb; print (\"UNLINKED \" + `MorvekFollow -q -parent nb` + \"|\\n\");"
        "print \"END\\n\";";
    const std::string out = runBatch(script);
    ASSERT_NE(out.find("END"), std::string::npos) << out;
    EXPECT_EQ(printed(out, "LEVELS"), "2 1") << out;
    const std::string flat = printed(out, "FLAT");
    EXPECT_NE(printed(out, "STROKE"), flat) << out;
    EXPECT_EQ(printed(out, "UNDONE"), flat) << out;
    EXPECT_EQ(printed(out, "LINKED"), "na.followers");
    EXPECT_EQ(printed(out, "UNDO"), "|");
    EXPECT_EQ(printed(out, "REDO"), "na.followers");
    EXPECT_EQ(printed(out, "PARENT"), "na");
    EXPECT_EQ(printed(out, "UNLINKED"), "|");
}

// A subdivided node: the stroke must reach the output at either active level. The session's
// display-cache build once posed as an output level change, whose re-evaluation of the animated
// deltas wiped the unsaved stroke. The whole top-level output (21 x 21 vertices) is compared.
TEST(StrokeCmdBatch, StrokeAfterSubdividingReachesOutput) {
    for (const char* active : {"1", "0"}) {
        const std::string script =
            std::string("global proc MorvekUpdateSubdivLevelsList() {}"
                        "global proc string pts() { string $r = \"\"; float $p[] = `getAttr aShape.vt[0:440]`;"
                        " for ($i = 0; $i < size($p); $i++) $r += (\" \" + $p[$i]); return $r; }"
                        "polyPlane -n srcA -w 10 -h 10 -sx 10 -sy 10;"
                        "createNode transform -n a; createNode mesh -n aShape -p a; createNode MorvekND -n na;"
                        "connectAttr srcAShape.outMesh na.inputGeom; connectAttr na.outputGeom aShape.inMesh;"
                        "connectAttr time1.outTime na.inTime; getAttr aShape.outMesh;"
                        "select -r a; MorvekSubdivs -n; MorvekSubdivs -ac ") +
            active +
            ";print (\"LEVELS \" + `MorvekSubdivs -q -tl` + \" \" + `MorvekSubdivs -q -ac` + \"\\n\");"
            "print (\"FLAT\" + pts() + \"\\n\");"
            "setAttr na.sculptMode 0; setAttr na.commnad 0; setAttr na.execute 1;"
            "createNode transform -n cursor; setAttr na.startX 0; connectAttr cursor.matrix na.brush;"
            "setAttr cursor.translate 0 0.5 0; setAttr cursor.translate 0 1 0;"
            "disconnectAttr cursor.matrix na.brush; setAttr na.commnad 1; setAttr na.execute 1;"
            "print (\"STROKE\" + pts() + \"\\n\");"
            "print \"END\\n\";";
        const std::string out = runBatch(script);
        ASSERT_NE(out.find("END"), std::string::npos) << out;
        EXPECT_EQ(printed(out, "LEVELS"), std::string("2 ") + active) << out;
        const std::string flat = printed(out, "FLAT");
        ASSERT_NE(flat, "<missing>") << out;
        EXPECT_NE(printed(out, "STROKE"), flat) << "active level " << active;
    }
}

// A pull stroke through the view, taken back with the stroke undo and drawn again, moves the
// sculpt as the session's first stroke did; so does the first stroke of a second session. Each
// shape is read from a mesh the node exports of its sculpted level (code 4). The depth of a pull
// was measured from the octree's box, which a refit after a stroke or an undo leaves other than
// the session's new tree.
TEST(StrokeCmdBatch, AStrokeAfterAnUndoMovesTheSculptAsTheFirstDid) {
    const std::string script =
        "global proc float[] sculpted(string $node) {"
        "  setAttr ($node + \".commnad\") 4; setAttr ($node + \".execute\") 1;"
        "  string $all[] = `ls -type mesh`; string $m = $all[size($all) - 1];"
        "  int $n[] = `polyEvaluate -v $m`; return `getAttr ($m + \".vt[0:\" + ($n[0] - 1) + \"]\")`; }"
        "global proc int differ(float $a[], float $b[]) {"
        "  if (size($a) != size($b)) return -1; int $d = 0;"
        "  for ($i = 0; $i < size($a); $i += 3)"
        "    if (abs($a[$i] - $b[$i]) + abs($a[$i + 1] - $b[$i + 1]) + abs($a[$i + 2] - $b[$i + 2]) > 0.00001) $d++;"
        "  return $d; }"
        "global proc pull() { viewStroke -tablet 0.8 -steps 20 -0.3 0.25 0.93 0.3 0.25 0.93; }"
        "global proc undoStroke(string $node) { setAttr ($node + \".commnad\") 6; setAttr ($node + \".execute\") 1000; }"
        "polySphere -n head -r 1 -sx 16 -sy 12; string $node = `Morvek -create -node head`;"
        "select -r head; MorvekSubdivs -newsubdiv; MorvekSubdivs -newsubdiv; MorvekSubdivs -outputLevel 2;"
        "MorvekSubdivs -active 2;"
        "setAttr persp.translate 0 0.05 3.6; setAttr persp.rotate 0 0 0;"
        "select -r head; MorvekSculpt -mode 1; MorvekToolContext -edit -brushMode 9 MorvekToolContext1;"
        "setAttr ($node + \".toolSize[9]\") 0.12; setAttr ($node + \".paintPressMult[9]\") 0.08;"
        "float $plain[] = sculpted($node);"
        "pull(); float $first[] = sculpted($node);"
        "undoStroke($node); float $undone[] = sculpted($node);"
        "pull(); float $again[] = sculpted($node);"
        "undoStroke($node); setToolTo selectSuperContext;"
        "select -r head; MorvekSculpt -mode 1; MorvekToolContext -edit -brushMode 9 MorvekToolContext1;"
        "pull(); float $next[] = sculpted($node);"
        "print (\"MOVED \" + differ($plain, $first) + \"\\n\");"
        "print (\"UNDONE \" + differ($plain, $undone) + \"\\n\");"
        "print (\"AGAIN \" + differ($first, $again) + \"\\n\");"
        "print (\"NEXT SESSION \" + differ($first, $next) + \"\\n\");";
    const std::string out =
        shelltest::rezebatchOutput(std::string("-interactive -plugin ") + MORVEK_MODULE + " -command '" + script + "'");
    ASSERT_NE(printed(out, "MOVED"), "<missing>") << out;
    EXPECT_GT(std::stoi(printed(out, "MOVED")), 50) << out;
    EXPECT_EQ(printed(out, "UNDONE"), "0") << out;
    EXPECT_EQ(printed(out, "AGAIN"), "0") << out;
    EXPECT_EQ(printed(out, "NEXT SESSION"), "0") << out;
}

}  // namespace
