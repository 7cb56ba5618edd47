// Commands on the undo queue as a plug-in's commands use it: an undoable command run with undo on
// is one entry, whose undo and redo reach its own undoIt and redoIt; run with undo off, failing,
// or not undoable, it is no entry. A command argument left out at the end is no parse failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <reze/MArgParser.h>
#include <reze/MGlobal.h>
#include <reze/MPxCommand.h>
#include "core/Commands.h"
#include "core/Host.h"
#include "dg/Graph.h"
#include "testing/HostSession.h"
#include "ProbeNode.h"

using reze::testing::HostSession;

namespace {

// What the probe commands did, in order: "do", "undo", "redo"; a "do" run while the queue runs an
// undo or a redo says so.
std::vector<std::string> g_calls;

// probeUndoable [-fail]: undoable; fails when asked to.
struct UndoableProbe : MPxCommand {
    MStatus doIt(const MArgList& args) override {
        g_calls.push_back(MGlobal::isUndoing() ? "do in undo" : MGlobal::isRedoing() ? "do in redo" : "do");
        return args.length() ? MStatus::kFailure : MStatus::kSuccess;
    }
    MStatus undoIt() override {
        g_calls.push_back("undo");
        return MStatus::kSuccess;
    }
    MStatus redoIt() override {
        g_calls.push_back("redo");
        return MStatus::kSuccess;
    }
    bool isUndoable() const override { return true; }
    static void* creator() { return new UndoableProbe; }
};

struct PlainProbe : UndoableProbe {
    bool isUndoable() const override { return false; }
    static void* creator() { return new PlainProbe; }
};

struct Queue : ::testing::Test {
    HostSession s;
    reze::Commands& commands() { return s.host().commands(); }
    void SetUp() override {
        g_calls.clear();
        ASSERT_TRUE(commands().registerCommand("probeUndoable", UndoableProbe::creator, nullptr, false, nullptr));
        ASSERT_TRUE(commands().registerCommand("probePlain", PlainProbe::creator, nullptr, false, nullptr));
    }
};

TEST_F(Queue, AnUndoableCommandRunWithUndoOnIsOneEntry) {
    ASSERT_TRUE(MGlobal::executeCommand("probeUndoable", true, true));
    EXPECT_EQ(commands().undoDepth(), 1u);
    ASSERT_TRUE(s.mel("undo"));
    EXPECT_EQ(commands().undoDepth(), 0u);
    EXPECT_EQ(commands().redoDepth(), 1u);
    ASSERT_TRUE(s.mel("redo"));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"do", "undo", "redo"}));
    EXPECT_EQ(commands().undoDepth(), 1u);
    EXPECT_EQ(commands().redoDepth(), 0u);
}

TEST_F(Queue, UndoOffAFailureOrACommandThatIsNotUndoableMakeNoEntry) {
    ASSERT_TRUE(MGlobal::executeCommand("probeUndoable", false, false));
    EXPECT_FALSE(MGlobal::executeCommand("probeUndoable -fail", false, true));
    ASSERT_TRUE(MGlobal::executeCommand("probePlain", false, true));
    EXPECT_EQ(commands().undoDepth(), 0u);
    // A new entry drops what could be redone.
    ASSERT_TRUE(s.mel("probeUndoable; probeUndoable; undo"));
    EXPECT_EQ(commands().redoDepth(), 1u);
    ASSERT_TRUE(s.mel("probeUndoable"));
    EXPECT_EQ(commands().redoDepth(), 0u);
    EXPECT_EQ(commands().undoDepth(), 2u);
}

// A node whose reaction to a setAttr runs an undoable command: the command joins the setAttr's
// entry, so one undo takes both back: the old value is written first (the node reacts to it, with
// undo off, and can tell it is an undo), then the command is undone; redo does the command again,
// then writes the value (the node's reaction can tell it is a redo).
TEST_F(Queue, WhatANodesReactionToASetAttrQueuesIsPartOfThatSetAttr) {
    ASSERT_TRUE(s.host().graph().registerNodeType("probe", ProbeNode::id.id(), ProbeNode::creator, ProbeNode::initialize,
                                                  MPxNode::kDependNode, MFn::kPluginDependNode, "node", nullptr));
    ProbeNode::triggerMel = "probeUndoable";
    ASSERT_TRUE(s.mel("createNode probe -n p"));
    const size_t before = commands().undoDepth();
    g_calls.clear();
    ASSERT_TRUE(s.mel("setAttr p.trigger 5"));
    EXPECT_EQ(commands().undoDepth(), before + 1);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"do"}));
    ASSERT_TRUE(s.mel("undo"));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"do", "do in undo", "undo"}));
    EXPECT_EQ(commands().undoDepth(), before);
    std::string value;
    ASSERT_TRUE(s.mel("getAttr p.trigger", &value));
    EXPECT_EQ(value, "0");
    ASSERT_TRUE(s.mel("redo"));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"do", "do in undo", "undo", "redo", "do in redo"}));
    EXPECT_FALSE(MGlobal::isUndoing() || MGlobal::isRedoing());
    EXPECT_EQ(commands().undoDepth(), before + 1);
    ASSERT_TRUE(s.mel("getAttr p.trigger", &value));
    EXPECT_EQ(value, "5");
    ProbeNode::triggerMel.clear();
}

// "undoInfo -stateWithoutFlush off" stops recording and keeps what the queue holds: commands and
// setAttrs run then make no entry (their changes stay), the entries before still undo and redo;
// "on" records again. The query answers the state; a word that is no state is refused.
TEST_F(Queue, UndoStateOffRecordsNothingAndKeepsTheQueue) {
    ASSERT_TRUE(s.mel("createNode transform -n t; probeUndoable"));
    const size_t before = commands().undoDepth();
    std::string state;
    ASSERT_TRUE(s.mel("undoInfo -q -state", &state));
    EXPECT_EQ(state, "1");
    ASSERT_TRUE(s.mel("undoInfo -stateWithoutFlush off; probeUndoable; setAttr t.tx 2; undoInfo -q -swf", &state));
    EXPECT_EQ(state, "0");
    EXPECT_EQ(commands().undoDepth(), before);
    ASSERT_TRUE(s.mel("undoInfo -swf on; setAttr t.tx 3"));
    EXPECT_EQ(commands().undoDepth(), before + 1);
    g_calls.clear();
    std::string tx;
    ASSERT_TRUE(s.mel("undo; undo; getAttr t.tx", &tx));
    EXPECT_EQ(tx, "2");
    EXPECT_EQ(g_calls, std::vector<std::string>{"undo"});
    for (const char* bad : {"undoInfo -swf maybe", "undoInfo -swf", "undoInfo -q", "undoInfo"})
        EXPECT_FALSE(s.mel(bad)) << bad;
    ASSERT_TRUE(s.mel("undoInfo -q -state", &state));
    EXPECT_EQ(state, "1");
}

TEST(CommandArguments, OneLeftOutAtTheEndIsUnreadNotAFailure) {
    MSyntax syntax;
    syntax.addArg(MSyntax::kString);
    syntax.addFlag("-f", "-flag");
    MStatus st;
    MArgList none;
    none.addArg(MString("-f"));
    MArgParser parsed(syntax, none, &st);
    ASSERT_TRUE(st);
    EXPECT_TRUE(parsed.isFlagSet("-f"));
    MString name("kept");
    EXPECT_FALSE(parsed.getCommandArgument(0, name));
    EXPECT_EQ(name, "kept");

    MArgList given;
    given.addArg(MString("node1"));
    MArgParser withName(syntax, given, &st);
    ASSERT_TRUE(st);
    ASSERT_TRUE(withName.getCommandArgument(0, name));
    EXPECT_EQ(name, "node1");

    MArgList tooMany;
    tooMany.addArg(MString("a"));
    tooMany.addArg(MString("b"));
    MArgParser refused(syntax, tooMany, &st);
    EXPECT_FALSE(st);
}

}  // namespace
