// A group recording (MorvekGroups -record) as a user makes one, in one interactive session with
// the module loaded: its undo ends a recording that still runs and gives back the keys and the
// time there were, and no tick moves the time afterwards; its redo gives back the keys and the
// time the recording left, and records nothing again. A small ball with a keyed group, and a
// follower that the recording reaches too.
#include <string>
#include <vector>

#include "commands/NodeState.h"
#include "commands/tests/CommandFixture.h"

namespace {

// The pad point (0.5, 0.5) / 0.707106 packed into a key value.
const char* const kMember0 = "0.0003207326510229064";

struct GroupRecordUndo : ::testing::Test {
    shelltest::Environment env;
    reze::testing::HostSession s{shelltest::interactiveOptions()};
    std::string run(const std::string& mel) { return shelltest::runIn(s, mel); }
    void SetUp() override {
        ASSERT_TRUE(s.loadPlugin(MORVEK_MODULE)) << s.lastError();
        run(commandtest::uiStubs());
        run("global proc MorvekGroupRecordDlg(int $on) {} global proc MorvekGroupRecordDlgLabel(int $n) {}"
            "global proc MorvekResetAEModes() {} global proc release_morvekRecordGroupBox() {}");
        run("polySphere -n ball -r 1 -sx 12 -sy 8; polySphere -n other -r 1 -sx 12 -sy 8;");
        n = run("Morvek -create -node ball");
        f = run("Morvek -create -node other");
        run("select -r " + f + "; MorvekFollow -c " + n + "; select -r " + n + ";");
        run("MorvekTarget -d 0; MorvekGroups -ng; MorvekGroups -lo 0 0;");
        run(std::string("setKeyframe -t 6 -v ") + kMember0 + " " + n + ".groupTracks[0]; setKeyframe -t 48 -v " +
            kMember0 + " " + n + ".groupTracks[0]; currentTime 6; select -r ball");
    }
    std::string n, f;
    std::string now() { return run("currentTime -q"); }
    NodeState state(const std::string& node) { return NodeState::capture(commandtest::obj(node)); }
    // The recorder's timer, ticking for that many ticks of its period.
    void ticks(int count) {
        for (int i = 0; i < count; ++i) s.advanceClock(0.031);
    }
};

TEST_F(GroupRecordUndo, UndoEndsTheRecordingAndGivesTheTimeBack) {
    const NodeState before[2] = {state(n), state(f)};
    run("MorvekGroups -rec 0");
    // The four seconds' countdown from the first frame, then three recorded frames.
    ticks(4 * 33 + 4);
    const std::string timeLeft = now();
    ASSERT_NE(timeLeft, "6");
    ASSERT_NE(NodeState::difference(before[0], state(n)), "");

    run("undo");
    EXPECT_EQ(now(), "6");
    // The recording ended with its undo: nothing ticks on.
    ticks(3);
    EXPECT_EQ(now(), "6");
    EXPECT_EQ(NodeState::difference(before[0], state(n)), "");
    EXPECT_EQ(NodeState::difference(before[1], state(f)), "");

    run("redo");
    const NodeState left[2] = {state(n), state(f)};
    EXPECT_EQ(now(), timeLeft);
    EXPECT_NE(NodeState::difference(before[0], left[0]), "");
    ticks(3);
    EXPECT_EQ(now(), timeLeft);
    EXPECT_EQ(NodeState::difference(left[0], state(n)), "");
    EXPECT_EQ(NodeState::difference(left[1], state(f)), "");
    // The redo gave back what the undo took: a second undo gives back the start again.
    run("undo");
    EXPECT_EQ(now(), "6");
    EXPECT_EQ(NodeState::difference(before[0], state(n)), "");
}

}  // namespace
