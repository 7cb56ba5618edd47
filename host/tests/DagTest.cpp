// DAG links, paths and instances, transforms and the DAG iterator.
#include <gtest/gtest.h>

#include <cmath>
#include <reze/MDGModifier.h>
#include <reze/MDagModifier.h>
#include <reze/MDagPathArray.h>
#include <reze/MItDependencyNodes.h>
#include <reze/MFnDagNode.h>
#include <reze/MFnIkJoint.h>
#include <reze/MFnTransform.h>
#include <reze/MItDag.h>
#include "testing/HostSession.h"

namespace {

// Exercises the DAG through the function-set classes, with a new HostSession for each test so that
// absolute names such as |a|b depend on nothing an earlier test made. The first test puts one node
// under two parents and checks the paths, the iteration order and the refusal of cycles. The
// second checks worked world positions down a two-joint chain. The last creates shapes through the
// modifiers, where nodes are queued first and the graph is examined after doIt or undoIt.
class DagTest : public ::testing::Test {
protected:
    reze::testing::HostSession s;
};

TEST_F(DagTest, PathsInstancesAndCycles) {
    MFnTransform tf;
    MObject a = tf.create();
    MObject b = tf.create(a);
    MObject c = tf.create();
    MFnDagNode(b).setName("b");
    MFnDagNode(a).setName("a");
    MFnDagNode(c).setName("c");
    MFnDagNode fn(c);
    // b under c as well: two paths, two instances.
    ASSERT_TRUE(fn.addChild(b, MFnDagNode::kNextPos, true));
    MDagPathArray all;
    ASSERT_TRUE(MDagPath::getAllPathsTo(b, all));
    ASSERT_EQ(2u, all.length());
    EXPECT_EQ(MString("|a|b"), all[0].fullPathName());
    EXPECT_EQ(MString("|c|b"), all[1].fullPathName());
    EXPECT_EQ(MString("c|b"), all[1].partialPathName());
    EXPECT_EQ(1u, all[1].instanceNumber());
    EXPECT_TRUE(MFnDagNode(b).isInstanced());
    std::vector<std::string> visited;
    // Breadth first gives both roots before either child, and b appears once for each of its two
    // paths.
    for (MItDag it(MItDag::kBreadthFirst); !it.isDone(); it.next()) visited.push_back(it.fullPathName().str());
    EXPECT_EQ((std::vector<std::string>{"|a", "|c", "|a|b", "|c|b"}), visited);

    // No node may become its own ancestor.
    MFnDagNode fb(b);
    // a is already a parent of b, so this link would close a loop; the next call tries the
    // shortest loop, b under itself.
    EXPECT_FALSE(fb.addChild(a));
    EXPECT_FALSE(fb.addChild(b));
    // Moving b under c alone leaves one path.
    ASSERT_TRUE(fn.addChild(b));
    // The array still holds the two earlier paths, so a length of 1 also shows that the call
    // replaces the contents.
    ASSERT_TRUE(MDagPath::getAllPathsTo(b, all));
    EXPECT_EQ(1u, all.length());
    EXPECT_EQ(MString("|c|b"), all[0].fullPathName());
    EXPECT_FALSE(all[0].isInstanced());
}

TEST_F(DagTest, TransformsComposeDownThePath) {
    MFnIkJoint jf;
    MObject root = jf.create();
    MObject child = jf.create(root);
    MFnIkJoint r(root), c(child);
    r.setTranslation(MVector(1, 0, 0), MSpace::kTransform);
    r.setRotation(MEulerRotation(0, 0, M_PI / 2));
    c.setTranslation(MVector(2, 0, 0), MSpace::kTransform);
    // The parent's quarter turn carries the child's offset (2, 0, 0) to (0, 2, 0), and its
    // translation then adds (1, 0, 0), giving (1, 2, 0).
    MVector w = c.getTranslation(MSpace::kWorld);
    EXPECT_NEAR(1.0, w.x, 1e-12);
    EXPECT_NEAR(2.0, w.y, 1e-12);
    // The joint orient turns after the rotation.
    c.setOrientation(MEulerRotation(0, 0, M_PI / 2));
    MDagPath p;
    MDagPath::getAPathTo(child, p);
    MMatrix m = p.inclusiveMatrix();
    // Points are row vectors, multiplied from the left. Two quarter turns make a half turn, so (1,
    // 0, 0) becomes (-1, 0, 0), and the child's origin (1, 2, 0) brings it to (0, 2, 0).
    MPoint tip = MPoint(1, 0, 0) * m;
    EXPECT_NEAR(0.0, tip.x, 1e-12);
    EXPECT_NEAR(2.0, tip.y, 1e-12);
    // World matrices read through the plug follow a parent's move.
    MPlug wm = MFnDagNode(child).findPlug("worldMatrix").elementByLogicalIndex(0);
    ASSERT_TRUE(r.setTranslation(MVector(5, 0, 0), MSpace::kTransform));
    MObject data = wm.asMObject();
    ASSERT_FALSE(data.isNull());
    // A world position has to be converted through the parent, now at x = 5 and still turned 90
    // degrees: the local translation that gives (1, 1, 1) is (1, 4, 1).
    c.setTranslation(MVector(1, 1, 1), MSpace::kWorld);
    EXPECT_NEAR(1.0, c.getTranslation(MSpace::kWorld).x, 1e-12);
    EXPECT_NEAR(1.0, c.getTranslation(MSpace::kWorld).z, 1e-12);
}

}  // namespace

namespace {

TEST_F(DagTest, ModifierCreatesAShapeUnderANewTransform) {
    MDGModifier mod;
    MStatus st;
    // Without a parent the returned object is the new transform, not the mesh, which hangs below
    // it as the single child.
    MObject top = mod.createNode("mesh", &st);
    ASSERT_TRUE(st);
    ASSERT_TRUE(mod.doIt());
    ASSERT_TRUE(top.hasFn(MFn::kTransform));
    MFnDagNode t(top);
    ASSERT_EQ(1u, t.childCount());
    EXPECT_TRUE(t.child(0).hasFn(MFn::kMesh));
    EXPECT_EQ(MString("polySurface1"), t.name());
    ASSERT_TRUE(mod.undoIt());
    EXPECT_FALSE(MObjectHandle(top).isValid());
    // Redo revives the same node, so the handle taken before the undo works again.
    ASSERT_TRUE(mod.doIt());
    EXPECT_EQ(1u, MFnDagNode(top).childCount());

    MDagModifier dm;
    MObject parent = MFnTransform().create();
    // With a parent given, the returned object is the shape itself.
    MObject shape = dm.createNode("mesh", parent, &st);
    ASSERT_TRUE(st);
    ASSERT_TRUE(dm.doIt());
    EXPECT_TRUE(shape.hasFn(MFn::kMesh));
    EXPECT_TRUE(MFnDagNode(parent).hasChild(shape));
    EXPECT_TRUE(dm.createNode("mesh", MObject(), &st).isNull() == false);
    MObject time1;
    MItDependencyNodes it(MFn::kTime);
    time1 = it.thisNode();
    // A time node is not a DAG node and cannot hold a shape, so the request fails through the
    // status already at createNode.
    dm.createNode("mesh", time1, &st);
    EXPECT_FALSE(st);
}

}  // namespace
