// MorvekFollow: the questions and additions a link sends to both nodes, in order; the refusals;
// the link kept in the command's modifier for undo and redo; the queries.
#include <string>
#include <vector>
#include "commands/tests/SculptCommandsFixture.h"

using namespace sculptcmdtest;
using reze::testing::Line;

namespace {

struct FollowCmd : Recorded {
    void SetUp() override {
        Recorded::SetUp();
        run("createNode MorvekND -n lead; createNode MorvekND -n fol; createNode transform -n other");
    }
    std::string parent(const std::string& node) { return run("MorvekFollow -q -parent " + node); }
    // The link as the graph holds it. A query of the command would itself be an undo entry, and
    // would drop what undo left to redo.
    std::string leaderPlug(const std::string& node) { return run("connectionInfo -sfd " + node + ".lead"); }
};

using W = ProtocolWrite;

// The leader is asked first, then the node; the node with fewer items gets the additions, the
// change value of each being the index of the item it adds.
TEST_F(FollowCmd, ConnectMatchesCountsThenLinks) {
    run("setAttr lead.targets 5; setAttr fol.targets 2; setAttr lead.groups 1");
    run("MorvekFollow -connect lead fol");
    const std::vector<W> expected = {
        {"lead", 90, "ex0", 1234, 0},  {"fol", 90, "ex0", 1234, 0},  {"lead", 91, "ex0", 11, 0},
        {"fol", 91, "ex0", 11, 0},     {"lead", 19, "ex0", 100, 0},  {"fol", 19, "ex0", 100, 0},
        {"fol", 22, "ex0", 2, 0},      {"fol", 22, "ex0", 3, 0},     {"fol", 22, "ex0", 4, 0},
        {"lead", 219, "ex0", 100, 0},  {"fol", 219, "ex0", 100, 0},  {"lead", 45, "ex0", 100, 0},
        {"fol", 45, "ex0", 100, 0},    {"fol", 49, "ex0", 0, 0},
    };
    EXPECT_EQ(ProtocolNode::writes, expected);
    EXPECT_EQ(run("getAttr fol.targets"), "5");
    EXPECT_EQ(run("getAttr fol.groups"), "1");
    EXPECT_EQ(leaderPlug("fol"), "lead.followers");

    // Undo takes the link back and leaves the additions; redo links again.
    run("undo");
    EXPECT_EQ(leaderPlug("fol"), "");
    EXPECT_EQ(run("getAttr fol.targets"), "5");
    run("redo");
    EXPECT_EQ(leaderPlug("fol"), "lead.followers");
    EXPECT_EQ(parent("fol"), "lead");
    EXPECT_EQ(run("MorvekFollow -q -numfollowers lead"), "1");
}

TEST_F(FollowCmd, ALeaderWithFewerItemsIsTheOneThatGetsThem) {
    run("setAttr lead.mixTargets 1; setAttr fol.mixTargets 3");
    run("MorvekFollow -connect lead fol");
    std::vector<W> adds;
    for (const W& w : ProtocolNode::writes)
        if (w.code == 220) adds.push_back(w);
    EXPECT_EQ(adds, (std::vector<W>{{"lead", 220, "ex0", 1, 0}, {"lead", 220, "ex0", 2, 0}}));
    EXPECT_EQ(run("getAttr lead.mixTargets"), "3");
}

// Level counts are compared before active levels; a refusal links nothing and succeeds.
TEST_F(FollowCmd, LevelsMustMatchCountFirst) {
    struct Case {
        const char* setup;
        const char* warning;
        size_t questions;
    } cases[] = {
        {"setAttr lead.levels 3; setAttr lead.activeLevel 2", "Morvek: can't follow, numbers of sudivsion levels do not match.", 2},
        {"setAttr lead.activeLevel 1", "Morvek: can't follow, different subdivion levels are selected.", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        run("setAttr lead.levels 1; setAttr lead.activeLevel 0");
        run(c.setup);
        ProtocolNode::writes.clear();
        s.clearJournal();
        run("MorvekFollow -connect lead fol");
        EXPECT_TRUE(s.saw(Line::kWarning, c.warning));
        EXPECT_EQ(ProtocolNode::writes.size(), c.questions);
        EXPECT_EQ(parent("fol"), "");
    }
}

TEST_F(FollowCmd, RefusalsAndTheirTexts) {
    struct Case {
        const char* mel;
        bool succeeds;
        Line::Kind kind;
        const char* text;
    } cases[] = {
        {"MorvekFollow -connect fol fol", true, Line::kInfo, "MorvekFollowCmd fol"},
        {"MorvekFollow -connect nothing fol", false, Line::kError, "MorvekFollowCmd: can not find specified node: nothing"},
        {"MorvekFollow -connect other fol", false, Line::kError, "MorvekFollowCmd: can not find specified node: other"},
        {"MorvekFollow -connect lead other", false, Line::kWarning,
         "MorvekFollowCmd: Morvek node not found or not specified."},
        {"select -cl; MorvekFollow -q -parent", false, Line::kWarning, "MorvekFollowCmd: can not find Morvek node."},
        {"MorvekFollow -bad fol", false, Line::kError, "MorvekFollowCmd: can not parse arguments."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mel);
        s.clearJournal();
        ProtocolNode::writes.clear();
        EXPECT_EQ(bool(s.mel(c.mel)), c.succeeds);
        EXPECT_TRUE(s.saw(c.kind, c.text));
        EXPECT_TRUE(ProtocolNode::writes.empty());
    }
    EXPECT_EQ(parent("fol"), "");
}

TEST_F(FollowCmd, DisconnectIsUndone) {
    run("MorvekFollow -connect lead fol");
    run("MorvekFollow -disconnect fol");
    EXPECT_EQ(leaderPlug("fol"), "");
    run("undo");
    EXPECT_EQ(leaderPlug("fol"), "lead.followers");
    run("redo");
    EXPECT_EQ(leaderPlug("fol"), "");
}

// A leader that follows the node, at any depth, would close a ring around which a leader's
// repeated operations would run without end: refused.
TEST_F(FollowCmd, ALinkThatClosesARingIsRefused) {
    run("createNode MorvekND -n third");
    run("MorvekFollow -connect lead fol; MorvekFollow -connect fol third");
    s.clearJournal();
    EXPECT_FALSE(s.mel("MorvekFollow -connect third lead"));
    EXPECT_TRUE(s.saw(Line::kError, "MorvekFollowCmd: third already follows lead."));
    EXPECT_EQ(parent("lead"), "");
}

TEST_F(FollowCmd, Queries) {
    run("createNode MorvekND -n third; createNode MorvekND -n free");
    EXPECT_EQ(parent("fol"), "");
    EXPECT_EQ(run("MorvekFollow -q -numfollowers lead"), "0");
    run("MorvekFollow -connect lead fol; MorvekFollow -connect fol third");

    // Every sculpt node but the node itself and the nodes that follow it at any depth; its own
    // leader stays.
    std::vector<std::string> candidates;
    ASSERT_TRUE(s.melArray("MorvekFollow -q -candidates lead", candidates));
    EXPECT_EQ(candidates, (std::vector<std::string>{"free"}));
    ASSERT_TRUE(s.melArray("MorvekFollow -q -candidates fol", candidates));
    EXPECT_EQ(candidates, (std::vector<std::string>{"lead", "free"}));

    EXPECT_EQ(parent("third"), "fol");
    EXPECT_EQ(run("MorvekFollow -q -numfollowers fol"), "1");
    EXPECT_EQ(run("MorvekFollow -q -multiSculpt lead"), "0");
    run("MorvekFollow -multiSculpt true lead");
    EXPECT_EQ(run("MorvekFollow -q -multiSculpt lead"), "1");
    EXPECT_EQ(run("getAttr lead.multiSculpt"), "1");
    // In query mode only the query acts.
    ProtocolNode::writes.clear();
    EXPECT_EQ(run("MorvekFollow -q -connect -parent fol"), "lead");
    EXPECT_TRUE(ProtocolNode::writes.empty());
}

}  // namespace
