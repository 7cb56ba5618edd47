// Skin influences, graph walks and world matrices over a small rig.
#include "plugin/SkinInfluences.h"

#include <gtest/gtest.h>

#include <reze/MFnDependencyNode.h>
#include <reze/MSelectionList.h>

#include "plugin/GraphWalks.h"
#include "plugin/WorldMatrices.h"
#include "testing/HostSession.h"

using reze::testing::HostSession;
using reze::testing::Line;

namespace {

// The statuses of both list calls are dropped, so a name missing from the scene shows up only in
// the checks that use the returned handle.
MObject Node(const char* name)
{
    MSelectionList l;
    l.add(name);
    MObject o;
    l.getDependNode(0, o);
    return o;
}

std::string Name(const MObject& o) { return MFnDependencyNode(o).name().asChar(); }

class InfluencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The cluster's matrix elements 0, 1 and 3 are fed by hip, ctrl and toe. Index 2 is left
        // as a gap, and knee sits between two influences without being one.
        ASSERT_TRUE(s.mel("polyPlane -n arm; deformer -type skinCluster arm;"
                          "createNode joint -n hip; createNode joint -n knee -p hip; createNode joint -n toe -p knee;"
                          "createNode transform -n ctrl;"
                          "connectAttr hip.worldMatrix[0] skinCluster1.matrix[0];"
                          "connectAttr ctrl.worldMatrix[0] skinCluster1.matrix[1];"
                          "connectAttr toe.worldMatrix[0] skinCluster1.matrix[3]"));
    }
    // GoogleTest builds a new fixture for each test, so attributes set in one test do not reach
    // the next.
    HostSession s;
};

TEST_F(InfluencesTest, JointsAndTransformsFeedingTheMatrices)
{
    // An existing element that nothing feeds is reported and passed over.
    MFnDependencyNode(Node("skinCluster1")).findPlug("matrix").elementByLogicalIndex(2);
    MObjectArray joints;
    // Of elements 0 to 3, ctrl is no joint and 2 has no source, which leaves hip and toe, in index
    // order.
    EXPECT_EQ(EnumJoints(Node("skinCluster1"), joints), 2);
    EXPECT_EQ(Name(joints[0]), "hip");
    EXPECT_EQ(Name(joints[1]), "toe");
    EXPECT_TRUE(s.saw(Line::kError, "EnumJoints: 'matrix[i]' plug is not connected."));
    MObjectArray transforms;
    // Joints count as transforms here, so ctrl joins hip and toe and takes the middle place.
    EXPECT_EQ(EnumInfluenceTransforms(Node("skinCluster1"), transforms), 3);
    EXPECT_EQ(Name(transforms[1]), "ctrl");
    MObjectArray none;
    EXPECT_EQ(EnumJoints(Node("hip"), none), 0);
    EXPECT_TRUE(s.saw(Line::kError, "EnumJoints: object does not have SkinClusterFileter API."));

    MObject found;
    EXPECT_TRUE(FindSkinCluster(Node("armShape"), found));
    EXPECT_EQ(Name(found), "skinCluster1");
    EXPECT_TRUE(FindJoint(Node("knee"), found));
    EXPECT_EQ(Name(found), "knee");
    EXPECT_FALSE(FindJoint(Node("ctrl"), found));
    EXPECT_FALSE(FindFmSkinCluster(Node("skinCluster1"), found));

    MObjectArray below;
    // The starting node is not counted: knee comes first, then its child toe.
    EXPECT_EQ(EnumChildrenRecursive(Node("hip"), below), 2);
    EXPECT_EQ(Name(below[1]), "toe");
}

TEST_F(InfluencesTest, WorldMatricesMultiplyUpTheHierarchy)
{
    ASSERT_TRUE(s.mel("setAttr hip.translate 1 2 3; setAttr knee.translate 4 0 0"));
    // Translation is in row 3: knee's local (4, 0, 0) plus hip's (1, 2, 3) gives (5, 2, 3).
    const MMatrix m = GetWorldTM(Node("knee"));
    EXPECT_DOUBLE_EQ(m[3][0], 5.0);
    EXPECT_DOUBLE_EQ(m[3][1], 2.0);
    EXPECT_DOUBLE_EQ(m[3][2], 3.0);
    // A node outside the transform hierarchy yields the default-constructed matrix.
    EXPECT_TRUE(GetWorldTM(Node("skinCluster1")).isEquivalent(MMatrix()));
}

} // namespace
