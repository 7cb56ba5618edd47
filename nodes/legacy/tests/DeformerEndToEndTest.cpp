// The legacy node as a user meets it in the batch host: put into a mesh's history with the
// deformer command, its output follows its input.
#include <vector>
#include "nodes/legacy/tests/LegacyNodeFixture.h"

using namespace legacytest;
using reze::testing::Line;

namespace {

using Deformer = shelltest::Loaded;

}  // namespace

TEST_F(Deformer, CommandMakesAWorkingLegacyNode) {
    run("polyCube -n box");
    const MPointArray before = points("boxShape");
    std::vector<std::string> made;
    ASSERT_TRUE(s.melArray("deformer -type Morvek box", made)) << s.lastError();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0], "Morvek1");
    EXPECT_EQ(MFnDependencyNode(obj("Morvek1")).typeName(), "Morvek");

    // The first evaluation binds the engine and puts out the input unchanged.
    MPointArray after = points("boxShape");
    ASSERT_EQ(after.length(), before.length());
    for (unsigned int i = 0; i < after.length(); ++i) EXPECT_TRUE(after[i].isEquivalent(before[i])) << i;
    EXPECT_EQ(run("getAttr -size Morvek1.toolSize"), "20");
    EXPECT_TRUE(nodeErrors(s).empty()) << s.lastError();

    // A point moved upstream (on the tweak stage below the node) shows in the output.
    MPlug vt = MFnDependencyNode(obj("tweak1")).findPlug("vlist").elementByLogicalIndex(0).child(0).elementByLogicalIndex(3);
    ASSERT_TRUE(vt.child(1).setValue(2.5f));
    after = points("boxShape");
    EXPECT_NEAR(after[3].y, before[3].y + 2.5, 1e-6);
    EXPECT_TRUE(after[2].isEquivalent(before[2]));

    // Time moves without changing the shape of a node with no tracks.
    run("currentTime 12");
    EXPECT_NEAR(points("boxShape")[3].y, before[3].y + 2.5, 1e-6);
}
