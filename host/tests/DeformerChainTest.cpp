// Deformation chains as deformers come and go: a chain without a tweak gets one with the next
// deformer, and deleting a deformer closes the chain over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnMesh.h>
#include <reze/MPlugArray.h>
#include <reze/MSelectionList.h>
#include "testing/HostSession.h"

namespace {

MObject node(const char* name) {
    MSelectionList l;
    l.add(name);
    MObject o;
    l.getDependNode(0, o);
    return o;
}
MPlug plug(const char* name, const char* attr) { return MFnDependencyNode(node(name)).findPlug(attr); }
std::string sourceOf(const MPlug& p) {
    MPlugArray a;
    p.connectedTo(a, true, false);
    return a.length() ? a[0].name().str() : std::string();
}

class DeformerChainTest : public ::testing::Test {
protected:
    reze::testing::HostSession s;
    std::vector<std::string> nodes() {
        std::vector<std::string> out;
        EXPECT_TRUE(s.melArray("ls", out));
        std::sort(out.begin(), out.end());   // undo puts nodes back at the end of the list
        return out;
    }
    MPoint point(int v) {
        MPoint p;
        MFnMesh(node("boxShape")).getPoint(v, p);
        return p;
    }
};

TEST_F(DeformerChainTest, DeletingADeformerClosesTheChainAndTakesItsGroupParts) {
    ASSERT_TRUE(s.mel("polyCube -n box"));
    std::vector<std::string> out;
    ASSERT_TRUE(s.melArray("deformer -type skinCluster box", out));
    // boxShapeOrig -> groupParts1 -> tweak1 -> groupParts2 -> skinCluster1 -> boxShape.
    ASSERT_TRUE(s.mel("delete skinCluster1"));
    EXPECT_EQ("tweak1.outputGeometry[0]", sourceOf(plug("boxShape", "inMesh")));
    EXPECT_TRUE(node("groupParts2").isNull());
    EXPECT_TRUE(node("groupId2").isNull());
    EXPECT_FALSE(node("groupParts1").isNull());

    // The tweak goes the same way; its points no longer move the mesh.
    MPlug vt = plug("tweak1", "vlist").elementByLogicalIndex(0).child(0).elementByLogicalIndex(3);
    MPoint before = point(3);
    ASSERT_TRUE(vt.child(1).setValue(1.5f));
    EXPECT_DOUBLE_EQ(before.y + 1.5, point(3).y);
    ASSERT_TRUE(s.mel("delete tweak1"));
    EXPECT_EQ("boxShapeOrig.worldMesh[0]", sourceOf(plug("boxShape", "inMesh")));
    EXPECT_TRUE(node("groupParts1").isNull());
    EXPECT_DOUBLE_EQ(before.y, point(3).y);

    // Undo puts the tweak back in its place, with its offset.
    ASSERT_TRUE(s.mel("undo"));
    EXPECT_EQ("tweak1.outputGeometry[0]", sourceOf(plug("boxShape", "inMesh")));
    EXPECT_EQ("groupParts1.outputGeometry", sourceOf(plug("tweak1", "input[0].inputGeometry")));
    EXPECT_DOUBLE_EQ(before.y + 1.5, point(3).y);
}

TEST_F(DeformerChainTest, AChainWithoutTweakGetsOneWithTheNextDeformer) {
    ASSERT_TRUE(s.mel("polyCube -n box; deformer -type skinCluster box; delete tweak1"));
    std::vector<std::string> before = nodes();
    std::vector<std::string> out;
    ASSERT_TRUE(s.melArray("deformer -type skinCluster box", out));
    EXPECT_EQ("skinCluster2", out[0]);
    // skinCluster1 -> groupParts -> a new tweak -> groupParts -> skinCluster2 -> boxShape.
    EXPECT_EQ("skinCluster2.outputGeometry[0]", sourceOf(plug("boxShape", "inMesh")));
    std::string gp = sourceOf(plug("skinCluster2", "input[0].inputGeometry"));
    std::string tweak = sourceOf(plug(gp.substr(0, gp.find('.')).c_str(), "inputGeometry"));
    tweak = tweak.substr(0, tweak.find('.'));
    EXPECT_EQ("tweak", MFnDependencyNode(node(tweak.c_str())).typeName().str());
    gp = sourceOf(plug(tweak.c_str(), "input[0].inputGeometry"));
    EXPECT_EQ("skinCluster1.outputGeometry[0]", sourceOf(plug(gp.substr(0, gp.find('.')).c_str(), "inputGeometry")));
    EXPECT_TRUE(node("boxShapeOrig1").isNull());
    // A tweak asked for is not doubled.
    ASSERT_TRUE(s.mel("undo; deformer -type tweak box"));
    EXPECT_TRUE(node("tweak2").isNull());
    ASSERT_TRUE(s.mel("undo"));
    EXPECT_EQ(before, nodes());
}

TEST_F(DeformerChainTest, DeletingAnUnknownNameLeavesTheOthers) {
    ASSERT_TRUE(s.mel("polyCube -n box; deformer -type skinCluster box"));
    std::vector<std::string> before = nodes();
    EXPECT_FALSE(s.mel("delete skinCluster1 nothing"));
    EXPECT_EQ(before, nodes());
    EXPECT_EQ("skinCluster1.outputGeometry[0]", sourceOf(plug("boxShape", "inMesh")));
}

}  // namespace
