// Replacing sculpt nodes by their tweaks with the main node command, driven by MEL with the module
// loaded: the mesh keeps the sculpted points through its tweak node once the node is gone.
#include <reze/MFnNumericAttribute.h>
#include <reze/MFnPointArrayData.h>
#include <reze/MFnTypedAttribute.h>
#include <reze/MPxDeformerNode.h>
#include "commands/tests/MorvekCmdFixture.h"
#include "core/Host.h"
#include "dg/BaseTypes.h"
#include "dg/Graph.h"

namespace {

using namespace morvekcmdtest;

struct MorvekCmdPurge : morvekcmdtest::MorvekCmd {
    std::string node;
    std::vector<MPoint> original, sculpted;
    // A plane "flat" with a sculpt node made by the command (tweak1 -> node -> flatShape), whose
    // work area holds a target that raises the middle vertex by 0.5.
    void SetUp() override {
        MorvekCmd::SetUp();
        run("polyPlane -w 2 -h 2 -sx 2 -sy 2 -n flat");
        node = run("Morvek -create -node flat");
        original = pointsOf("flatShape");
        run("polyPlane -w 2 -h 2 -sx 2 -sy 2 -n shaped; createNode tweak -n tw;"
            "connectAttr shapedShape.outMesh tw.input[0].inputGeometry; setAttr tw.vlist[0].vertex[4] 0 0.5 0;"
            "connectAttr tw.outputGeometry[0] " + node + ".param2;");
        run("setAttr " + node + ".param0 2; setAttr " + node + ".commnad 16; setAttr " + node + ".execute 1");
        run("disconnectAttr tw.outputGeometry[0] " + node + ".param2");
        run("setAttr " + node + ".param0 2; setAttr " + node + ".commnad 10; setAttr " + node + ".execute 1");
        sculpted = pointsOf("flatShape");
    }
    double tweakY(int vertex) {
        return plugOf("tweak1", "vlist").elementByLogicalIndex(0).child(0).elementByLogicalIndex(vertex).child(1).asDouble();
    }
};

// The node's base-level delta, as it answers it (code 105, trigger 90011 on "execute0").
std::vector<MPoint> baseDelta(MorvekCmdPurge& t) {
    t.run("setAttr " + t.node + ".commnad 105; setAttr " + t.node + ".execute0 90011");
    MObject data;
    plugOf(t.node, "param2").getValue(data);
    MPointArray a = MFnPointArrayData(data).array();
    return std::vector<MPoint>(a.begin(), a.end());
}

TEST_F(MorvekCmdPurge, ThisNodeGoesAndItsDeltaStaysInTheTweak) {
    ASSERT_NE(original, sculpted);
    EXPECT_NEAR(original[4].y + 0.5, sculpted[4].y, 1e-6);
    std::vector<MPoint> delta = baseDelta(*this);
    ASSERT_EQ(original.size(), delta.size());
    run("select -r " + node + "; Morvek -purgethis");
    EXPECT_TRUE(obj(node).isNull());
    EXPECT_EQ("tweak1.outputGeometry[0]", sourceOf("flatShape.inMesh"));
    // The mesh is its own shape moved by the offsets the node gave its tweak node.
    std::vector<MPoint> after = pointsOf("flatShape");
    ASSERT_EQ(original.size(), after.size());
    for (size_t i = 0; i < after.size(); ++i) {
        MVector offset(delta[i].x, delta[i].y, delta[i].z);
        EXPECT_NEAR(offset.y, tweakY((int)i), 1e-6) << i;
        EXPECT_LT(after[i].distanceTo(original[i] + offset), 1e-6) << i;
    }
}

TEST_F(MorvekCmdPurge, ZeroTweakBypassesWithoutTheSculpt) {
    run("select -r " + node + "; Morvek -purgethis -zerotweak");
    EXPECT_TRUE(obj(node).isNull());
    EXPECT_EQ(0.0, tweakY(4));
    EXPECT_EQ(original, pointsOf("flatShape"));
}

// A named node is bypassed but stays; a name of another kind of node is passed over in silence.
TEST_F(MorvekCmdPurge, NamedNodeIsBypassedAndKept) {
    s.clearJournal();
    run("Morvek -purge time1");
    run("Morvek -purge nosuch");
    EXPECT_TRUE(s.lines(Line::kError).empty());
    EXPECT_EQ(node + ".outputGeom", sourceOf("flatShape.inMesh"));

    run("Morvek -purge " + node);
    EXPECT_FALSE(obj(node).isNull());
    EXPECT_EQ("tweak1.outputGeometry[0]", sourceOf("flatShape.inMesh"));
    EXPECT_EQ("", sourceOf(node + ".inputGeom"));
    EXPECT_NE(original, pointsOf("flatShape"));
    const double offset = tweakY(4);
    // Undo takes the rewiring back; the offsets stay in the tweak node.
    run("undo");
    EXPECT_EQ(node + ".outputGeom", sourceOf("flatShape.inMesh"));
    EXPECT_EQ("tweak1.outputGeometry[0]", sourceOf(node + ".inputGeom"));
    EXPECT_EQ(offset, tweakY(4));
}

// Every sculpt node of the scene: "n" has no tweak node upstream, so it is only bypassed.
TEST_F(MorvekCmdPurge, AllNodesAreBypassed) {
    std::vector<MPoint> box = pointsOf("boxShape");
    run("Morvek -purgeall");
    EXPECT_EQ("tweak1.outputGeometry[0]", sourceOf("flatShape.inMesh"));
    EXPECT_EQ("boxShape.outMesh", sourceOf("outShape.inMesh"));
    EXPECT_FALSE(obj("n").isNull());
    EXPECT_EQ(box, pointsOf("outShape"));
    EXPECT_NE(original, pointsOf("flatShape"));
}

// The legacy deformer by its type alone: a plug-in deformer with the legacy type id whose base
// delta (its code 100) raises every vertex by 0.25.
struct LegacyStandIn : MPxDeformerNode {
    static MObject commnad, execute0, param2;
    static int vertices;
    static void* creator() { return new LegacyStandIn; }
    static MStatus initialize() {
        MFnNumericAttribute n;
        commnad = n.create("commnad", "cmd", MFnNumericData::kInt, 0);
        execute0 = n.create("execute0", "exe0", MFnNumericData::kInt, 0);
        MFnTypedAttribute t;
        param2 = t.create("param2", "p2", MFnData::kPointArray);
        for (MObject* a : {&commnad, &execute0, &param2}) addAttribute(*a);
        return MStatus::kSuccess;
    }
    MStatus setDependentsDirty(const MPlug& plug, MPlugArray&) override {
        MFnDependencyNode fn(thisMObject());
        if (plug.attribute() != execute0 || fn.findPlug("commnad").asInt() != 100) return MStatus::kSuccess;
        MPointArray delta;
        for (int i = 0; i < vertices; ++i) delta.append(MPoint(0.0, 0.25, 0.0));
        fn.findPlug("param2").setValue(MFnPointArrayData().create(delta));
        return MStatus::kSuccess;
    }
};
MObject LegacyStandIn::commnad, LegacyStandIn::execute0, LegacyStandIn::param2;
int LegacyStandIn::vertices = 9;

struct MorvekCmdPurgeLegacy : morvekcmdtest::MorvekCmd {
    void SetUp() override {
        MorvekCmd::SetUp();
        MFn::Type api;
        const char* base = reze::baseTypeFor(MPxNode::kDeformerNode, &api);
        ASSERT_TRUE(s.host().graph().registerNodeType("Morvek", 0x1029BD, LegacyStandIn::creator,
                                                      LegacyStandIn::initialize, MPxNode::kDeformerNode, api, base,
                                                      nullptr));
    }
};

// The legacy node is deleted and its delta goes into the tweak node the host made with it.
TEST_F(MorvekCmdPurgeLegacy, LegacyNodeIsReplacedAndDeleted) {
    run("polyPlane -w 2 -h 2 -sx 2 -sy 2 -n flat");
    std::vector<MPoint> original = pointsOf("flatShape");
    std::string legacy = run("deformer -type Morvek flat");
    ASSERT_FALSE(obj(legacy).isNull());
    run("Morvek -purgeall");
    EXPECT_TRUE(obj(legacy).isNull());
    std::vector<MPoint> after = pointsOf("flatShape");
    ASSERT_EQ(original.size(), after.size());
    for (size_t i = 0; i < after.size(); ++i) EXPECT_NEAR(original[i].y + 0.25, after[i].y, 1e-6) << i;
    // Undo brings the node and its wiring back; the offsets stay in the tweak node.
    run("undo");
    EXPECT_FALSE(obj(legacy).isNull());
    EXPECT_EQ(legacy + ".outputGeometry[0]", sourceOf("flatShape.inMesh"));
}

}  // namespace
