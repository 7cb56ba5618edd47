// Putting a sculpt node on a mesh with "Morvek -create" and taking it off with "Morvek -delete":
// the splice and its wiring, the tweak rebuild, the skin-cluster order, undo, the UV check and
// the refusals of bad input.
#include "commands/tests/NodeCommandFixture.h"

namespace {

using namespace nodecmdtest;

struct MorvekCreateTest : Loaded {};

TEST_F(MorvekCreateTest, CreateSplicesWiresStampsAndUndoLeavesTheSceneAsBefore) {
    run("polyPlane -n flat -sx 2 -sy 2");
    std::vector<std::string> before = nodes();
    std::vector<MPoint> shape = points("flatShape");

    std::string node = run("Morvek -create -node flat");
    ASSERT_EQ("MorvekND", typeOf(node)) << node;
    EXPECT_EQ(node + ".outputGeom", sourceOf("flatShape", "inMesh"));
    EXPECT_EQ("tweak1.outputGeometry[0]", sourceOf(node, "inputGeom"));
    EXPECT_EQ("flatShapeOrig.worldMesh[0]", sourceOf(node, "inputGeomPreDef"));
    EXPECT_EQ("time1.outTime", sourceOf(node, "inTime"));
    EXPECT_EQ("", run("ls -type MorvekHelper"));
    EXPECT_EQ(6527, plug(node, "versionInt").asInt());
    EXPECT_EQ(MString("v 6.5.27"), plug(node, "versionStr").asString());
    EXPECT_EQ(shape, points("flatShape"));

    ASSERT_TRUE(s.mel("undo")) << s.lastError();
    EXPECT_EQ(before, nodes());
    EXPECT_EQ("", sourceOf("flatShape", "inMesh"));
    EXPECT_EQ(shape, points("flatShape"));

    ASSERT_TRUE(s.mel("redo")) << s.lastError();
    EXPECT_EQ(node + ".outputGeom", sourceOf("flatShape", "inMesh"));
    EXPECT_EQ("time1.outTime", sourceOf(node, "inTime"));
}

}  // namespace
