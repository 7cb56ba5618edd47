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
    // The mesh keeps the sculpted points, now through the offsets the node gave its tweak node.
    std::vector<MPoint> after = pointsOf("flatShape");
    ASSERT_EQ(sculpted.size(), after.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_NEAR(delta[i].y, tweakY((int)i), 1e-6) << i;
        EXPECT_LT(after[i].distanceTo(sculpted[i]), 1e-6) << i;
    }
    EXPECT_NEAR(0.5, tweakY(4), 1e-6);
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

// The module's legacy deformer, with a probe on its protocol plugs that answers the base-delta
// request (code 100) as the node does: every vertex raised by 0.25, in the node's "param2".
struct LegacyDeltaProbe : MPxNode {
    static MObject code, trigger0;
    static int vertices;
    static void* creator() { return new LegacyDeltaProbe; }
    static MStatus initialize() {
        MFnNumericAttribute n;
        code = n.create("code", "cd", MFnNumericData::kInt, 0);
        trigger0 = n.create("trigger0", "tg0", MFnNumericData::kInt, 0);
        for (MObject* a : {&code, &trigger0}) addAttribute(*a);
        return MStatus::kSuccess;
    }
    MStatus setDependentsDirty(const MPlug& plug, MPlugArray&) override {
        MFnDependencyNode fn(thisMObject());
        if (plug.attribute() != trigger0 || fn.findPlug("code").asInt() != 100) return MStatus::kSuccess;
        MPlugArray from;
        fn.findPlug("code").connectedTo(from, true, false);
        if (from.length() != 1) return MStatus::kSuccess;
        MPointArray delta;
        for (int i = 0; i < vertices; ++i) delta.append(MPoint(0.0, 0.25, 0.0));
        MFnDependencyNode(from[0].node()).findPlug("param2").setValue(MFnPointArrayData().create(delta));
        return MStatus::kSuccess;
    }
};
MObject LegacyDeltaProbe::code, LegacyDeltaProbe::trigger0;
int LegacyDeltaProbe::vertices = 9;

struct MorvekCmdPurgeLegacy : morvekcmdtest::MorvekCmd {
    void SetUp() override {
        MorvekCmd::SetUp();
        MFn::Type api;
        const char* base = reze::baseTypeFor(MPxNode::kDependNode, &api);
        ASSERT_TRUE(s.host().graph().registerNodeType("legacyDeltaProbe", 0x7f4703, LegacyDeltaProbe::creator,
                                                      LegacyDeltaProbe::initialize, MPxNode::kDependNode, api, base,
                                                      nullptr));
    }
    // A legacy deformer on the mesh, probed; its name.
    std::string probedLegacy(const std::string& mesh) {
        std::string legacy = run("deformer -type Morvek " + mesh);
        run("createNode legacyDeltaProbe -n probe; connectAttr " + legacy + ".commnad probe.code; connectAttr " +
            legacy + ".execute0 probe.trigger0");
        return legacy;
    }
};

// The legacy node is deleted and its delta goes into the tweak node the host made with it.
TEST_F(MorvekCmdPurgeLegacy, LegacyNodeIsReplacedAndDeleted) {
    run("polyPlane -w 2 -h 2 -sx 2 -sy 2 -n flat");
    std::vector<MPoint> original = pointsOf("flatShape");
    std::string legacy = probedLegacy("flat");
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
