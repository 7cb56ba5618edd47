// The session as a user drives it, with the module loaded: a sculpt node on a skinned strip,
// started and ended through its command protocol, kept through a scene file, and a node whose
// name reads like a command.
#include "nodes/sculpt/tests/SculptNodeFixture.h"

namespace sculpttest {
namespace {

using reze::testing::Line;

struct EndToEnd : shelltest::Loaded {
    void SetUp() override {
        Loaded::SetUp();
        run("global proc updateAE(string $n) { print (\"AE:\" + $n + \"\\n\"); }");
        run("polyPlane -n arm -sx 2 -sy 1");
        run("deformer -type skinCluster arm");
        run("createNode joint -n shoulder; createNode joint -n elbow -p shoulder");
        run("connectAttr shoulder.worldMatrix[0] skinCluster1.matrix[0]");
        run("connectAttr elbow.worldMatrix[0] skinCluster1.matrix[1]");
        run("createNode MorvekND -n n; connectAttr armShape.outMesh n.inputGeom");
        run("createNode transform -n out; createNode mesh -n outShape -p out");
        run("connectAttr n.outputGeom outShape.inMesh");
        run("getAttr outShape.outMesh");   // the first evaluation binds the node
    }
    // The command protocol through the node's plugs, whatever the node is called.
    void code(const std::string& node, int c) {
        MFnDependencyNode fn(obj(node));
        ASSERT_TRUE(fn.findPlug("commnad").setValue(c));
        ASSERT_TRUE(fn.findPlug("execute").setValue(1));
    }
    std::vector<std::string> surfaces() {
        std::vector<std::string> shapes;
        s.melArray("ls -type MorvekSurface", shapes);
        return shapes;
    }
};

TEST_F(EndToEnd, ASessionOnASkinnedMeshStartsEndsAndSurvivesTheScene) {
    code("n", 0);
    std::vector<std::string> shapes = surfaces();
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(run("getAttr outShape.visibility"), "0");
    EXPECT_EQ(run("getAttr " + shapes[0] + ".visibility"), "1");
    EXPECT_TRUE(s.saw(Line::kPrint, "AE:n"));

    code("n", 1);
    EXPECT_EQ(run("getAttr outShape.visibility"), "1");
    EXPECT_EQ(run("getAttr " + shapes[0] + ".visibility"), "0");
    EXPECT_FALSE(s.saw(Line::kError, "MorvekNode2"));

    // Saved and reopened, the node finds its surface shape through the connection again.
    const std::string path = shelltest::tempDir() + "/sculptSession.rza";
    run("file -rename \"" + path + "\"");
    run("file -save");
    run("file -f -new");
    run("file -open \"" + path + "\"");
    run("global proc updateAE(string $n) { print (\"AE:\" + $n + \"\\n\"); }");
    run("getAttr outShape.outMesh");
    code("n", 0);
    EXPECT_EQ(surfaces().size(), 1u);
    EXPECT_EQ(run("getAttr outShape.visibility"), "0");
    code("n", 1);
    EXPECT_EQ(run("getAttr outShape.visibility"), "1");
}

// The attribute editor refresh names the node as a quoted string: nothing else runs.
TEST_F(EndToEnd, ANodeNamedLikeACommandRunsNothingElse) {
    run("createNode transform -n keep");
    MFnDependencyNode(obj("n")).setName("a; delete -all");
    code("a; delete -all", 0);
    code("a; delete -all", 1);
    s.pump();
    EXPECT_TRUE(s.saw(Line::kPrint, "AE:a; delete -all"));
    EXPECT_EQ(run("objExists keep"), "1");
    EXPECT_EQ(run("objExists outShape"), "1");
}

}  // namespace
}  // namespace sculpttest
