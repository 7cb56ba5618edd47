// Deformer insertion, linear blend skinning, tweaks, and graph walks over a deformation chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <reze/MDagPath.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnIkJoint.h>
#include <reze/MFnMatrixData.h>
#include <reze/MFnMesh.h>
#include <reze/MItDag.h>
#include <reze/MItDependencyGraph.h>
#include <reze/MItGeometry.h>
#include <reze/MPlugArray.h>
#include <reze/MPxDeformerNode.h>
#include <reze/MSelectionList.h>
#include "core/Host.h"
#include "dg/Graph.h"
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
// Puts every point of the mesh at height y.
void raiseTo(const char* shape, double y) {
    MFnMesh fn(node(shape));
    for (int v = 0; v < fn.numVertices(); ++v) {
        MPoint p;
        fn.getPoint(v, p);
        fn.setPoint(v, MPoint(p.x, y, p.z));
    }
}
MPoint point(const char* shape, int v) {
    MFnMesh fn(node(shape));
    MPoint p;
    fn.getPoint(v, p);
    return p;
}

// A plug-in deformer that lifts every point by the envelope, in world space.
struct Lift : MPxDeformerNode {
    static MMatrix seen;
    static void* creator() { return new Lift; }
    static MStatus initialize() { return MStatus::kSuccess; }
    MStatus deform(MDataBlock& block, MItGeometry& it, const MMatrix& m, unsigned int) override {
        seen = m;
        float env = block.inputValue(envelope).asFloat();
        for (; !it.isDone(); it.next()) {
            MPoint p = it.position() * m;
            p.y += env;
            it.setPosition(p * m.inverse());
        }
        return MStatus::kSuccess;
    }
};
MMatrix Lift::seen;

class DeformerTest : public ::testing::Test {
protected:
    reze::testing::HostSession s;
};

TEST_F(DeformerTest, FirstDeformerBringsOrigShapeTweakAndGroupParts) {
    ASSERT_TRUE(s.mel("polyCube -n box"));
    MPoint before = point("boxShape", 3);
    std::vector<std::string> out;
    ASSERT_TRUE(s.melArray("deformer -type skinCluster box", out));
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ("skinCluster1", out[0]);

    // box|boxShapeOrig -> groupParts1 -> tweak1 -> groupParts2 -> skinCluster1 -> boxShape.
    MObject orig = node("boxShapeOrig");
    ASSERT_FALSE(orig.isNull());
    EXPECT_TRUE(plug("boxShapeOrig", "intermediateObject").asBool());
    MDagPath op;
    ASSERT_TRUE(MDagPath::getAPathTo(orig, op));
    EXPECT_EQ(MString("|box|boxShapeOrig"), op.fullPathName());
    EXPECT_EQ("skinCluster1.outputGeometry[0]", sourceOf(plug("boxShape", "inMesh")));
    EXPECT_EQ("groupParts2.outputGeometry", sourceOf(plug("skinCluster1", "input[0].inputGeometry")));
    EXPECT_EQ("groupId2.groupId", sourceOf(plug("skinCluster1", "input[0].groupId")));
    EXPECT_EQ("tweak1.outputGeometry[0]", sourceOf(plug("groupParts2", "inputGeometry")));
    EXPECT_EQ("groupParts1.outputGeometry", sourceOf(plug("tweak1", "input[0].inputGeometry")));
    EXPECT_EQ("boxShapeOrig.worldMesh[0]", sourceOf(plug("groupParts1", "inputGeometry")));
    EXPECT_NE(plug("groupId1", "groupId").asInt(), plug("groupId2", "groupId").asInt());

    // With no influences the mesh reads what it read before, through the whole chain.
    MPoint after = point("boxShape", 3);
    EXPECT_TRUE(before.isEquivalent(after));
    EXPECT_EQ(6, MFnMesh(node("boxShape")).numPolygons());

    // A second deformer goes between the first and the mesh; no second Orig or tweak.
    ASSERT_TRUE(s.melArray("select -r box; deformer -type tweak", out));
    EXPECT_EQ("tweak2", out[0]);
    EXPECT_EQ("tweak2.outputGeometry[0]", sourceOf(plug("boxShape", "inMesh")));
    EXPECT_EQ("skinCluster1.outputGeometry[0]", sourceOf(plug("groupParts3", "inputGeometry")));
    EXPECT_TRUE(node("boxShapeOrig1").isNull());

    // Tweaks move points of their stage; the stage before keeps its own.
    MPlug vt = plug("tweak2", "vlist").elementByLogicalIndex(0).child(0).elementByLogicalIndex(3);
    ASSERT_TRUE(vt.child(1).setValue(2.5f));
    EXPECT_DOUBLE_EQ(before.y + 2.5, point("boxShape", 3).y);
    MPoint input;
    MFnMesh(plug("skinCluster1", "outputGeometry").elementByLogicalIndex(0).asMObject()).getPoint(3, input);
    EXPECT_DOUBLE_EQ(before.y, input.y);

    // Undo takes the second deformer out again.
    ASSERT_TRUE(s.mel("undo"));
    EXPECT_EQ("skinCluster1.outputGeometry[0]", sourceOf(plug("boxShape", "inMesh")));
    EXPECT_TRUE(node("tweak2").isNull());
}

// A zero tweak gives the point it had, bit for bit: +0 added to a -0 coordinate makes it +0.
TEST_F(DeformerTest, ZeroTweaksKeepPointsAsAnAddWould) {
    std::vector<std::string> out;
    ASSERT_TRUE(s.mel("polyCube -n box -w 2 -h 2 -d 2"));
    ASSERT_TRUE(s.melArray("select -r box; deformer -type tweak", out));
    ASSERT_TRUE(MFnMesh(node("boxShapeOrig")).setPoint(0, MPoint(-0.0, -0.0, -1.0)));
    MPlug vt = plug(out[0].c_str(), "vlist").elementByLogicalIndex(0).child(0);
    ASSERT_TRUE(vt.elementByLogicalIndex(0).child(0).setValue(0.0f));    // x: +0 onto -0
    ASSERT_TRUE(vt.elementByLogicalIndex(0).child(1).setValue(-0.0f));   // y: -0 onto -0
    ASSERT_TRUE(vt.elementByLogicalIndex(1).child(2).setValue(0.0f));    // a point without zeros
    const MPoint p0 = point("boxShape", 0), p1 = point("boxShape", 1);
    EXPECT_FALSE(std::signbit(p0.x));
    EXPECT_TRUE(std::signbit(p0.y));
    EXPECT_DOUBLE_EQ(-1.0, p0.z);
    const MPoint orig1 = point("boxShapeOrig", 1);
    for (int c = 0; c < 3; ++c) {
        const double a = orig1[c], b = p1[c];
        EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a)) << c;
    }
}

TEST_F(DeformerTest, PluginDeformerMovesPointsThroughItsIterator) {
    ASSERT_TRUE(s.host().graph().registerNodeType("lift", 0x7f300, Lift::creator, Lift::initialize,
                                                  MPxNode::kDeformerNode, MFn::kPluginDeformerNode, "geometryFilter",
                                                  nullptr));
    ASSERT_TRUE(s.mel("polyCube -n box; setAttr box.rotateZ 90"));
    MPoint before = point("boxShape", 0);
    std::vector<std::string> out;
    ASSERT_TRUE(s.melArray("deformer -type lift box", out));
    EXPECT_EQ("lift1", out[0]);
    ASSERT_TRUE(s.mel("setAttr lift1.envelope 2"));
    // Two up in the world is two along +x in the box's turned space.
    MPoint after = point("boxShape", 0);
    EXPECT_NEAR(before.x + 2.0, after.x, 1e-9);
    EXPECT_NEAR(before.y, after.y, 1e-9);
    EXPECT_NEAR(1.0, Lift::seen[0][1], 1e-12);
}

TEST_F(DeformerTest, DeformerRefusesWhatItCannotDeform) {
    EXPECT_FALSE(s.mel("deformer -type skinCluster nothing"));
    ASSERT_TRUE(s.mel("polyPlane -n flat"));
    EXPECT_FALSE(s.mel("deformer -type transform flat"));
    EXPECT_FALSE(s.mel("deformer -type noSuchType flat"));
    EXPECT_FALSE(s.mel("select -cl; deformer -type skinCluster"));
    EXPECT_TRUE(sourceOf(plug("flatShape", "inMesh")).empty());
}

void setMatrix(MPlug p, const MMatrix& m) {
    MFnMatrixData d;
    ASSERT_TRUE(p.setValue(d.create(m)));
}

TEST_F(DeformerTest, SkinClusterBlendsInfluenceMatricesLinearly) {
    // Three points on a line; two joints at x=0 and x=2.
    ASSERT_TRUE(s.mel("polyPlane -n strip -w 2 -h 1 -sx 2 -sy 1"));
    std::vector<std::string> out;
    ASSERT_TRUE(s.melArray("deformer -type skinCluster strip", out));
    MFnIkJoint jf;
    MObject j1 = jf.create();
    MObject j2 = jf.create(j1);
    MFnIkJoint(j2).setTranslation(MVector(2, 0, 0), MSpace::kTransform);
    MPlug mat = plug("skinCluster1", "matrix"), pre = plug("skinCluster1", "bindPreMatrix");
    ASSERT_TRUE(s.mel("connectAttr joint1.worldMatrix[0] skinCluster1.matrix[0]"));
    ASSERT_TRUE(s.mel("connectAttr joint2.worldMatrix[0] skinCluster1.matrix[1]"));
    MDagPath p1, p2;
    MDagPath::getAPathTo(j1, p1);
    MDagPath::getAPathTo(j2, p2);
    setMatrix(pre.elementByLogicalIndex(0), p1.inclusiveMatrixInverse());
    setMatrix(pre.elementByLogicalIndex(1), p2.inclusiveMatrixInverse());
    // Vertex v of row 0 (x = -1, 0, 1): weights (1,0), (0.5,0.5), (0,1).
    MPlug wl = plug("skinCluster1", "weightList");
    const float w[3][2] = {{1, 0}, {0.5f, 0.5f}, {0, 1}};
    for (unsigned v = 0; v < 3; ++v)
        for (unsigned j = 0; j < 2; ++j)
            ASSERT_TRUE(wl.elementByLogicalIndex(v).child(0).elementByLogicalIndex(j).setValue(w[v][j]));

    // In the bind pose nothing moves.
    EXPECT_TRUE(point("stripShape", 1).isEquivalent(MPoint(0, 0, 0.5)));

    // Moving joint 2 up by 1 moves its points fully, the shared one half.
    MFnIkJoint(j2).setTranslation(MVector(2, 1, 0), MSpace::kTransform);
    EXPECT_TRUE(point("stripShape", 0).isEquivalent(MPoint(-1, 0, 0.5)));
    EXPECT_TRUE(point("stripShape", 1).isEquivalent(MPoint(0, 0.5, 0.5)));
    EXPECT_TRUE(point("stripShape", 2).isEquivalent(MPoint(1, 1, 0.5)));
    // A point without weights stays.
    EXPECT_TRUE(point("stripShape", 4).isEquivalent(MPoint(0, 0, -0.5)));

    // Turning the root joint 90 degrees about z carries everything bound to it, children too.
    MFnIkJoint(j2).setTranslation(MVector(2, 0, 0), MSpace::kTransform);
    MFnIkJoint(j1).setRotation(MEulerRotation(0, 0, M_PI / 2));
    EXPECT_TRUE(point("stripShape", 0).isEquivalent(MPoint(0, -1, 0.5), 1e-9));
    EXPECT_TRUE(point("stripShape", 2).isEquivalent(MPoint(0, 1, 0.5), 1e-9));

    // The envelope scales the move.
    MFnIkJoint(j1).setRotation(MEulerRotation(0, 0, 0));
    MFnIkJoint(j2).setTranslation(MVector(2, 1, 0), MSpace::kTransform);
    ASSERT_TRUE(plug("skinCluster1", "envelope").setValue(0.5f));
    EXPECT_TRUE(point("stripShape", 2).isEquivalent(MPoint(1, 0.5, 0.5)));
}

TEST_F(DeformerTest, BlendShapeAndTransformGeometryMovePoints) {
    ASSERT_TRUE(s.mel("polyPlane -n base -sx 1 -sy 1; polyPlane -n target -sx 1 -sy 1; setAttr target.translateY 3"));
    raiseTo("targetShape", 2.0);
    std::vector<std::string> out;
    ASSERT_TRUE(s.melArray("deformer -type blendShape base", out));
    ASSERT_TRUE(s.mel("connectAttr targetShape.outMesh "
                      "blendShape1.inputTarget[0].inputTargetGroup[0].inputTargetItem[6000].inputGeomTarget"));
    EXPECT_DOUBLE_EQ(0.0, point("baseShape", 2).y);
    ASSERT_TRUE(s.mel("setAttr blendShape1.weight[0] 0.25"));
    EXPECT_DOUBLE_EQ(0.5, point("baseShape", 2).y);

    // transformGeometry carries points through its matrix, or its inverse.
    ASSERT_TRUE(s.mel("createNode transformGeometry -n tg; connectAttr baseShape.outMesh tg.inputGeometry"));
    MMatrix m;
    m[3][0] = 4.0;
    MFnMatrixData md;
    ASSERT_TRUE(plug("tg", "transform").setValue(md.create(m)));
    MPoint p0 = point("baseShape", 0);
    MObject moved = plug("tg", "outputGeometry").asMObject();
    MPoint q;
    MFnMesh(moved).getPoint(0, q);
    EXPECT_DOUBLE_EQ(p0.x + 4.0, q.x);
    ASSERT_TRUE(plug("tg", "invertTransform").setValue(true));
    MFnMesh(plug("tg", "outputGeometry").asMObject()).getPoint(0, q);
    EXPECT_DOUBLE_EQ(p0.x - 4.0, q.x);
}

// A target connected to a blend shape names its weight after the target's transform: the plug
// goes by that alias, MEL reads and writes the weight through it, aliasAttr queries and renames it
// (undoably) and refuses a name already used on the node, and a scene of either form keeps it.
TEST_F(DeformerTest, BlendShapeWeightsGoByTheirTargetsNames) {
    ASSERT_TRUE(s.mel("polyPlane -n base -sx 1 -sy 1; polyPlane -n smile -sx 1 -sy 1; polyPlane -n frown -sx 1 -sy 1"));
    raiseTo("smileShape", 2.0);
    ASSERT_TRUE(s.mel("deformer -type blendShape base"));
    for (const char* t : {"smile", "frown"})
        ASSERT_TRUE(s.mel(std::string("connectAttr ") + t + "Shape.outMesh blendShape1.inputTarget[0].inputTargetGroup[" +
                          (t[0] == 's' ? "0" : "3") + "].inputTargetItem[6000].inputGeomTarget"));
    std::vector<std::string> out;
    ASSERT_TRUE(s.melArray("aliasAttr -q blendShape1", out));
    EXPECT_EQ(out, (std::vector<std::string>{"smile", "weight[0]", "frown", "weight[3]"}));
    MPlug weights = plug("blendShape1", "weight");
    ASSERT_EQ(2u, weights.numElements());
    EXPECT_EQ("blendShape1.smile", weights.elementByPhysicalIndex(0).name().str());
    EXPECT_EQ("blendShape1.frown", weights.elementByPhysicalIndex(1).name().str());
    EXPECT_EQ("weight[0]", weights.elementByPhysicalIndex(0).partialName(false, false, false, false, false, true).str());

    ASSERT_TRUE(s.mel("setAttr blendShape1.smile 0.25"));
    std::string v;
    ASSERT_TRUE(s.mel("getAttr blendShape1.weight[0]", &v));
    EXPECT_EQ("0.25", v);
    EXPECT_DOUBLE_EQ(0.5, point("baseShape", 2).y);

    ASSERT_TRUE(s.mel("aliasAttr grin blendShape1.smile"));
    EXPECT_EQ("blendShape1.grin", weights.elementByPhysicalIndex(0).name().str());
    EXPECT_FALSE(s.mel("aliasAttr frown blendShape1.weight[0]"));
    EXPECT_FALSE(s.mel("aliasAttr envelope blendShape1.weight[0]"));
    EXPECT_FALSE(s.mel("aliasAttr lid baseShape.outMesh"));
    ASSERT_TRUE(s.mel("undo"));
    EXPECT_EQ("blendShape1.smile", weights.elementByPhysicalIndex(0).name().str());
    ASSERT_TRUE(s.mel("redo"));
    ASSERT_TRUE(s.melArray("aliasAttr -q blendShape1", out));
    EXPECT_EQ(out, (std::vector<std::string>{"frown", "weight[3]", "grin", "weight[0]"}));

    const std::string dir = ::testing::TempDir();
    for (const char* name : {"aliases.rza", "aliases.rzb"}) {
        SCOPED_TRACE(name);
        const std::string path = dir + name;
        ASSERT_TRUE(s.mel("file -rename \"" + path + "\"; file -save")) << s.lastError();
        ASSERT_TRUE(s.mel("file -f -new; file -o \"" + path + "\"")) << s.lastError();
        ASSERT_TRUE(s.melArray("aliasAttr -q blendShape1", out));
        EXPECT_EQ(out, (std::vector<std::string>{"frown", "weight[3]", "grin", "weight[0]"}));
        ASSERT_TRUE(s.mel("getAttr blendShape1.grin", &v));
        EXPECT_EQ("0.25", v);
        std::remove(path.c_str());
    }
}

TEST_F(DeformerTest, DeletingATransformTakesItsShapesAndUndoBringsThemBack) {
    ASSERT_TRUE(s.mel("polyCube -n box; createNode transform -n holder; createNode transform -n inner -p holder"));
    ASSERT_TRUE(s.mel("delete box holder"));
    EXPECT_TRUE(node("box").isNull());
    EXPECT_TRUE(node("boxShape").isNull());
    EXPECT_TRUE(node("inner").isNull());
    ASSERT_TRUE(s.mel("undo"));
    MDagPath p;
    ASSERT_TRUE(MDagPath::getAPathTo(node("boxShape"), p));
    EXPECT_EQ(MString("|box|boxShape"), p.fullPathName());
    ASSERT_TRUE(MDagPath::getAPathTo(node("inner"), p));
    EXPECT_EQ(MString("|holder|inner"), p.fullPathName());
    EXPECT_EQ(6, MFnMesh(node("boxShape")).numPolygons());
    // A shape made by createNode without a parent gets its own transform.
    std::string made;
    ASSERT_TRUE(s.mel("createNode mesh -n looseShape", &made));
    EXPECT_EQ("looseShape", made);
    ASSERT_TRUE(MDagPath::getAPathTo(node("looseShape"), p));
    EXPECT_EQ(2u, p.length());
}

TEST_F(DeformerTest, GraphWalksOverTheChain) {
    ASSERT_TRUE(s.mel("polyCube -n box"));
    std::vector<std::string> out;
    ASSERT_TRUE(s.melArray("deformer -type skinCluster box", out));
    MPlug inMesh = plug("boxShape", "inMesh");

    auto names = [](MItDependencyGraph& it) {
        std::vector<std::string> n;
        for (; !it.isDone(); it.next()) n.push_back(MFnDependencyNode(it.currentItem()).name().str());
        return n;
    };
    // Upstream, breadth first, plug level: the walk starts at the shape itself.
    MItDependencyGraph up(inMesh, MFn::kInvalid, MItDependencyGraph::kUpstream, MItDependencyGraph::kBreadthFirst,
                          MItDependencyGraph::kPlugLevel);
    auto all = names(up);
    ASSERT_GE(all.size(), 6u);
    EXPECT_EQ("boxShape", all[0]);
    EXPECT_EQ("skinCluster1", all[1]);
    EXPECT_NE(std::find(all.begin(), all.end(), "boxShapeOrig"), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), "tweak1"), all.end());

    // A filter limits what is returned, not what is walked: the tweak lies behind groupParts2.
    MItDependencyGraph tw(inMesh, MFn::kTweak, MItDependencyGraph::kUpstream, MItDependencyGraph::kBreadthFirst,
                          MItDependencyGraph::kPlugLevel);
    EXPECT_EQ(std::vector<std::string>{"tweak1"}, names(tw));
    MObject skin = node("skinCluster1");
    MItDependencyGraph self(skin, MFn::kSkinClusterFilter, MItDependencyGraph::kUpstream);
    EXPECT_EQ(std::vector<std::string>{"skinCluster1"}, names(self));

    // Downstream node level from the Orig shape reaches the mesh; from the mesh nothing else.
    MObject orig = node("boxShapeOrig");
    MItDependencyGraph down(orig, MFn::kMesh, MItDependencyGraph::kDownstream, MItDependencyGraph::kBreadthFirst);
    EXPECT_EQ((std::vector<std::string>{"boxShapeOrig", "boxShape"}), names(down));

    // A plug-level walk follows attribute-affects: from a groupId's plug downstream it goes into
    // the skin cluster's output, but nothing leaves a plug that affects nothing.
    MPlug vis = plug("boxShape", "visibility");
    MItDependencyGraph none(vis, MFn::kInvalid, MItDependencyGraph::kUpstream, MItDependencyGraph::kBreadthFirst,
                            MItDependencyGraph::kPlugLevel);
    EXPECT_EQ(std::vector<std::string>{"boxShape"}, names(none));

    // DAG walk: depth first from the world.
    std::vector<std::string> dag;
    for (MItDag it(MItDag::kDepthFirst, MFn::kMesh); !it.isDone(); it.next()) dag.push_back(it.fullPathName().str());
    EXPECT_EQ((std::vector<std::string>{"|box|boxShape", "|box|boxShapeOrig"}), dag);
}


// Chains as deformers come and go: a chain without a tweak gets one with the next deformer, and
// deleting a deformer closes the chain over it.
class DeformerChainTest : public DeformerTest {
protected:
    std::vector<std::string> nodes() {
        std::vector<std::string> out;
        EXPECT_TRUE(s.melArray("ls", out));
        std::sort(out.begin(), out.end());   // undo puts nodes back at the end of the list
        return out;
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
    MPoint before = point("boxShape", 3);
    ASSERT_TRUE(vt.child(1).setValue(1.5f));
    EXPECT_DOUBLE_EQ(before.y + 1.5, point("boxShape", 3).y);
    ASSERT_TRUE(s.mel("delete tweak1"));
    EXPECT_EQ("boxShapeOrig.worldMesh[0]", sourceOf(plug("boxShape", "inMesh")));
    EXPECT_TRUE(node("groupParts1").isNull());
    EXPECT_DOUBLE_EQ(before.y, point("boxShape", 3).y);

    // Undo puts the tweak back in its place, with its offset.
    ASSERT_TRUE(s.mel("undo"));
    EXPECT_EQ("tweak1.outputGeometry[0]", sourceOf(plug("boxShape", "inMesh")));
    EXPECT_EQ("groupParts1.outputGeometry", sourceOf(plug("tweak1", "input[0].inputGeometry")));
    EXPECT_DOUBLE_EQ(before.y + 1.5, point("boxShape", 3).y);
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
