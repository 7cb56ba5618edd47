// MorvekGroups as the UI scripts run it: each flag's requests to the node in order and the answer
// read back, the cap on groups, the lead of a follower, and the graph edits (curves of
// -reconnect, connections shifted by -delete, the tool commands) with their undo.
#include "tools/tests/PickGroupFixture.h"

using namespace picktest;

namespace {

// The logging node holds three groups.
struct GroupsCommand : Logged {
    void SetUp() override {
        Logged::SetUp();
        run("setAttr n.groups 3");
    }
    std::string sourceOf(int element) {
        return run("listConnections -s 1 -d 0 n.groupTracks[" + std::to_string(element) + "]");
    }
    std::vector<std::string> list(const std::string& mel) {
        std::vector<std::string> out;
        EXPECT_TRUE(s.melArray(mel, out)) << mel;
        return out;
    }
};

}  // namespace

TEST_F(GroupsCommand, EachFlagIsOneRequest) {
    struct Row {
        const char* mel;
        Writes writes;
        const char* result;   // null: not checked
    } rows[] = {
        {"MorvekGroups -q -nn", {}, "n"},
        {"MorvekGroups -q -z 1 2", {"cmd=69", "p0=1", "p1=2", "ex0=222"}, "1"},
        {"MorvekGroups -q -ao", {}, "1"},
        {"MorvekGroups -q -to", {"cmd=45", "ex0=9"}, "3"},
        {"MorvekGroups -q -nm 2", {"p0=2", "cmd=46", "ex0=3"}, nullptr},
        {"MorvekGroups -q -imn 1 3", {"p0=1", "p1=3", "cmd=59", "ex0=8"}, nullptr},
        {"MorvekGroups -q -hk 2", {"p0=2", "cmd=48", "ex0=85"}, "2"},
        {"MorvekGroups -q -fe 0", {"cmd=67", "ex0=86"}, "1"},
        {"MorvekGroups -q -br 1", {"p0=1", "cmd=71", "ex0=70"}, nullptr},
        {"MorvekGroups -q -bg 1", {"p0=1", "cmd=73", "ex0=71"}, nullptr},
        {"MorvekGroups -q -bb 1", {"p0=1", "cmd=75", "ex0=72"}, nullptr},
        {"MorvekGroups -q -bl 2", {"p0=2", "cmd=253", "ex0=9999"}, nullptr},
        {"MorvekGroups -q -jd 2", {"p0=2", "cmd=255", "ex0=99999"}, nullptr},
        {"MorvekGroups -q -jo 1", {}, "0"},
        {"MorvekGroups -q -je", {"cmd=76", "ex0=1004"}, "1"},
        {"MorvekGroups -nm 1 \"Smile\"", {"p0=1", "p2=Smile", "cmd=47", "ex0=4"}, nullptr},
        {"MorvekGroups -ao 0", {"cmd=246", "ex0=235"}, nullptr},
        {"MorvekGroups -cn 2", {"p0=2", "cmd=50", "ex0=343"}, nullptr},
        {"MorvekGroups -lo 1 2", {"p0=1", "p1=2", "cmd=53", "ex0=11"}, nullptr},
        {"MorvekGroups -da 1 2", {"p0=1", "p1=2", "cmd=54", "ex=12"}, nullptr},
        {"MorvekGroups -img 1 3", {"p0=1", "p1=3", "cmd=55", "ex0=13"}, nullptr},
        {"MorvekGroups -mim 1 3", {"p0=1", "p1=3", "cmd=56", "ex0=14"}, nullptr},
        {"MorvekGroups -iv 1 3", {"p0=1", "p1=3", "cmd=58", "ex0=14"}, nullptr},
        {"MorvekGroups -fe 1", {"p0=1", "cmd=68", "ex=13"}, nullptr},
        {"MorvekGroups -dk 2", {"p0=2", "cmd=66", "ex=14"}, nullptr},
        {"MorvekGroups -bk 1 0.5 0.25 1",
         {"p0=1", "p1=0.5", "cmd=70", "ex0=1", "p1=0.25", "cmd=72", "ex0=2", "p1=1", "cmd=74", "ex0=3", "p1=0",
          "cmd=55", "ex0=4", "p1=1", "cmd=55", "ex0=5", "p1=2", "cmd=55", "ex0=6", "p1=3", "cmd=55", "ex0=7"},
         nullptr},
        {"MorvekGroups -cl 2", {"p0=2", "cmd=52", "ex0=1001"}, nullptr},
        {"MorvekGroups -bl 1 4", {"p0=1", "p1=4", "cmd=254", "ex=88888"}, nullptr},
        {"MorvekGroups -jd 1 3", {"p0=1", "p1=3", "cmd=256", "ex=888888", "cmd=251", "ex=100"}, nullptr},
        {"MorvekGroups -jo 1", {}, nullptr},
        {"MorvekGroups -ng", {"cmd=45", "ex0=7", "cmd=49", "ex0=343"}, nullptr},
        // One flag acts: -name comes before -clear.
        {"MorvekGroups -cl 1 -nm 0 \"Brow\"", {"p0=0", "p2=Brow", "cmd=47", "ex0=4"}, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mel);
        const std::string result = run(r.mel);
        EXPECT_EQ(writes(), r.writes);
        if (r.result) {
            EXPECT_EQ(result, r.result);
        }
    }
    EXPECT_EQ(run("getAttr n.groupAnimOn"), "0");
    EXPECT_EQ(run("getAttr n.groupsJointsOn"), "1");
    EXPECT_EQ(run("getAttr n.groups"), "4");
    EXPECT_TRUE(ran("MorvekUpdateGrpButtons"));
    EXPECT_TRUE(ran("UpdateCurrentAE"));
}

// The 41st group is refused before any add request; a follower's new group goes to its lead.
TEST_F(GroupsCommand, NewGroupsRespectTheCapAndTheLead) {
    run("setAttr n.groups 40");
    run("MorvekGroups -ng");
    EXPECT_EQ(writes(), (Writes{"cmd=45", "ex0=7"}));
    EXPECT_EQ(s.lines(Line::kError), (std::vector<std::string>{"MorvekGroupsCmd: can not add any more groups\n"}));

    run("setAttr n.groups 2; createNode MorvekND -n top; connectAttr top.followers n.lead; select outShape");
    run("MorvekGroups -ng");
    EXPECT_EQ(writes(), (Writes{"cmd=45", "ex0=7", "top:cmd=49", "top:ex0=343"}));
}

// -1 makes a curve for every group, coloured; undo takes them away. Without groups nothing is
// made.
TEST_F(GroupsCommand, ReconnectMakesTheCurvesOfTheGroups) {
    run("setAttr n.groups 2; MorvekGroups -rc -1");
    EXPECT_EQ(writes(), (Writes{"cmd=45", "ex=7"}));
    const std::string c0 = sourceOf(0), c1 = sourceOf(1);
    ASSERT_FALSE(c0.empty());
    ASSERT_FALSE(c1.empty());
    EXPECT_EQ(run("getAttr " + c1 + ".useCurveColor"), "1");
    run("undo");
    EXPECT_EQ(sourceOf(0), "");
    EXPECT_EQ(sourceOf(1), "");
    run("redo");
    EXPECT_EQ(sourceOf(1), c1);

    run("setAttr n.groups 0; MorvekGroups -rc -1");
    EXPECT_EQ(run("getAttr -size n.groupTracks"), "2");
}

// Deleting group 1 of three sends the removal to the node alone: the node carries what referred to
// its groups (the curves move down one element with their groups, in edits the command keeps for
// its undo), so the command moves no curve of its own, here where the node is a stand-in.
TEST_F(GroupsCommand, DeleteLeavesTheCurvesToTheNode) {
    run("MorvekGroups -rc -1");
    const std::string c0 = sourceOf(0), c1 = sourceOf(1), c2 = sourceOf(2);
    writes();
    run("MorvekGroups -dg 1");
    EXPECT_EQ(writes(), (Writes{"p0=1", "cmd=51", "ex=3"}));
    EXPECT_EQ(sourceOf(0), c0);
    EXPECT_EQ(sourceOf(1), c1);
    EXPECT_EQ(sourceOf(2), c2);
    run("undo");
    EXPECT_EQ(sourceOf(1), c1);
    EXPECT_EQ(sourceOf(2), c2);
}

// Off, -anim2show answers nothing; on, each group's curve, an unfed element adding nothing and a
// missing one getting a new curve.
TEST_F(GroupsCommand, CurvesToShow) {
    run("MorvekGroups -rc 0; setAttr n.groupTracks[1] 0.5");
    run("setAttr n.groupsActive 0");
    EXPECT_TRUE(list("MorvekGroups -q -as").empty());
    run("setAttr n.groupsActive 1");
    writes();
    const std::vector<std::string> curves = list("MorvekGroups -q -as");
    EXPECT_EQ(writes(), (Writes{"cmd=45", "ex0=99"}));
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_EQ(curves[0], sourceOf(0));
    EXPECT_EQ(curves[1], sourceOf(2));
}

// -blend builds the tool command with its tabs and makes the tool first when it does not exist.
TEST_F(GroupsCommand, BlendAndRecordStartTheTool) {
    run("MorvekGroups -bd 2");
    const std::string made =
        "MorvekGroupContext MorvekGroupContext1;\t\t\t\t\t\t\t\t\tsetToolTo MorvekGroupContext1;\t\t\t\t\t\t\t\t"
        " MorvekGroupContext -edit -groupblend 2 MorvekGroupContext1;";
    EXPECT_TRUE(ran(made));
    EXPECT_EQ(currentTool(), "MorvekGroupContext1");
    EXPECT_EQ(run("MorvekGroupContext -q -groupIdx MorvekGroupContext1"), "2");
    run("MorvekGroups -bd 3");
    EXPECT_TRUE(ran("setToolTo MorvekGroupContext1;\t\t\t\t\t\t\t\t"
                    " MorvekGroupContext -edit -groupblend 3 MorvekGroupContext1;"));
    // Undo and redo go through the command's modifier; the tool stays as it is.
    run("undo; redo");
    EXPECT_EQ(currentTool(), "MorvekGroupContext1");
}

TEST_F(GroupsCommand, WithoutANodeOrWithBadFlags) {
    run("select -cl");
    refuse("MorvekGroups -q -to");
    EXPECT_EQ(s.lines(Line::kWarning),
              (std::vector<std::string>{"MorvekGroupsCmd: select Morvek to display AE correctly."}));
    run("select outShape");
    refuse("MorvekGroups -bogus");
    EXPECT_TRUE(s.saw(Line::kError, "MorvekGroupsCmd: can not parse arguments\n"));
    EXPECT_TRUE(writes().empty());
}
