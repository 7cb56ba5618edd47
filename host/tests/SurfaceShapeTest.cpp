// What a plug-in surface shape can tell the host besides drawing: its renderable flag and its
// say over the connections made to it.
#include <gtest/gtest.h>

#include <string>
#include <reze/MFnDagNode.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MPxSurfaceShape.h>
#include <reze/MSelectionList.h>
#include "testing/HostSession.h"

namespace {

using reze::testing::HostSession;

TEST(SurfaceShape, RenderableFlagAndLegalConnectionAreHonoured) {
    HostSession s;
    ASSERT_TRUE(s.loadPlugin(REZE_VIEW_TEST_PLUGIN)) << s.lastError();
    MStatus st;
    ASSERT_FALSE(MFnDagNode().create("testShape", "shapeShape1", MObject::kNullObj, &st).isNull());
    MSelectionList sel;
    ASSERT_TRUE(sel.add("shapeShape1"));
    MObject node;
    ASSERT_TRUE(sel.getDependNode(0, node));
    auto* shape = dynamic_cast<MPxSurfaceShape*>(MFnDependencyNode(node).userNode());
    ASSERT_NE(shape, nullptr);
    EXPECT_FALSE(shape->isRenderable());  // its postConstructor said so
    EXPECT_TRUE(shape->geometryData().isNull());

    ASSERT_FALSE(MFnDagNode().create("testShape", "shapeShape2", MObject::kNullObj, &st).isNull());
    MFnDependencyNode fn(node);
    // The shape refuses its "closed" input and leaves "open" to the host.
    EXPECT_FALSE(s.mel("connectAttr shapeShape2.open shapeShape1.closed"));
    EXPECT_NE(s.lastError().find("refuses the connection"), std::string::npos) << s.lastError();
    EXPECT_FALSE(fn.findPlug("closed").isConnected());
    EXPECT_TRUE(s.mel("connectAttr shapeShape2.open shapeShape1.open")) << s.lastError();
    EXPECT_TRUE(fn.findPlug("open").isDestination());
}

}  // namespace
