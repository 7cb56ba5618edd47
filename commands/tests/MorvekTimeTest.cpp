// "MorvekTime": the scene time into a sculpt node and one anim curve per performance group.
#include "commands/tests/NodeCommandFixture.h"

namespace {

using namespace nodecmdtest;

struct MorvekTimeTest : Loaded {
    // A sculpt node on a plane, evaluated once so that it holds its engine; not yet wired to time.
    std::string node;
    void SetUp() override {
        Loaded::SetUp();
        run("polyPlane -n flat");
        node = run("Morvek -create -node flat");
        points("flatShape");
        run("disconnectAttr time1.outTime " + node + ".inTime");
    }
    void addGroup() { run("setAttr " + node + ".commnad 49; setAttr " + node + ".execute0 1"); }
    std::string curveOf(unsigned int group) {
        MPlugArray a;
        plug(node, "groupTracks").elementByLogicalIndex(group).connectedTo(a, true, false);
        return a.length() ? typeOf(MFnDependencyNode(a[0].node()).name().str()) : std::string();
    }
};

TEST_F(MorvekTimeTest, WiresTimeAndOneCurvePerGroupAndUndoTakesThemAway) {
    // A node's first evaluation gives it one group; two more make three. The curves that the
    // creation and the new groups brought go, so that the command makes each.
    addGroup();
    addGroup();
    ASSERT_EQ("3", run("setAttr " + node + ".commnad 45; setAttr " + node + ".execute 7; getAttr " + node + ".param0"));
    for (unsigned int group = 0; group < 3; ++group) {
        MPlugArray a;
        plug(node, "groupTracks").elementByLogicalIndex(group).connectedTo(a, true, false);
        if (a.length()) run("delete " + MFnDependencyNode(a[0].node()).name().str());
    }
    std::vector<std::string> before = nodes();

    run("MorvekTime -morvek " + node);
    EXPECT_EQ("time1.outTime", sourceOf(node, "inTime"));
    EXPECT_EQ("animCurveTU", curveOf(0));
    EXPECT_EQ("animCurveTU", curveOf(1));
    EXPECT_EQ("animCurveTU", curveOf(2));
    EXPECT_EQ("", curveOf(3));

    run("undo");
    EXPECT_EQ("", sourceOf(node, "inTime"));
    EXPECT_EQ("", curveOf(0));
    EXPECT_EQ(before, nodes());
    // Redo puts both back.
    run("redo");
    EXPECT_EQ("time1.outTime", sourceOf(node, "inTime"));
    EXPECT_EQ("animCurveTU", curveOf(1));
}

// A node never evaluated has no group yet.
TEST_F(MorvekTimeTest, ANodeWithoutGroupsGetsOnlyTheTime) {
    run("createNode MorvekND -n lone");
    std::vector<std::string> before = nodes();
    run("MorvekTime -morvek lone");
    EXPECT_EQ("time1.outTime", sourceOf("lone", "inTime"));
    EXPECT_EQ(before, nodes());
    // Run again, the wiring stays as it is.
    run("MorvekTime -morvek lone");
    EXPECT_EQ("time1.outTime", sourceOf("lone", "inTime"));
}

TEST_F(MorvekTimeTest, AnUnknownNameFallsBackToTheSelection) {
    run("select -r " + node + "; MorvekTime -morvek nothing");
    EXPECT_EQ("time1.outTime", sourceOf(node, "inTime"));

    run("disconnectAttr time1.outTime " + node + ".inTime; select -cl");
    s.clearJournal();
    EXPECT_FALSE(s.mel("MorvekTime -morvek nothing"));
    EXPECT_TRUE(s.saw(reze::testing::Line::kError, "MorvekTimeCmd: can not find morvek node."));
    EXPECT_EQ("", sourceOf(node, "inTime"));
}

// A node of another type is taken by name; without the protocol plugs it still gets its time.
TEST_F(MorvekTimeTest, ANamedNodeOfAnotherTypeIsWiredAsFarAsItsPlugsGo) {
    s.clearJournal();
    EXPECT_FALSE(s.mel("MorvekTime -morvek flatShape"));
    EXPECT_TRUE(s.saw(reze::testing::Line::kError, "MorvekTimeCmd: can not find commnad plug\n"));
    EXPECT_TRUE(s.saw(reze::testing::Line::kError, "MorvekTimeCmd: can not find group tracks plug\n"));
}

}  // namespace
