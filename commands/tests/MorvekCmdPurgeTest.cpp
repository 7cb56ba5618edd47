// Replacing sculpt nodes by their tweaks with the main node command, driven by MEL with the module
// loaded: the mesh keeps the sculpted points through its tweak node once the node is gone.
#include <cmath>
#include <reze/MFnNumericAttribute.h>
#include <reze/MFnPointArrayData.h>
#include <reze/MFnTypedAttribute.h>
#include <reze/MPxDeformerNode.h>
#include <map>
#include "commands/tests/MorvekCmdFixture.h"
#include "plugin/tests/ShellFixture.h"
#include "reze/util/GraphWalks.h"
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
        node = sculptedPlane("flat", "");
        original = pointsOf("flatShape");
        for (MPoint& p : original) p.y = 0.0;
        sculpted = pointsOf("flatShape");
    }
    // A plane with a sculpt node made by the command (with a tweak node unless `flags` is
    // "-notweak"), its middle vertex raised 0.5
    // by a target loaded into the work area; the node's name.
    std::string sculptedPlane(const std::string& plane, const std::string& flags) {
        std::string made = plane + "Node";
        if (flags == "-notweak") {
            // Without a tweak node: a plane feeding the node, which feeds the mesh.
            run("polyPlane -w 2 -h 2 -sx 2 -sy 2 -n " + plane + "Src; createNode MorvekND -n " + made +
                "; createNode mesh -n " + plane + "Shape; connectAttr " + plane + "SrcShape.outMesh " + made +
                ".inputGeom; connectAttr " + made + ".outputGeom " + plane + "Shape.inMesh; connectAttr time1.outTime " +
                made + ".inTime");
            pointsOf(plane + "Shape");
        } else {
            run("polyPlane -w 2 -h 2 -sx 2 -sy 2 -n " + plane);
            made = run("Morvek -create -node " + plane);
        }
        run("polyPlane -w 2 -h 2 -sx 2 -sy 2 -n " + plane + "Shaped; createNode tweak -n " + plane + "Tw;"
            "connectAttr " + plane + "ShapedShape.outMesh " + plane + "Tw.input[0].inputGeometry; setAttr " + plane +
            "Tw.vlist[0].vertex[4] 0 0.5 0; connectAttr " + plane + "Tw.outputGeometry[0] " + made + ".param2;");
        run("setAttr " + made + ".param0 2; setAttr " + made + ".commnad 16; setAttr " + made + ".execute 1");
        run("disconnectAttr " + plane + "Tw.outputGeometry[0] " + made + ".param2");
        run("setAttr " + made + ".param0 2; setAttr " + made + ".commnad 10; setAttr " + made + ".execute 1");
        return made;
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
    EXPECT_NEAR(0.5, tweakY(4), 1e-6);
    // Undo takes the rewiring and the offsets back; redo makes both again.
    run("undo");
    EXPECT_EQ(node + ".outputGeom", sourceOf("flatShape.inMesh"));
    EXPECT_EQ("tweak1.outputGeometry[0]", sourceOf(node + ".inputGeom"));
    EXPECT_EQ(0.0, tweakY(4));
    EXPECT_EQ(sculpted, pointsOf("flatShape"));
    run("redo");
    EXPECT_EQ("tweak1.outputGeometry[0]", sourceOf("flatShape.inMesh"));
    EXPECT_NEAR(0.5, tweakY(4), 1e-6);
}

bool near(const std::vector<MPoint>& a, const std::vector<MPoint>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].distanceTo(b[i]) > 1e-6) return false;
    return true;
}

// The mesh keeps its shape through the purge, its undo and its redo, whether or not a tweak node
// was there and whether or not the tweak holds offsets the node has not taken in; undo brings the
// node back with its wiring, and nothing complains.
TEST_F(MorvekCmdPurge, PurgeThisKeepsTheShapeThroughUndoAndRedo) {
    struct Case {
        const char* name;
        bool tweak;        // made with a tweak node upstream
        double pending;    // a tweak offset on vertex 4 the node has not taken in
    };
    for (const Case& c : {Case{"withTweak", true, 0.0}, Case{"pending", true, 0.6}, Case{"noTweak", false, 0.0}}) {
        SCOPED_TRACE(c.name);
        const std::string plane = c.name;
        const std::string shape = plane + "Shape";
        const std::string made = sculptedPlane(plane, c.tweak ? "" : "-notweak");
        const std::string upstream = sourceOf(made + ".inputGeom");
        if (c.pending != 0.0) {
            const std::string tweak = upstream.substr(0, upstream.find('.'));
            run("setAttr " + tweak + ".vlist[0].vertex[4] 0 " + std::to_string(c.pending) + " 0");
        }
        const std::vector<MPoint> before = pointsOf(shape);
        ASSERT_NEAR(0.5 + c.pending, before[4].y, 1e-6);
        s.clearJournal();
        run("select -r " + made + "; Morvek -purgethis");
        EXPECT_TRUE(obj(made).isNull());
        EXPECT_TRUE(near(before, pointsOf(shape)));
        // A tweak node feeds the mesh now: the one that was there, or a new one.
        const std::string feeding = sourceOf(shape + ".inMesh");
        EXPECT_TRUE(obj(feeding.substr(0, feeding.find('.'))).hasFn(MFn::kTweak)) << feeding;
        if (c.tweak) {
            EXPECT_EQ(upstream, feeding);
        }

        run("undo");
        ASSERT_FALSE(obj(made).isNull());
        EXPECT_EQ(made + ".outputGeom", sourceOf(shape + ".inMesh"));
        EXPECT_EQ(upstream, sourceOf(made + ".inputGeom"));
        EXPECT_TRUE(near(before, pointsOf(shape)));
        run("redo");
        EXPECT_TRUE(obj(made).isNull());
        EXPECT_EQ(feeding, sourceOf(shape + ".inMesh"));
        EXPECT_TRUE(near(before, pointsOf(shape)));
        EXPECT_TRUE(s.lines(Line::kError).empty());
    }
}

// A node below a skin cluster, as the README puts one there: the skin turns the plane a quarter
// about z. The node's sculpt is in the space the skin puts out, so it goes into a tweak node after
// the skin, not into the one above it, whose offsets the skin would turn; the mesh keeps its shape
// through the purge, its undo and its redo.
TEST_F(MorvekCmdPurge, TheSculptOfANodeBelowASkinStaysAfterTheSkin) {
    const std::string made = sculptedPlane("skinned", "");
    const std::string above = sourceOf(made + ".inputGeom");
    const std::string tweakAbove = above.substr(0, above.find('.'));
    ASSERT_TRUE(obj(tweakAbove).hasFn(MFn::kTweak)) << above;
    run("createNode joint -n bend; setAttr bend.rotateZ 90; createNode skinCluster -n bendSkin;"
        "connectAttr bend.worldMatrix[0] bendSkin.matrix[0]; connectAttr " + above + " bendSkin.input[0].inputGeometry;"
        "connectAttr -f bendSkin.outputGeometry[0] " + made + ".inputGeom");
    for (int v = 0; v < 9; ++v) run("setAttr bendSkin.weightList[" + std::to_string(v) + "].weights[0] 1");
    const std::vector<MPoint> before = pointsOf("skinnedShape");
    ASSERT_EQ(9u, before.size());
    // Turned: the plane's corners leave the plane y = 0.
    ASSERT_GT(std::abs(before[0].y), 0.5);

    s.clearJournal();
    run("select -r " + made + "; Morvek -purgethis");
    EXPECT_TRUE(obj(made).isNull());
    EXPECT_TRUE(near(before, pointsOf("skinnedShape")));
    const std::string feeding = sourceOf("skinnedShape.inMesh");
    const std::string tweakAfter = feeding.substr(0, feeding.find('.'));
    EXPECT_TRUE(obj(tweakAfter).hasFn(MFn::kTweak)) << feeding;
    EXPECT_EQ("bendSkin.outputGeometry[0]", sourceOf(tweakAfter + ".input[0].inputGeometry"));
    EXPECT_EQ(0.0, plugOf(tweakAbove, "vlist").elementByLogicalIndex(0).child(0).elementByLogicalIndex(4).child(1).asDouble());

    run("undo");
    ASSERT_FALSE(obj(made).isNull());
    EXPECT_EQ("bendSkin.outputGeometry[0]", sourceOf(made + ".inputGeom"));
    EXPECT_TRUE(near(before, pointsOf("skinnedShape")));
    run("redo");
    EXPECT_TRUE(obj(made).isNull());
    EXPECT_TRUE(near(before, pointsOf("skinnedShape")));
    EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lastError();
}

// A node that cannot be bypassed is refused with an error, and the scene stays as it was.
TEST_F(MorvekCmdPurge, NodeThatCannotBeBypassedIsRefused) {
    run("disconnectAttr tweak1.outputGeometry[0] " + node + ".inputGeom");
    EXPECT_EQ("Morvek: can not purge " + node + ": its input or its output is not connected; nothing was changed.|",
              refusal("select -r " + node + "; Morvek -purgethis"));
    EXPECT_FALSE(obj(node).isNull());
    EXPECT_EQ(node + ".outputGeom", sourceOf("flatShape.inMesh"));
    EXPECT_EQ(0.0, tweakY(4));
}

// Every sculpt node of the scene: "n" has no tweak node upstream, so a new one takes its place.
TEST_F(MorvekCmdPurge, AllNodesAreBypassed) {
    std::vector<MPoint> box = pointsOf("boxShape");
    run("Morvek -purgeall");
    EXPECT_EQ("tweak1.outputGeometry[0]", sourceOf("flatShape.inMesh"));
    const std::string feeding = sourceOf("outShape.inMesh");
    EXPECT_TRUE(obj(feeding.substr(0, feeding.find('.'))).hasFn(MFn::kTweak)) << feeding;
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
        const std::string probe = mesh + "Probe";
        run("createNode legacyDeltaProbe -n " + probe + "; connectAttr " + legacy + ".commnad " + probe +
            ".code; connectAttr " + legacy + ".execute0 " + probe + ".trigger0");
        return legacy;
    }
};

// The legacy node is deleted and its delta goes into the tweak node the host made with it, or,
// where the mesh's history has no tweak node, into a new one put where the node was. Undo brings
// the node back as it was wired, with the mesh's shape; redo replaces it again.
TEST_F(MorvekCmdPurgeLegacy, LegacyNodeIsReplacedAndDeleted) {
    for (const bool hostTweak : {true, false}) {
        SCOPED_TRACE(hostTweak ? "with the host's tweak node" : "without a tweak node");
        const std::string plane = hostTweak ? "flat" : "bare";
        const std::string shape = plane + "Shape";
        run("polyPlane -w 2 -h 2 -sx 2 -sy 2 -n " + plane);
        std::vector<MPoint> original = pointsOf(shape);
        std::string legacy = probedLegacy(plane);
        ASSERT_FALSE(obj(legacy).isNull());
        if (!hostTweak) {
            // The host's tweak node taken out of the chain.
            MObject made;
            ASSERT_TRUE(FindTweak(obj(legacy), made));
            const std::string name = MFnDependencyNode(made).name().asChar();
            const std::string into = sourceOf(name + ".input[0].inputGeometry");
            MPlugArray fed;
            plugOf(name, "outputGeometry").elementByLogicalIndex(0).connectedTo(fed, false, true);
            ASSERT_EQ(1u, fed.length());
            run("connectAttr -f " + into + " " + fed[0].name().asChar() + "; delete " + name);
            ASSERT_FALSE(FindTweak(obj(legacy), made));
            ASSERT_EQ(original, pointsOf(shape));
        }
        run("Morvek -purgeall");
        EXPECT_TRUE(obj(legacy).isNull());
        std::vector<MPoint> after = pointsOf(shape);
        ASSERT_EQ(original.size(), after.size());
        for (size_t i = 0; i < after.size(); ++i) EXPECT_NEAR(original[i].y + 0.25, after[i].y, 1e-6) << i;
        run("undo");
        EXPECT_FALSE(obj(legacy).isNull());
        EXPECT_EQ(legacy + ".outputGeometry[0]", sourceOf(shape + ".inMesh"));
        EXPECT_EQ(original, pointsOf(shape));
        run("redo");
        EXPECT_TRUE(obj(legacy).isNull());
        EXPECT_EQ(after, pointsOf(shape));
    }
}

}  // namespace

namespace {

// A subdivided head sculpted with the move brush at level 2, shown at output level 2, in rezebatch
// with the module loaded. "@tag count radius sums" lines give the output's vertices (their count,
// the largest radius and three weighted sums), "@shown V" whether the mesh is shown.
const char* const kSculptedHead =
    "global proc report(string $tag) {"
    SHELLTEST_HEAD_REPORT_LINES
    "  print(\"@shown\" + $tag + \" \" + `getAttr headShape.visibility` + \"\\n\"); }"
    "polySphere -n head -r 1 -sx 32 -sy 24; string $nd = `Morvek -create -node head`;"
    "select -r $nd; MorvekSubdivs -newsubdiv; MorvekSubdivs -newsubdiv; MorvekSubdivs -outputLevel 2;"
    "setAttr persp.translate 0 0.05 3.6; setAttr persp.rotate 0 0 0; setAttr ($nd + \".toolSize[0]\") 0.2;"
    "select -r head; MorvekSculpt -mode 0; viewStroke -steps 8 0.0 0.0 0.9 0.3 0.3 0.9;";

std::map<std::string, std::string> headReports(const std::string& script) {
    const std::string out = shelltest::rezebatchOutput("-interactive -plugin " + std::string(MORVEK_MODULE) +
                                                       " -command '" + kSculptedHead + script + "'");
    return shelltest::taggedReports(out);
}

}  // namespace

// A purge keeps the node's effect on the base shape: at output level 2 the mesh goes back to the
// base cage, holding the shape the node shows at output level 0 (a tweak node offsets the base
// vertices, it cannot hold finer levels). Undo brings the level-2 mesh back as it was.
TEST(MorvekCmdPurgeLevels, AtAnOutputLevelTheMeshKeepsTheSculptedBaseShape) {
    std::map<std::string, std::string> r = headReports(
        "setToolTo selectSuperContext; report(\"level2\");"
        "select -r $nd; MorvekSubdivs -outputLevel 0; report(\"level0\"); MorvekSubdivs -outputLevel 2;"
        "select -r $nd; Morvek -purgethis; report(\"purged\"); undo; report(\"undone\"); redo; report(\"redone\");");
    ASSERT_EQ(r.count("purged"), 1u) << r["output"];
    EXPECT_NE(r["level0"], r["level2"]);
    EXPECT_EQ(r["purged"], r["level0"]) << r["output"];
    EXPECT_EQ(r["undone"], r["level2"]);
    EXPECT_EQ(r["redone"], r["level0"]);
    EXPECT_EQ(r["shownpurged"], " 1");
}

// A purge while the sculpt tool works on the node ends the session first: the mesh, hidden while
// the node's own surface drew the sculpt, is shown again with the sculpted base shape, and stays
// shown after the tool is put down.
TEST(MorvekCmdPurgeLevels, DuringASculptSessionTheMeshIsShownAgain) {
    std::map<std::string, std::string> r = headReports(
        "Morvek -purge $nd; report(\"purged\"); setToolTo selectSuperContext; report(\"off\");"
        "undo; report(\"undone\"); select -r $nd; MorvekSubdivs -outputLevel 0; report(\"level0\");");
    ASSERT_EQ(r.count("purged"), 1u) << r["output"];
    EXPECT_EQ(r["shownpurged"], " 1") << r["output"];
    EXPECT_EQ(r["shownoff"], " 1");
    EXPECT_EQ(r["purged"], r["level0"]) << r["output"];
    EXPECT_EQ(r["undone"].substr(0, 6), " 12034") << r["output"];
    EXPECT_EQ(r["output"].find("no outputGeom connections"), std::string::npos) << r["output"];
}
