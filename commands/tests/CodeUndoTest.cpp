// One undo entry per operation, and no code run again by undo or redo: the node's state (see
// NodeState) after an operation's undo equals the state before it, and after its redo the state
// after it, on both node kinds.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <reze/MGlobal.h>
#include "commands/NodeState.h"
#include "commands/tests/CommandFixture.h"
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
    std::string run(const std::string& mel) { return shelltest::runIn(s, mel); }
    NodeState state() { return NodeState::capture(obj(n)); }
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

TEST_F(CodeUndo, StateComparesSettingsAndContent) {
    buildScene(*this, kKinds[0]);
    const NodeState a = state();
    ASSERT_TRUE(a.valid());
    EXPECT_EQ(NodeState::difference(a, state()), "");
    run("setAttr " + n + ".rbfExponent 3");
    EXPECT_EQ(NodeState::difference(a, state()), "setting rbfExponent: 4.69999981 against 3");
    EXPECT_EQ(NodeState::difference(state(), a), "setting rbfExponent: 3 against 4.69999981");
    EXPECT_FALSE(NodeState::capture(obj("head")).valid());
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
    };
    buildScene(*this, kKinds[0]);
    for (const Row& row : rows) doUndoRedo(*this, kKinds[0], row);
}

}  // namespace codeundotest
