// One undo entry per operation, and no code run again by undo or redo: the node's state (see
// NodeState) after an operation's undo equals the state before it, and after its redo the state
// after it, on both node kinds: the codes of both tables written by setAttr, the cases,
// and the setting commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MImage.h>
#include "commands/NodeState.h"
#include "commands/tests/CommandFixture.h"
#include "commands/tests/PlayEqualsLoadFixture.h"
#include "core/foundation/KChunkStream.h"
#include "nodes/legacy/MorvekNode.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "plugin/tests/ShellFixture.h"

namespace codeundotest {

using sculpttest::obj;

struct CodeUndo : ::testing::Test {
    shelltest::Environment env;
    reze::testing::HostSession s{shelltest::interactiveOptions()};
    std::string n;
    void SetUp() override {
        ASSERT_TRUE(s.loadPlugin(MORVEK_MODULE)) << s.lastError();
        shelltest::runIn(s, commandtest::uiStubs());
    }
    std::string run(const std::string& mel) { return shelltest::runIn(s, playtest::onNode(mel, n)); }
    NodeState state() { return NodeState::capture(obj(n)); }
    double y(int vertex) { return playtest::shapePoints(s, "headShape")[vertex].y; }
    // The number of targets, asked through the plugs (no setAttr, so nothing joins the undo queue).
    int targets() {
        MFnDependencyNode fn(obj(n));
        fn.findPlug("commnad").setValue(19);
        fn.findPlug("execute0").setValue(1);
        return fn.findPlug("param0").asInt();
    }
};

// The plane "head" (2 x 2, 4 x 4 faces) with a node of the kind made by `create`, its time the
// scene's, one target stored, one mix target made and the node selected.
struct Kind {
    const char* name;
    const char* create;
    const char* setUp;   // $n: the node
};
const Kind kKinds[] = {{"sculpt node", "Morvek -create -node head", ""},
                       {"legacy node", "MorvekNew -geometry head -isdeformer", "connectAttr -f time1.outTime $n.inTime;"}};

void buildScene(CodeUndo& t, const Kind& kind) {
    t.run("file -f -new; polyPlane -n head -w 2 -h 2 -sx 4 -sy 4; currentTime 1;");
    t.n = t.run(kind.create);
    ASSERT_FALSE(t.n.empty()) << kind.name;
    std::string setUp = kind.setUp;
    if (size_t at = setUp.find("$n"); at != std::string::npos) setUp.replace(at, 2, t.n);
    t.run(setUp + "select -r " + t.n + "; MorvekMixTarget -nt; select -r " + t.n);
    t.run("getAttr head.vt[0]");
}

// One operation: its MEL, and the plug it must change (empty: the content).
struct Row {
    const char* mel;
    const char* plug;
};

// Does the row, undoes it, redoes it: undo gives the state before (and the plug's value, stored
// or not), redo the state after.
void doUndoRedo(CodeUndo& t, const Kind& kind, const Row& row) {
    SCOPED_TRACE(std::string(kind.name) + ": " + row.mel);
    const std::string plug = *row.plug ? "getAttr " + t.n + "." + row.plug : std::string("");
    const std::string valueBefore = *row.plug ? t.run(plug) : "";
    const NodeState before = t.state();
    ASSERT_TRUE(before.valid());
    t.run(row.mel);
    const NodeState after = t.state();
    const std::string valueAfter = *row.plug ? t.run(plug) : "";
    if (*row.plug) ASSERT_NE(valueBefore, valueAfter) << "the operation left " << row.plug;
    else ASSERT_NE(NodeState::difference(before, after), "") << "the operation changed nothing";
    t.run("undo");
    EXPECT_EQ(NodeState::difference(before, t.state()), "") << "after undo";
    if (*row.plug) EXPECT_EQ(t.run(plug), valueBefore) << "after undo";
    t.run("redo");
    EXPECT_EQ(NodeState::difference(after, t.state()), "") << "after redo";
    if (*row.plug) EXPECT_EQ(t.run(plug), valueAfter) << "after redo";
    t.run("undo");
}

// A code written by setAttr runs once: its undo gives back what was there before, its redo what
// the code left, and neither runs it again.
TEST_F(CodeUndo, DisplacementImportIsUndoneNotImportedAgain) {
    MImage image;
    image.create(8, 8, 4, MImage::kByte);
    unsigned char* p = image.pixels();
    for (unsigned int i = 0; i < 64; ++i) p[4 * i] = p[4 * i + 1] = p[4 * i + 2] = 0, p[4 * i + 3] = 255;
    const std::string black = shelltest::tempDir() + "/codeUndoBlack" + std::to_string(getpid()) + ".png";
    image.writeToFile(black.c_str(), "png");
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        buildScene(*this, kind);
        ASSERT_NEAR(y(12), 0.0, 1e-6);
        const int code = std::string(kind.name) == "sculpt node" ? 129 : 123;
        run("setAttr -type \"string\" $n.dimpDispFile \"" + black + "\"; setAttr $n.dispImpCenter 1;"
            "setAttr $n.dispImpStrength 1; setAttr $n.commnad " + std::to_string(code) + "; setAttr $n.execute 1;");
        EXPECT_NEAR(y(12), -0.5, 1e-4);
        run("undo");
        EXPECT_NEAR(y(12), 0.0, 1e-4) << "after undo";
        run("redo");
        EXPECT_NEAR(y(12), -0.5, 1e-4) << "after redo";
    }
    std::remove(black.c_str());
}

TEST_F(CodeUndo, TargetCodesAreUndoneOnce) {
    struct Case {
        const Kind& kind;
        const char* mel;
        int change;   // what the code does to the number of targets
    };
    const Case cases[] = {
        {kKinds[0], "setAttr $n.param0 2; setAttr $n.commnad 23; setAttr $n.execute 1;", -1},
        {kKinds[1], "setAttr $n.commnad 22; setAttr $n.execute0 1;", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind.name) + ": " + c.mel);
        buildScene(*this, c.kind);
        const int before = targets();
        run(c.mel);
        EXPECT_EQ(targets(), before + c.change);
        s.clearJournal();
        run("undo");
        EXPECT_EQ(targets(), before) << "after undo";
        y(0);
        run("redo");
        EXPECT_EQ(targets(), before + c.change) << "after redo";
        // The content read back is the node's own: no word of an older version as it is taken up.
        y(0);
        for (const std::string& warning : s.lines(reze::testing::Line::kWarning)) ADD_FAILURE() << warning;
    }
}

// A code a script writes after a command of the plug-in (one that ends without a redo of its
// own) takes its own entry: one undo takes the code back and leaves the command's work.
TEST_F(CodeUndo, ACodeWrittenAfterACommandHasItsOwnEntry) {
    buildScene(*this, kKinds[0]);
    for (const char* command : {"Morvek -importdstren 0.5", "Morvek -importddfile \"none.png\"", "Morvek -zerowork"}) {
        SCOPED_TRACE(command);
        run(std::string("select -r $n; ") + command);
        const int before = targets();
        s.clearJournal();
        run("setAttr $n.param0 2; setAttr $n.commnad 23; setAttr $n.execute 1;");
        ASSERT_EQ(targets(), before - 1);
        run("undo");
        EXPECT_EQ(targets(), before) << "after undo";
        EXPECT_EQ(run("Morvek -q -importdstren"), "0.5");
    }
}

// Every code of a node kind's table that changes the node, written by setAttr as a script writes
// it: one undo gives back the state before, its redo the state after, and neither prints a thing
// (no code runs again). The codes come from the node's own lists, so that a code added to them is
// checked at once. The codes run one after another on one scene, each from the state the code
// before it left redone, and are compared in memory (no save, no picture): the whole table of a
// kind costs a few tens of seconds, each kind a test of its own.
struct EveryCodeTable {
    const Kind& kind;
    bool (*has)(int);
    const MorvekUnreadStateCodes& (*codes)();
};

void everyCodeIsUndoneByOneUndo(CodeUndo& t, const EveryCodeTable& table) {
    buildScene(t, table.kind);
    // The scene settles at its first undo (the node's first evaluation after a read back sets what
    // it sets once).
    t.run("setAttr $n.commnad 3; setAttr $n.execute 1; undo; getAttr head.vt[0]");
    NodeState before = t.state();
    int changing = 0;
    for (int code = 0; code < 512; ++code) {
        if (!table.has(code) || !table.codes().changesContent(code)) continue;
        ++changing;
        SCOPED_TRACE(std::string(table.kind.name) + ": code " + std::to_string(code));
        // A code that refuses (no operands given) must leave the node as it was all the same.
        t.s.mel(playtest::onNode("setAttr $n.commnad " + std::to_string(code) + "; setAttr $n.execute 1;", t.n));
        NodeState after = t.state();
        t.s.clearJournal();
        t.run("undo");
        EXPECT_EQ(NodeState::difference(before, t.state()), "") << "after undo";
        t.run("redo");
        NodeState redone = t.state();
        EXPECT_EQ(NodeState::difference(after, redone), "") << "after redo";
        before = std::move(redone);
        for (const reze::testing::Line& line : t.s.journal())
            EXPECT_TRUE(line.kind == reze::testing::Line::kMel || line.text.rfind("// Undo: ", 0) == 0 ||
                        line.text.rfind("// Redo: ", 0) == 0)
                << line.text;
    }
    EXPECT_GT(changing, 100);
}

// Each kind's table is a suite of its own, so that a parallel run can take them apart.
using CodeUndoSculptTable = CodeUndo;
using CodeUndoLegacyTable = CodeUndo;

TEST_F(CodeUndoSculptTable, EveryCodeThatChangesTheNodeIsUndoneByOneUndo) {
    everyCodeIsUndoneByOneUndo(*this, {kKinds[0], &MorvekNode2::hasOperation, &MorvekNode2::contentCodes});
}

TEST_F(CodeUndoLegacyTable, EveryCodeThatChangesTheNodeIsUndoneByOneUndo) {
    everyCodeIsUndoneByOneUndo(*this, {kKinds[1], &MorvekNode::hasOperation, &MorvekNode::contentCodes});
}

TEST_F(CodeUndo, StateComparesSettingsAndContent) {
    buildScene(*this, kKinds[0]);
    const NodeState a = state();
    ASSERT_TRUE(a.valid());
    EXPECT_EQ(NodeState::difference(a, state()), "");
    run("setAttr " + n + ".rbfExponent 3");
    EXPECT_EQ(NodeState::difference(a, state()), "setting rbfExponent: 4.69999981 against 3");
    EXPECT_EQ(NodeState::difference(state(), a), "setting rbfExponent: 3 against 4.69999981");
    EXPECT_FALSE(NodeState::capture(obj("head")).valid());
    // An array element made since, with a value of its own, is a setting one state has and the
    // other lacks, whichever comes first; a change of the content alone is told as the content's.
    run("setAttr " + n + ".rbfExponent 4.7; setAttr " + n + ".toolSize[37] 0.5");
    const NodeState b = state();
    EXPECT_EQ(NodeState::difference(a, b), "setting toolSize[37]: none against 0.5");
    EXPECT_EQ(NodeState::difference(b, a), "setting toolSize[37]: 0.5 against none");
    run("select -r " + n + "; MorvekTarget -n 0 \"Smile\"");
    EXPECT_EQ(NodeState::difference(b, state()).rfind("content as a save writes it: first differs at byte ", 0), 0u)
        << NodeState::difference(b, state());
}

// A node whose content is larger than a stream's first steps of growth (a sphere of 96 x 96 faces
// with two levels and targets stored at the finest), so that room made for it at once moves the
// stream to the range that holds the largest: captured again, with room made for the size it had,
// it reads as before; an operation on it is undone to the state before and redone to the
// state after, and each state read again after the undo and redo is the same.
TEST_F(CodeUndo, ALargeContentIsKeptAndPutBackExactly) {
    run("file -f -new; polySphere -n head -r 1 -sx 96 -sy 96; currentTime 1;");
    n = run("Morvek -create -node head");
    ASSERT_FALSE(n.empty());
    run("select -r $n; MorvekSubdivs -newsubdiv; MorvekSubdivs -newsubdiv; getAttr head.vt[0];"
        "MorvekTarget -load 0; MorvekTarget -load 1; MorvekTarget -load 2; MorvekTarget -load 3;"
        "MorvekTarget -load 4; MorvekTarget -load 5;");
    DorvantaSDK::KChunkStream content;
    ASSERT_EQ(content.BeginWrite(), 0);
    ASSERT_EQ(NodeState::engineOf(obj(n))->WriteTo(content, false), 0);
    ASSERT_GT(content.GetSize(), 3 * DorvantaSDK::KChunkStream::kGrowStep);
    const NodeState before = state();
    EXPECT_EQ(NodeState::difference(before, state()), "");
    run("select -r $n; MorvekSubdivs -delsubdiv");
    const NodeState after = state();
    ASSERT_NE(NodeState::difference(before, after), "");
    for (int pass = 0; pass < 2; ++pass) {
        run("undo");
        EXPECT_EQ(NodeState::difference(before, state()), "") << "after undo " << pass;
        run("redo");
        EXPECT_EQ(NodeState::difference(after, state()), "") << "after redo " << pass;
    }
}

// A setting command's undo gives the setting back (with what the command did to the content).
TEST_F(CodeUndo, SettingCommandsUndoTheirSettings) {
    const Row rows[] = {
        {"MorvekGroups -ao 0", "groupAnimOn"},
        {"MorvekPose -ex 3", "rbfExponent"},
        {"MorvekPose -sc 2", "rbfScale"},
        {"MorvekPose -lv 1", "liveRbfUpdate"},
        {"MorvekPose -uw 5", "poseWeightsBlurIter"},
        {"MorvekPose -jo 0", "poseJointsOn"},
        {"MorvekPose -ao 0", "poseAnimOn"},
        {"MorvekMixTarget -ta", "mixTracksOn"},
        {"MorvekMixTarget -ak 1", "mixAutokey"},
        {"MorvekMixTarget -co 0", "mixTargComp"},
        {"MorvekMixTarget -k 0", ""},
        {"Morvek -wrapUVs 1", "wrapUVs"},
    };
    buildScene(*this, kKinds[0]);
    for (const Row& row : rows) doUndoRedo(*this, kKinds[0], row);
}

}  // namespace codeundotest
