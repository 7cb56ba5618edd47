// The aim constraint node: a joint rotation it drives is read through the connection, and the
// node answers the aim-constraint function set.
#include <gtest/gtest.h>

#include <reze/MFnDependencyNode.h>
#include <reze/MPlug.h>
#include <reze/MPlugArray.h>
#include <reze/MSelectionList.h>
#include "testing/HostSession.h"

namespace {

// Finds a node through a selection list; a name the list does not take leaves the returned MObject
// null.
MObject nodeNamed(const char* name) {
    MSelectionList list;
    MObject node;
    if (list.add(name)) list.getDependNode(0, node);
    return node;
}

TEST(ConstraintTest, AimConstraintDrivesAJointRotation) {
    reze::testing::HostSession session;
    ASSERT_TRUE(session.mel("createNode joint -n elbow"));
    ASSERT_TRUE(session.mel("createNode aimConstraint -n aim1"));
    // No target is connected, so this offset is the only input the test gives the constraint.
    ASSERT_TRUE(session.mel("setAttr aim1.offsetX 0.5"));
    ASSERT_TRUE(session.mel("connectAttr aim1.constraintRotateX elbow.rotateX"));

    MObject aim = nodeNamed("aim1");
    EXPECT_TRUE(aim.hasFn(MFn::kAimConstraint));
    EXPECT_FALSE(nodeNamed("elbow").hasFn(MFn::kAimConstraint));

    MPlug rotateX = MFnDependencyNode(nodeNamed("elbow")).findPlug("rotateX");
    MPlugArray sources;
    // True, false asks for incoming connections only, so the array holds what drives rotateX.
    ASSERT_TRUE(rotateX.connectedTo(sources, true, false));
    ASSERT_EQ(1u, sources.length());
    EXPECT_TRUE(sources[0].node() == aim);
    double value = 0;
    // The joint's own rotateX was never set, so the 0.5 put on offsetX can only arrive through the
    // connection.
    rotateX.getValue(value);
    EXPECT_DOUBLE_EQ(0.5, value);
}

}  // namespace
