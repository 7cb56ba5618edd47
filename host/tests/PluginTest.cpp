// Plug-in loading, registration, commands and their undo, typed MEL results, messages and the
// idle pump, through the test plug-in.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include <cstdlib>
#include <reze/MGlobal.h>
#include <reze/MDGModifier.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MSelectionList.h>
#include <reze/MIntArray.h>
#include <reze/MStringArray.h>
#include <sys/wait.h>
#include <reze/MPxCommand.h>
#include "core/Commands.h"
#include "core/Host.h"
#include "core/Messages.h"
#include "testing/HostSession.h"

using reze::testing::HostSession;
using reze::testing::Line;

namespace {

struct Loaded : ::testing::Test {
    HostSession s;
    void SetUp() override { ASSERT_TRUE(s.loadPlugin(REZE_TEST_PLUGIN)) << s.lastError(); }
    std::string run(const std::string& mel) {
        std::string r;
        EXPECT_TRUE(s.mel(mel, &r)) << mel << "\n" << s.lastError();
        return r;
    }
};

TEST_F(Loaded, ProtocolAnswersInsideTheTriggerWrite) {
    run("createNode testNode -n lead; createNode testNode -n f1; createNode testNode -n f2;");
    run("setAttr lead.input1 3; setAttr lead.param0 4; setAttr lead.commnad 1; setAttr lead.execute 1");
    EXPECT_EQ(run("getAttr lead.param0"), "11");
    // Nested: the lead drives each follower through the same protocol and sums their answers.
    run("connectAttr lead.followers f1.message; connectAttr lead.followers f2.message");
    run("setAttr f2.input1 10; setAttr lead.param0 1; setAttr lead.commnad 3; setAttr lead.execute 2");
    EXPECT_EQ(run("getAttr lead.param0"), std::to_string((1 * 2 + 1) + (1 * 2 + 10)));
    // The trigger write reports the reaction's failure.
    MGlobal::executeCommand("setAttr lead.commnad 2");
    MFnDependencyNode lead;
    MSelectionList sel;
    sel.add("lead");
    MObject o;
    sel.getDependNode(0, o);
    EXPECT_EQ(MFnDependencyNode(o).findPlug("execute").setValue(5).statusCode(), MStatus::kFailure);
}

TEST_F(Loaded, PluginDataIsSetThroughItsAsciiReader) {
    run("createNode testNode -n holder");
    EXPECT_EQ(run("testQuery -blob holder"), "-1");   // starts empty
    run("setAttr holder.blob -type testBlob 42");
    EXPECT_EQ(run("testQuery -blob holder"), "42");
    EXPECT_EQ(run("getAttr -type holder.blob"), "testBlob");
    EXPECT_FALSE(s.mel("setAttr holder.blob -type testBlob notANumber"));
    EXPECT_FALSE(s.mel("setAttr holder.input1 -type testBlob 1"));   // the attribute does not take it
    EXPECT_EQ(run("testQuery -blob holder"), "42");
}

TEST_F(Loaded, ComputeIsPulledThroughMel) {
    run("createNode testNode -n a; setAttr a.input1 2; setAttr a.input2 4.5");
    EXPECT_EQ(run("getAttr a.output"), "9");
    EXPECT_FALSE(s.mel("setAttr a.output 3"));
    EXPECT_TRUE(s.saw(Line::kError, "is not writable"));
}

TEST_F(Loaded, UndoAndRedoReplayTheCommandModifier) {
    EXPECT_EQ(run("testCmd -create made"), "made");
    run("testCmd -value made 6.5");
    EXPECT_EQ(run("getAttr made.input1"), "6.5");
    run("undo");
    EXPECT_EQ(run("getAttr made.input1"), "1");
    run("undo");
    EXPECT_EQ(run("objExists made"), "0");
    run("redo");
    EXPECT_EQ(run("objExists made"), "1");
    run("redo");
    EXPECT_EQ(run("getAttr made.input1"), "6.5");
    // Built-in edits are undoable too.
    run("setAttr made.input2 3; connectAttr made.output made.input1");
    run("undo; undo");
    EXPECT_EQ(run("getAttr made.input2"), "1");
    EXPECT_EQ(run("connectAttr made.output made.input1"), "Connected made.o to made.i1.");
}

TEST_F(Loaded, ModifierMelRunsAtDoItAndUndoes) {
    MDGModifier m;
    m.commandToExecute("createNode testNode -n viaMel");
    EXPECT_EQ(run("objExists viaMel"), "0");
    ASSERT_TRUE(m.doIt());
    EXPECT_EQ(run("objExists viaMel"), "1");
    ASSERT_TRUE(m.undoIt());
    EXPECT_EQ(run("objExists viaMel"), "0");
    ASSERT_TRUE(m.doIt());
    EXPECT_EQ(run("objExists viaMel"), "1");
}

TEST_F(Loaded, ExecuteCommandWithUndoOffNeverQueues) {
    run("testCmd -create keep");
    ASSERT_TRUE(MGlobal::executeCommand("testCmd -value keep 9", false, false));
    run("undo");   // undoes the create: the value command never joined the queue
    EXPECT_EQ(run("objExists keep"), "0");
}

TEST_F(Loaded, ExecuteCommandGivesTypedResults) {
    int i = 0;
    double d = 0;
    MString str;
    MStringArray arr;
    MIntArray ints;
    ASSERT_TRUE(MGlobal::executeCommand("testQuery -int", i));
    ASSERT_TRUE(MGlobal::executeCommand("testQuery -double", d));
    ASSERT_TRUE(MGlobal::executeCommand("testQuery -string", str));
    ASSERT_TRUE(MGlobal::executeCommand("testQuery -array", arr));
    ASSERT_TRUE(MGlobal::executeCommand("ls -type testNode", arr));
    EXPECT_EQ(i, 7);
    EXPECT_DOUBLE_EQ(d, 2.5);
    EXPECT_EQ(str, "text");
    EXPECT_EQ(arr.length(), 0u);
    ASSERT_TRUE(MGlobal::executeCommand("testQuery -array", arr));
    ASSERT_EQ(arr.length(), 2u);
    EXPECT_EQ(arr[1], "b");
    EXPECT_FALSE(MGlobal::executeCommand("testQuery -bogus", i));
    EXPECT_EQ(MGlobal::rezeState(), MGlobal::kBatch);
    EXPECT_EQ(run("testQuery -state"), "batch");
}

TEST_F(Loaded, SyntaxParsesFlagsQueryAndObjects) {
    run("createNode testNode -n p; createNode testNode -n q");
    EXPECT_EQ(run("testCmd -q -count p q"), "2");
    EXPECT_EQ(run("testCmd -query -n p"), "1");
    s.clearJournal();
    EXPECT_FALSE(s.mel("testCmd -bogus"));
    EXPECT_EQ(s.lines(Line::kError).front(), "Invalid flag '-bogus'");
    EXPECT_TRUE(s.saw(Line::kError, "TestCmd: can not parse arguments"));
    EXPECT_FALSE(s.mel("testCmd -value p notANumber"));
    EXPECT_TRUE(s.saw(Line::kError, "is not a number"));
    EXPECT_FALSE(s.mel("testCmd -q -count nothere"));
}

TEST_F(Loaded, ContextCommandsMakeEditAndQueryNamedContexts) {
    EXPECT_EQ(run("testContext -size 2 ctxA"), "ctxA");
    EXPECT_EQ(run("testContext -q -size ctxA"), "2");
    run("testContext -e -size 5.5 ctxA");
    EXPECT_EQ(run("testContext -query -size ctxA"), "5.5");
    EXPECT_EQ(run("testContext -exists ctxA"), "1");
    EXPECT_EQ(run("testContext -exists nope"), "0");
    EXPECT_EQ(run("testContext -size 3"), "testContext1");
    EXPECT_EQ(run("testContext"), "testContext2");
    EXPECT_FALSE(s.mel("testContext -e -size 1 nope"));
    EXPECT_FALSE(s.mel("testContext -size notANumber"));
}

TEST_F(Loaded, IdleCommandsAndTimersRunOnThePump) {
    run("createNode testNode -n idle; setAttr idle.commnad 4; setAttr idle.execute 1");
    EXPECT_EQ(run("getAttr idle.param0"), "0");
    EXPECT_GE(s.pump(), 1);
    EXPECT_EQ(run("getAttr idle.param0"), "44");
    auto counts = [&] {
        std::vector<std::string> c;
        EXPECT_TRUE(s.melArray("testQuery -counts", c));
        return c;
    };
    EXPECT_EQ(counts()[1], "0");
    s.advanceClock(0.01);
    EXPECT_EQ(counts()[1], "0");   // not due yet
    s.advanceClock(0.05);
    EXPECT_EQ(counts()[1], "1");
    s.advanceClock(0.05);
    EXPECT_EQ(counts()[1], "2");
}

TEST_F(Loaded, NodeAddedCallbacksFilterByTypeAndEventsFireAfterChanges) {
    run("createNode testNode; createNode testNode");
    std::vector<std::string> c;
    ASSERT_TRUE(s.melArray("testQuery -counts", c));
    EXPECT_EQ(c[0], "2");
    run("select testNode1");
    ASSERT_TRUE(s.melArray("testQuery -counts", c));
    EXPECT_EQ(c[2], "1");
    EXPECT_EQ(run("ls -sl"), "testNode1");
}

TEST_F(Loaded, UnloadRemovesEverythingAndRefusesWhileNodesExist) {
    run("createNode testNode -n blocker");
    EXPECT_FALSE(s.unloadPlugin("rezeTestPlugin"));
    EXPECT_TRUE(s.saw(Line::kError, "deregister testNode"));
    EXPECT_EQ(run("whatIs testCmd"), "Command");
    MSelectionList held;   // a handle that outlives the deleted node and the library
    held.add("blocker");
    run("delete blocker; flushUndo");
    EXPECT_TRUE(s.unloadPlugin("rezeTestPlugin"));
    EXPECT_EQ(run("whatIs testCmd"), "Unknown");
    MObject gone;
    held.getDependNode(0, gone);
    EXPECT_EQ(MFnDependencyNode(gone).typeName(), "node");
    held.clear();
    gone = MObject();
    EXPECT_FALSE(s.mel("createNode testNode"));
    // And it loads again.
    EXPECT_TRUE(s.loadPlugin(REZE_TEST_PLUGIN));
    EXPECT_EQ(run("createNode testNode"), "testNode1");
}

void* dummyCommand() { return nullptr; }

TEST(PluginLoad, TakenNameFailsTheStartAndKeepsEarlierRegistrations) {
    HostSession s;
    ASSERT_TRUE(s.host().commands().registerCommand("testQuery", dummyCommand, nullptr, false, nullptr));
    EXPECT_FALSE(s.loadPlugin(REZE_TEST_PLUGIN));
    // MStatus::perror: the caller's text, then the status.
    EXPECT_TRUE(s.saw(Line::kError, "register testQuery: (kFailure): Unexpected failure"));
    EXPECT_FALSE(s.saw(Line::kInfo, "test plug-in loaded"));
    std::string r;
    EXPECT_TRUE(s.mel("whatIs testCmd", &r));
    EXPECT_EQ(r, "Command");
    EXPECT_TRUE(s.mel("createNode testNode", &r));
}

TEST(PluginLoad, MissingFileIsAClearError) {
    HostSession s;
    EXPECT_FALSE(s.mel("loadPlugin \"/nonexistent/plugin.so\""));
    EXPECT_NE(s.lastError().find("was not found"), std::string::npos);
}

TEST(Rezebatch, RunsCommandsAndFailsOnTheFirstError) {
    std::string base = std::string(REZEBATCH) + " -plugin " + REZE_TEST_PLUGIN;
    auto code = [](const std::string& cmd) {
        int rc = std::system((cmd + " >/dev/null 2>&1").c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    };
    EXPECT_EQ(code(base + " -command \"createNode testNode -n x; setAttr x.input1 2\""), 0);
    EXPECT_EQ(code(base + " -command \"createNode testNode\" -command \"noSuchCommand\" -command \"print 1\""), 1);
    EXPECT_EQ(code(base + " -command \"testCmd -bogus\""), 1);
    EXPECT_EQ(code(std::string(REZEBATCH) + " -plugin /nonexistent.so -command \"print 1\""), 1);
    EXPECT_EQ(code(std::string(REZEBATCH) + " -bogus"), 2);
    EXPECT_EQ(code(std::string(REZEBATCH) + " -file /nonexistent/scene.ma -command \"print 1\""), 1);
    // Idle work that fails makes the run fail too.
    EXPECT_EQ(code(base + " -command \"evalDeferred \\\"noSuchCommand\\\"\""), 1);
    // An error shown by MEL that goes on (here caught) fails the run only with -strict.
    const std::string caught = " -command 'catch(`testCmd -bogus`); print 1'";
    EXPECT_EQ(code(base + caught), 0);
    EXPECT_EQ(code(base + " -strict" + caught), 1);
    EXPECT_EQ(code(base + " -strict -command \"print 1\""), 0);
    // A window needs a display: without one the run says so instead of aborting in Qt.
    EXPECT_EQ(code("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= " + base + " -interactive -loop"), 2);
    // Nor does a platform that shows no window: it would run on with nothing on screen.
    EXPECT_EQ(code("env DISPLAY=:0 QT_QPA_PLATFORM=offscreen " + base + " -interactive -loop"), 2);
}

// Each step's seconds and memory on standard error, in the order the steps ran, and nothing of
// that without the switch.
TEST(Rezebatch, TimingsReportEachStepOnStandardError) {
    const std::string err = ::testing::TempDir() + "rezebatch_timings.txt";
    auto run = [&](const std::string& args) {
        const std::string cmd = std::string(REZEBATCH) + args + " >/dev/null 2>" + err;
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::ifstream in(err);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("rezebatch: ", 0) == 0) lines.push_back(line);
        return lines;
    };
    const std::vector<std::string> lines =
        run(" -timings -command \"createNode transform -n a\" -command \"print 1\"");
    ASSERT_EQ(lines.size(), 2u);
    std::regex row("rezebatch: step ([12]) [0-9]+\\.[0-9]{3} s, peak ([0-9]+) MB, process peak ([0-9]+) MB: (.*)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, row)) << lines[0];
    EXPECT_EQ(m[1], "1");
    EXPECT_EQ(m[4], "createNode transform -n a");
    EXPECT_GT(std::stoi(m[2]), 0);
    EXPECT_GE(std::stoi(m[3]), std::stoi(m[2]));
    ASSERT_TRUE(std::regex_match(lines[1], m, row)) << lines[1];
    EXPECT_EQ(m[1], "2");
    EXPECT_TRUE(run(" -command \"print 1\"").empty());
}

}  // namespace

// The pump gives the heap's free memory back once the work MEL left is done: once after MEL
// has run (idle MEL included), not while idle work is still queued, not again until more MEL
// runs, and not more often than its interval however often MEL runs.
TEST(IdlePump, GivesFreeMemoryBackOnceAfterMelRan) {
    HostSession s;
    auto& messages = s.host().messages();
    s.pump();
    const int start = messages.memoryReleases;
    s.advanceClock(1.0);
    EXPECT_EQ(messages.memoryReleases, start);  // nothing ran since

    ASSERT_TRUE(s.mel("int $x = 1;"));
    s.pump();
    EXPECT_EQ(messages.memoryReleases, start + 1);

    // MEL that runs again within the interval waits for the first pump past it.
    ASSERT_TRUE(s.mel("$x = 2;"));
    s.pump();
    s.advanceClock(0.1);
    EXPECT_EQ(messages.memoryReleases, start + 1);
    s.advanceClock(reze::Messages::kReleaseInterval);
    EXPECT_EQ(messages.memoryReleases, start + 2);
    s.advanceClock(1.0);
    EXPECT_EQ(messages.memoryReleases, start + 2);

    // Idle MEL runs first; the release follows in the same pump, once the queue is empty.
    ASSERT_TRUE(s.mel("evalDeferred \"$x = 3\";"));
    s.advanceClock(1.0);
    EXPECT_EQ(messages.memoryReleases, start + 3);
    std::string x;
    ASSERT_TRUE(s.mel("$x", &x));
    EXPECT_EQ(x, "3");
}
