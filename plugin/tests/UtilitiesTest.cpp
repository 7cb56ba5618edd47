// The host utilities on small scenes built through MEL: node lookup from the selection and the
// Attribute Editor, graph walks, world matrices, skin influences and joints, shading textures,
// key copy, the lead chain, and the icon search.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <sys/stat.h>
#include <climits>
#include <fstream>
#include <string>
#include <reze/M3dView.h>
#include <reze/MFnAnimCurve.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnMesh.h>
#include <reze/MImage.h>
#include <reze/MMatrix.h>
#include <reze/MSelectionList.h>
#include "core/foundation/KHostHook.h"
#include "core/foundation/KLog.h"
#include "reze/util/GraphWalks.h"
#include "reze/util/KeysAndMatrices.h"
#include "reze/util/MorvekFiles.h"
#include "reze/util/MorvekVersion.h"
#include "reze/util/NodeFinders.h"
#include "reze/util/NodeQueries.h"
#include "reze/util/ShadingTextures.h"
#include "reze/util/SkinJoints.h"
#include "plugin/tests/ShellFixture.h"
#include "core/Host.h"
#include "dg/Graph.h"
#include "nodes/DeformerNodes.h"
#include <reze/MFnDagNode.h>
#include <reze/MTime.h>

using reze::testing::HostSession;
using reze::testing::Line;
using namespace shelltest;

namespace {

MObject obj(const std::string& name) {
    MSelectionList sel;
    MObject o;
    if (sel.add(name.c_str())) sel.getDependNode(0, o);
    return o;
}

std::string nameOf(const MObject& o) { return o.isNull() ? "<null>" : MFnDependencyNode(o).name().asChar(); }

std::string names(const MObjectArray& a) {
    std::string s;
    for (unsigned int i = 0; i < a.length(); ++i) s += (i ? " " : "") + nameOf(a[i]);
    return s;
}

// A cube "box" with two sculpt nodes in its history, "far" first and "near" last, after a
// deformer that gives the shape its original shape and tweak node.
struct SculptedBox : WithHolder {
    void SetUp() override {
        WithHolder::SetUp();
        run("polyCube -n box");
        run("select -r box");
        run("deformer -type MorvekHelper -n helper");
        run("createNode MorvekND -n far");
        run("createNode MorvekND -n near");
        run("connectAttr helper.outputGeometry[0] far.inputGeom");
        run("connectAttr far.outputGeom near.inputGeom");
        run("connectAttr -f near.outputGeom boxShape.inMesh");
        run("select -cl");
    }
};

TEST_F(SculptedBox, FindersAnswerFromTheSelection) {
    MObject node, mesh;
    MDagPath path;
    MObjectArray nodes, meshes;
    // Nothing selected and no Attribute Editor procedure: nothing is found.
    EXPECT_FALSE(FindNodeAndMesh(node, mesh));
    EXPECT_FALSE(FindNodeAndMeshFromComponents(node, mesh));
    EXPECT_FALSE(FindNodeAndMeshFromAE(node, mesh));
    EXPECT_EQ(FindSelectedNodes(nodes, meshes), 0);

    run("select -r boxShape");
    ASSERT_TRUE(FindNodeAndMesh(node, mesh));
    EXPECT_EQ(nameOf(node), "near");   // the nearer of two in series
    EXPECT_EQ(nameOf(mesh), "boxShape");
    EXPECT_TRUE(FindSelectedMeshOf(obj("far"), path));
    EXPECT_EQ(nameOf(path.node()), "boxShape");
    EXPECT_TRUE(HasMorvekNode(obj("boxShape")));
    EXPECT_FALSE(HasMorvekNode(obj("box")));   // a transform is no mesh
    EXPECT_TRUE(FindNodeOfMesh(obj("boxShape"), node));
    EXPECT_EQ(nameOf(node), "near");

    // The sculpt node itself: the mesh answer is the transform of its first DAG node downstream.
    run("select -r far");
    ASSERT_TRUE(FindNodeAndMesh(node, mesh));
    EXPECT_EQ(nameOf(node), "far");
    EXPECT_EQ(nameOf(mesh), "box");

    // Components: every sculpt node of every item, repeats kept, nearer first. The vertices are
    // picked while the shape shows the helper's output, since the finders only walk the graph
    // and the sculpt nodes here hold no mesh yet.
    run("connectAttr -f helper.outputGeometry[0] boxShape.inMesh");
    run("select -r box.vtx[0] box.vtx[3]");
    run("connectAttr -f near.outputGeom boxShape.inMesh");
    EXPECT_TRUE(FindNodeAndMeshFromComponents(node, mesh));
    EXPECT_EQ(nameOf(node), "near");
    EXPECT_EQ(FindSelectedNodes(nodes, meshes), 4);
    EXPECT_EQ(names(nodes), "near far near far");
    EXPECT_EQ(names(meshes), "boxShape boxShape boxShape boxShape");
}

TEST_F(SculptedBox, FindersSurviveDeletedAndMissingNodes) {
    MObject node = obj("box"), mesh = obj("box");
    run("select -r near");
    run("delete near");
    run("select -r far");
    run("delete far");
    EXPECT_FALSE(FindNodeAndMesh(node, mesh));
    EXPECT_EQ(nameOf(node), "box");   // outputs untouched
    // The Attribute Editor names a node that is gone, then the mesh.
    run("global proc string[] MorvekGetAENodes() { return {\"ghost\", \"boxShape\"}; }");
    EXPECT_FALSE(FindNodeAndMeshFromAE(node, mesh));
    MDagPath path;
    EXPECT_FALSE(FindSelectedMeshOfAE(obj("box"), path));
}

TEST_F(SculptedBox, AttributeEditorFinders) {
    run("global proc string[] MorvekGetAENodes() { return {\"ghost\", \"boxShape\"}; }");
    MObject node, mesh;
    ASSERT_TRUE(FindNodeAndMeshFromAE(node, mesh));
    EXPECT_EQ(nameOf(node), "near");
    EXPECT_EQ(nameOf(mesh), "boxShape");
    // Only the first name counts for the mesh of a given node.
    MDagPath path;
    EXPECT_FALSE(FindSelectedMeshOfAE(obj("near"), path));
    run("global proc string[] MorvekGetAENodes() { return {\"boxShape\"}; }");
    ASSERT_TRUE(FindSelectedMeshOfAE(obj("far"), path));
    EXPECT_EQ(nameOf(path.node()), "boxShape");
}

TEST_F(SculptedBox, WalksAroundTheDeformerChain) {
    MObject found;
    ASSERT_TRUE(FindTweak(obj("boxShape"), found));
    EXPECT_EQ(found.apiType(), MFn::kTweak);
    MObjectArray tweaks;
    tweaks.append(obj("box"));
    EXPECT_EQ(EnumTweaks(obj("boxShape"), tweaks), 2);   // appended to what was there
    MObject mesh;
    ASSERT_TRUE(FindUpstreamMesh(obj("near"), mesh));   // the original shape
    EXPECT_NE(nameOf(mesh), "boxShape");
    EXPECT_FALSE(FindSkinCluster(obj("boxShape"), found));
    // Meshes are surface shapes: downstream the deformed shape, upstream the original one under
    // the same transform.
    run("setAttr box.translate 1 2 3");
    MObject shape;
    ASSERT_TRUE(FindShapeNode(obj("far"), shape));
    EXPECT_EQ(nameOf(shape), "boxShape");
    MObject transform;
    ASSERT_TRUE(GetShapeTransform(obj("near"), transform));
    EXPECT_EQ(nameOf(transform), "box");
    MMatrix world;
    ASSERT_TRUE(GetWorldTranform(obj("near"), world));
    EXPECT_TRUE(world == GetWorldTM(obj("box")));
    EXPECT_DOUBLE_EQ(world[3][1], 2);
    // A transform has no surface shape upstream: false and the identity.
    EXPECT_FALSE(GetWorldTranform(obj("box"), world));
    EXPECT_TRUE(world == MMatrix());
    MObject gp;
    ASSERT_TRUE(FindFeedingGroupParts(obj("helper"), gp));
    EXPECT_EQ(gp.apiType(), MFn::kGroupParts);
    EXPECT_TRUE(HasGroupPartsDownstream(mesh));
    EXPECT_FALSE(HasGroupPartsDownstream(obj("boxShape")));
    MPlug source;
    MPlug inMesh = MFnDependencyNode(obj("boxShape")).findPlug("inMesh");
    ASSERT_TRUE(GetSingleSource(inMesh, source));
    EXPECT_EQ(nameOf(source.node()), "near");
    MPlug untouched = inMesh;
    EXPECT_FALSE(GetSingleSource(MFnDependencyNode(obj("box")).findPlug("translateX"), untouched));
    EXPECT_TRUE(untouched == inMesh);
}

// A child at (4, 0, 0) under a parent moved to (1, 2, 3) sits at (5, 2, 3) in the world.
TEST_F(WithHolder, WorldMatrixOfAChildUnderAMovedParent) {
    run("createNode transform -n parent");
    run("createNode transform -n child -p parent");
    run("setAttr parent.translate 1 2 3");
    run("setAttr child.translate 4 0 0");
    MMatrix m = GetWorldTM(obj("child"));
    EXPECT_DOUBLE_EQ(m[3][0], 5);
    EXPECT_DOUBLE_EQ(m[3][1], 2);
    EXPECT_DOUBLE_EQ(m[3][2], 3);
    EXPECT_TRUE(GetWorldTM(obj("parent")) == GetWorldTM(obj("parent")));
    EXPECT_DOUBLE_EQ(GetWorldTM(obj("parent"))[3][0], 1);
    EXPECT_TRUE(GetWorldTM(obj("time1")) == MMatrix());   // not a DAG node
    // A rotated parent turns the child's offset: 90 degrees about z takes (4, 0, 0) to (0, 4, 0).
    run("setAttr parent.rotateZ 90");   // MEL angles are degrees
    m = GetWorldTM(obj("child"));
    EXPECT_NEAR(m[3][0], 1, 1e-12);
    EXPECT_NEAR(m[3][1], 6, 1e-12);
    EXPECT_NEAR(m[3][2], 3, 1e-12);
}

// Joints root, spine, neck; a skin cluster on a cube whose matrix[0] comes from root, matrix[1]
// exists unconnected and matrix[2] comes from neck.
struct SkinnedCube : WithHolder {
    void SetUp() override {
        WithHolder::SetUp();
        run("createNode joint -n root");
        run("createNode joint -n spine -p root");
        run("createNode joint -n neck -p spine");
        run("createNode transform -n ctrl");
        run("polyCube -n body");
        run("createNode skinCluster -n skin");
        run("connectAttr root.worldMatrix[0] skin.matrix[0]");
        run("setAttr skin.matrix[1] -type \"matrix\" 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1");
        run("connectAttr neck.worldMatrix[0] skin.matrix[2]");
        run("connectAttr ctrl.worldMatrix[0] skin.matrix[3]");
        run("polyCube -n skinned");
        run("connectAttr bodyShape.outMesh skin.input[0].inputGeometry");
        run("connectAttr -f skin.outputGeometry[0] skinnedShape.inMesh");
        s.clearJournal();
    }
};

TEST_F(SkinnedCube, SkinInfluencesAndDrivingJoints) {
    MObjectArray joints;
    EXPECT_EQ(EnumJoints(obj("skin"), joints), 2);
    EXPECT_EQ(names(joints), "root neck");   // the plain transform is passed over silently
    EXPECT_EQ(s.lines(Line::kError).size(), 1u);
    EXPECT_TRUE(s.saw(Line::kError, "EnumJoints: 'matrix[i]' plug is not connected."));
    MObjectArray transforms;
    EXPECT_EQ(EnumInfluenceTransforms(obj("skin"), transforms), 3);
    EXPECT_EQ(names(transforms), "root neck ctrl");

    MObject skin;
    ASSERT_TRUE(FindSkinCluster(obj("skinnedShape"), skin));
    EXPECT_EQ(nameOf(skin), "skin");
    EXPECT_TRUE(FindSkinClusterDownstream(obj("bodyShape"), skin));

    // The start set from the walk, then the closure adds spine between them.
    MObjectArray driving;
    ASSERT_TRUE(CollectJoints(obj("skinnedShape"), driving));
    EXPECT_EQ(driving.length(), 3u);
    EXPECT_EQ(names(driving).find("spine") != std::string::npos, true);
    MObjectArray none;
    EXPECT_FALSE(CollectJoints(obj("ctrl"), none));
    EXPECT_EQ(none.length(), 0u);

    s.clearJournal();
    EXPECT_EQ(EnumJoints(obj("ctrl"), joints), 2);   // no skin: nothing appended
    EXPECT_TRUE(s.saw(Line::kError, "EnumJoints: object does not have SkinClusterFileter API."));
}

// The skin type "fmSkinCluster", a skin cluster under another type name, known to the host.
void registerFmSkin(reze::testing::HostSession& s) {
    reze::Graph& g = s.host().graph();
    if (!g.nodeType("fmSkinCluster")) {
        ASSERT_TRUE(g.registerNodeType("fmSkinCluster", 0, reze::SkinClusterNode::creator, nullptr,
                                       MPxNode::kDeformerNode, MFn::kSkinClusterFilter, "skinCluster", nullptr));
    }
}

// Sculpt nodes on three skinned cubes: "L" on a skin of the joints la and lb, "F" following L on
// a skin of fa, and "G" following F on a skin of ga. A follower's link to its lead carries no
// data: the joints that drive a follower are those of its own skin, and a joint of the lead's
// skeleton counts only where the follower's own skin takes it too.
struct FollowerSkins : WithHolder {
    void SetUp() override {
        WithHolder::SetUp();
        for (const char* j : {"la", "fa", "ga"}) run(std::string("createNode joint -n ") + j);
        run("createNode joint -n lb -p la");
        skinned("L", {"la", "lb"});
        skinned("F", {"fa"});
        skinned("G", {"ga"});
        run("connectAttr L.followers F.lead");
        run("connectAttr F.followers G.lead");
        s.clearJournal();
    }
    // A cube skinned by the given joints and a sculpt node named `node` taking its mesh.
    void skinned(const std::string& node, std::initializer_list<const char*> joints) {
        run("polyCube -n " + node + "bind; polyCube -n " + node + "mesh; createNode skinCluster -n " + node + "skin");
        int i = 0;
        for (const char* j : joints)
            run(std::string("connectAttr ") + j + ".worldMatrix[0] " + node + "skin.matrix[" + std::to_string(i++) +
                "]");
        run("connectAttr " + node + "bindShape.outMesh " + node + "skin.input[0].inputGeometry");
        run("connectAttr -f " + node + "skin.outputGeometry[0] " + node + "meshShape.inMesh");
        run("createNode MorvekND -n " + node);
        run("connectAttr " + node + "meshShape.outMesh " + node + ".inputGeom");
    }
    std::string collected(const char* node) {
        MObjectArray joints;
        CollectJoints(obj(node), joints);
        return names(joints);
    }
};

TEST_F(FollowerSkins, EachNodeCollectsTheJointsOfItsOwnSkin) {
    EXPECT_EQ(collected("L"), "la lb");
    EXPECT_EQ(collected("F"), "fa");
    EXPECT_EQ(collected("G"), "ga");
    // The lead's joint taken by the follower's skin too: it drives the follower.
    run("connectAttr lb.worldMatrix[0] Fskin.matrix[1]");
    EXPECT_EQ(collected("F"), "fa lb la");
    EXPECT_EQ(collected("G"), "ga");
    // Unlinked, the follower collects as before.
    run("disconnectAttr L.followers F.lead");
    EXPECT_EQ(collected("F"), "fa lb la");
    EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lastError();
}

// The skin lookups answer only skins that feed the node: a follower with a skin finds its own, one
// without finds none, even where its lead's mesh comes from an "fmSkinCluster".
TEST_F(FollowerSkins, ANodeFindsOnlyTheSkinsThatFeedIt) {
    run("polyCube -n Hmesh; createNode MorvekND -n H; connectAttr HmeshShape.outMesh H.inputGeom;"
        "connectAttr L.followers H.lead");
    registerFmSkin(s);
    run("createNode fmSkinCluster -n Lfm; connectAttr -f Lfm.outputGeometry[0] LbindShape.inMesh");
    auto skinOf = [this](const char* node) {
        MObject skin;
        return FindSkinCluster(obj(node), skin) ? nameOf(skin) : std::string("none");
    };
    auto fmOf = [this](const char* node) {
        MObject fm;
        return FindFmSkinCluster(obj(node), fm) ? nameOf(fm) : std::string("none");
    };
    EXPECT_EQ(skinOf("L"), "Lskin");
    EXPECT_EQ(fmOf("L"), "Lfm");
    EXPECT_EQ(skinOf("F"), "Fskin");
    EXPECT_EQ(skinOf("G"), "Gskin");
    EXPECT_EQ(skinOf("H"), "none");
    for (const char* follower : {"F", "G", "H"}) EXPECT_EQ(fmOf(follower), "none") << follower;
    EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lastError();
}

// Sculpt nodes, each from a cube "<node>in" to a cube "<node>out": "B" alone; "L" leading "F", whose
// output goes through a group parts node, the skin cluster "Fskin" and a transformGeometry node;
// "M" leading "U", which nothing skins. What a follower feeds is not fed by its lead: the lead's
// post-skin query, the skin it would move in front of itself, its group parts and the
// transformGeometry nodes that place its session's shape come from its own output only.
TEST_F(WithHolder, WhatALeadFeedsIsNotWhatItsFollowerFeeds) {
    for (const std::string node : {"B", "L", "F", "M", "U"})
        run("polyCube -n " + node + "in; polyCube -n " + node + "out; createNode MorvekND -n " + node +
            "; connectAttr " + node + "inShape.outMesh " + node + ".inputGeom" +
            (node == "F" ? "" : "; connectAttr -f " + node + ".outputGeom " + node + "outShape.inMesh"));
    run("connectAttr L.followers F.lead; connectAttr M.followers U.lead");
    run("createNode groupParts -n Fparts; createNode skinCluster -n Fskin; createNode transformGeometry -n Ftg;"
        "connectAttr F.outputGeom Fparts.inputGeometry; connectAttr Fparts.outputGeometry Fskin.input[0].inputGeometry;"
        "connectAttr Fskin.outputGeometry[0] Ftg.inputGeometry; connectAttr -f Ftg.outputGeometry FoutShape.inMesh;"
        "setAttr Ftg.transform -type \"matrix\" 1 0 0 0 0 1 0 0 0 0 1 0 1 0 0 1");
    s.clearJournal();
    const struct {
        const char* node;
        const char* skin;
        bool groupParts;
        int transformGeometry;
    } rows[] = {{"B", "none", false, 0}, {"L", "none", false, 0}, {"F", "Fskin", true, 1},
                {"M", "none", false, 0}, {"U", "none", false, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.node);
        MObject skin;
        EXPECT_EQ(FindSkinClusterDownstream(obj(row.node), skin) ? nameOf(skin) : "none", row.skin);
        EXPECT_EQ(run(std::string("select -r ") + row.node + "; Morvek -q -hasPostSkin"),
                  std::string(row.skin) == "none" ? "0" : "1");
        EXPECT_EQ(HasGroupPartsDownstream(obj(row.node)), row.groupParts);
        MMatrix placed;
        EXPECT_EQ(HasTransfromGeometryNodeConnected(obj(row.node), placed), row.transformGeometry);
        EXPECT_DOUBLE_EQ(placed[3][0], row.transformGeometry);
    }
    EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lastError();
    // Moving the skin after the lead in front of it finds none and leaves the follower's chain.
    EXPECT_FALSE(s.mel("select -r L; Morvek -skinBefore"));
    EXPECT_TRUE(s.saw(Line::kWarning, "MorvekCmd: there is not Skin after Morvek."));
    EXPECT_EQ(run("listConnections -p 1 -s 1 -d 0 Fparts.inputGeometry"), "F.outputGeom");
}

TEST_F(SkinnedCube, SkinInputIsTheReceivedMesh) {
    MObject mesh;
    ASSERT_TRUE(GetSkinInput(obj("skin"), mesh));
    EXPECT_EQ(MFnMesh(mesh).numVertices(), 8);
    MObject untouched;
    EXPECT_FALSE(GetSkinInput(obj("ctrl"), untouched));
    EXPECT_TRUE(s.saw(Line::kError, "GetSkinInput: can not find skinCluster input plug.\n"));
    EXPECT_TRUE(untouched.isNull());
}

// Each walk visits its start first; of two skin clusters in series the nearer one answers; a
// walk that meets nothing leaves the array as it was.
TEST_F(SkinnedCube, WalksAnswerTheirStartAndTheNearerOfTwo) {
    MObject found;
    ASSERT_TRUE(FindSkinCluster(obj("skin"), found));
    EXPECT_EQ(nameOf(found), "skin");
    ASSERT_TRUE(FindSkinClusterDownstream(obj("skin"), found));
    EXPECT_EQ(nameOf(found), "skin");
    ASSERT_TRUE(FindUpstreamMesh(obj("bodyShape"), found));
    EXPECT_EQ(nameOf(found), "bodyShape");

    run("createNode skinCluster -n outer");
    run("connectAttr skin.outputGeometry[0] outer.input[0].inputGeometry");
    run("connectAttr -f outer.outputGeometry[0] skinnedShape.inMesh");
    ASSERT_TRUE(FindSkinCluster(obj("skinnedShape"), found));
    EXPECT_EQ(nameOf(found), "outer");
    ASSERT_TRUE(FindSkinClusterDownstream(obj("bodyShape"), found));
    EXPECT_EQ(nameOf(found), "skin");

    MObjectArray tweaks;
    tweaks.append(obj("root"));
    EXPECT_EQ(EnumTweaks(obj("skinnedShape"), tweaks), 1);
    EXPECT_EQ(names(tweaks), "root");
    MObject untouched = obj("ctrl");
    EXPECT_FALSE(FindTweak(obj("skinnedShape"), untouched));
    EXPECT_EQ(nameOf(untouched), "ctrl");
    EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lastError();
}

// The tweak nodes of a node's own chain, in the space of its input, the first and every one:
// one above a skin cluster is not among them (the skin turns its offsets before they reach the
// node), nor the tweak of another mesh connected to one of the node's other inputs; one between
// the skin and the node is.
TEST_F(SkinnedCube, TheTweakFoundIsTheOneTheNodesInputSees) {
    auto every = [&](const char* node) {
        MObjectArray tweaks;
        EnumTweaks(obj(node), tweaks);
        return names(tweaks);
    };
    run("createNode tweak -n beforeSkin; connectAttr -f bodyShape.outMesh beforeSkin.input[0].inputGeometry;"
        "connectAttr -f beforeSkin.outputGeometry[0] skin.input[0].inputGeometry;"
        "createNode MorvekND -n nd; connectAttr -f skin.outputGeometry[0] nd.inputGeom;"
        "connectAttr -f nd.outputGeom skinnedShape.inMesh");
    MObject found = obj("ctrl");
    EXPECT_FALSE(FindTweak(obj("nd"), found));
    EXPECT_FALSE(FindTweak(obj("skinnedShape"), found));
    EXPECT_EQ(nameOf(found), "ctrl");
    EXPECT_EQ(every("nd"), "");
    // The skin itself reaches the tweak above it.
    ASSERT_TRUE(FindTweak(obj("skin"), found));
    EXPECT_EQ(nameOf(found), "beforeSkin");
    EXPECT_EQ(every("skin"), "beforeSkin");

    run("polyCube -n other; createNode tweak -n otherTweak; connectAttr otherShape.outMesh otherTweak.input[0].inputGeometry;"
        "createNode mesh -n otherOut; connectAttr otherTweak.outputGeometry[0] otherOut.inMesh;"
        "connectAttr otherOut.outMesh nd.param2");
    EXPECT_FALSE(FindTweak(obj("nd"), found));
    EXPECT_EQ(every("nd"), "");

    run("createNode tweak -n afterSkin; connectAttr -f skin.outputGeometry[0] afterSkin.input[0].inputGeometry;"
        "connectAttr -f afterSkin.outputGeometry[0] nd.inputGeom");
    ASSERT_TRUE(FindTweak(obj("nd"), found));
    EXPECT_EQ(nameOf(found), "afterSkin");
    ASSERT_TRUE(FindTweak(obj("skinnedShape"), found));
    EXPECT_EQ(nameOf(found), "afterSkin");
    EXPECT_EQ(every("nd"), "afterSkin");
    EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lastError();
}

// A skin of the type "fmSkinCluster" takes control transforms on its matrix inputs: each stands
// for the first joint upstream of it. Joints J (with child Jc) and K drive the controls "ca" and
// "cb" (both by J) and "ck" (by K).
struct FmSkinned : WithHolder {
    void SetUp() override {
        WithHolder::SetUp();
        registerFmSkin(s);
        run("createNode joint -n J");
        run("createNode joint -n Jc -p J");
        run("createNode joint -n K");
        for (const char* c : {"ca", "cb", "ck"}) run(std::string("createNode transform -n ") + c);
        run("connectAttr J.rotate ca.rotate");
        run("connectAttr J.rotate cb.rotate");
        run("connectAttr K.translate ck.translate");
        run("polyCube -n body");
        run("polyCube -n skinned");
        s.clearJournal();
    }
    // A skin of the given type on "skinned" whose matrix inputs come from the given nodes.
    void skin(const char* type, std::initializer_list<const char*> inputs) {
        run(std::string("createNode ") + type + " -n fm");
        int i = 0;
        for (const char* in : inputs)
            run(std::string("connectAttr ") + in + ".worldMatrix[0] fm.matrix[" + std::to_string(i++) + "]");
        run("connectAttr bodyShape.outMesh fm.input[0].inputGeometry");
        run("connectAttr -f fm.outputGeometry[0] skinnedShape.inMesh");
    }
};

TEST_F(FmSkinned, ControlTransformsStandForTheirJoints) {
    skin("fmSkinCluster", {"ca", "K", "ck"});
    MObject fm;
    ASSERT_TRUE(FindFmSkinCluster(obj("skinnedShape"), fm));
    EXPECT_EQ(nameOf(fm), "fm");
    MObject joint;
    ASSERT_TRUE(FindJoint(obj("ck"), joint));
    EXPECT_EQ(nameOf(joint), "K");
    MObjectArray joints;
    EXPECT_EQ(EnumJoints(obj("fm"), joints), 3);
    EXPECT_EQ(names(joints), "J K K");
    MObjectArray transforms;
    EXPECT_EQ(EnumInfluenceTransforms(obj("fm"), transforms), 3);
    EXPECT_EQ(names(transforms), "ca K ck");
    EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lastError();
}

// Under the fm sign the start set holds J once per control; the closure adds its child and no
// further copy of J.
TEST_F(FmSkinned, CollectedJointsKeepTheStartSetsRepeats) {
    skin("fmSkinCluster", {"ca", "cb"});
    MObjectArray joints;
    ASSERT_TRUE(CollectJoints(obj("skinnedShape"), joints));
    EXPECT_EQ(names(joints), "J J Jc");
}

// A plain skin counts only joints straight on its matrix inputs, and the walk from the mesh
// starts the closure.
TEST_F(FmSkinned, PlainSkinPassesControlsOver) {
    skin("skinCluster", {"ca", "Jc"});
    MObjectArray joints;
    EXPECT_EQ(EnumJoints(obj("fm"), joints), 1);
    EXPECT_EQ(names(joints), "Jc");
    EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lastError();
    MObject fm;
    EXPECT_FALSE(FindFmSkinCluster(obj("skinnedShape"), fm));
    MObjectArray collected;
    ASSERT_TRUE(CollectJoints(obj("skinnedShape"), collected));
    EXPECT_EQ(names(collected), "Jc J");
}

TEST_F(WithHolder, ShadingTextureOfAMeshsFileNode) {
    run("polyCube -n painted");
    std::string shader = run("createAndAssignShader lambert painted");
    run("createNode file -n paint");
    run("setAttr paint.fileTextureName -type \"string\" \"skin_diffuse.png\"");
    run("connectAttr paint.outColor " + shader + ".color");
    MObject mesh;
    MObjectArray groups;
    MIntArray faces;
    EXPECT_EQ(GetConnectedShaders(obj("paintedShape"), mesh, groups, faces), 6);
    ASSERT_EQ(groups.length(), 1u);
    EXPECT_EQ(nameOf(mesh), "paintedShape");
    MObject texture;
    ASSERT_TRUE(GetDiffuseTexture(groups[0], texture));
    EXPECT_EQ(nameOf(texture), "paint");
    MString file, uv = "stale";
    ASSERT_TRUE(GetDiffuseTextureFile(groups[0], file, uv));
    EXPECT_EQ(std::string(file.asChar()), "skin_diffuse.png");
    EXPECT_EQ(std::string(uv.asChar()), "");   // no UV chooser upstream
    EXPECT_TRUE(HasTransparencyChannel(groups[0]));
    EXPECT_FALSE(HasSpecularColorChannel(groups[0]));   // a lambert has none
    EXPECT_FALSE(GetPlace2dTextureParams(texture));
    run("setAttr paint.repeatUV 2 2");
    EXPECT_TRUE(GetPlace2dTextureParams(texture));
    MObjectArray textures;
    EXPECT_EQ(EnumDiffuseTextures(obj("paintedShape"), textures), 1);
    EXPECT_EQ(ReloadDiffuseTextures(obj("paintedShape")), 1);

    // A free channel gets a blank texture in the workspace; a fed one is left alone.
    EXPECT_FALSE(GetDiffuseTextture(groups[0], 8, 8));
    ASSERT_TRUE(GetAmbientColorTextture(groups[0], 8, 8));
    MObject ambient;
    ASSERT_TRUE(GetAmbientColorTexture(groups[0], ambient));
    MString made, madeUv;
    ASSERT_TRUE(GetAmbientColorTextureFile(groups[0], made, madeUv));
    std::string path = made.asChar();
    // Named after the node and the channel, numbered past a file an earlier run left there.
    EXPECT_NE(path.find(nameOf(ambient) + "_outAmbientColor"), std::string::npos) << path;
    EXPECT_EQ(path.substr(path.size() - 4), ".png") << path;
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    std::remove(path.c_str());
}

// What the channel queries refuse, and what they say: a shading group without a shader, a shader
// without a diffuse channel, a channel fed by something other than a file texture, a texture with
// no file name; and the fill of each blank texture made for a free channel.
TEST_F(WithHolder, ShadingQueriesRefuseWhatTheyCannotUse) {
    run("polyCube -n painted");
    const std::string shader = run("createAndAssignShader lambert painted");
    const std::string group = run("listConnections -d 1 -s 0 " + shader + ".outColor");
    run("createNode shadingEngine -n bareSG");
    MObject bare = obj("bareSG");
    s.clearJournal();
    EXPECT_FALSE(HasDiffuseChannel(bare));
    EXPECT_FALSE(HasAmbientColorChannel(bare));
    MObject texture;
    EXPECT_FALSE(GetTransparencyTexture(bare, texture));
    EXPECT_FALSE(GetSpecularColorTextture(bare, 8, 8));
    const std::vector<std::string> said = s.lines(Line::kError);
    ASSERT_EQ(said.size(), 4u);
    EXPECT_EQ(said[0], "HasDiffuseChannel: 'surfaceShader' plug is not connected.");
    EXPECT_EQ(said[1], "HasAmbientColorChannel: 'surfaceShader' plug is not connected.");
    EXPECT_EQ(said[2], "GetTransparencyTexture: 'surfaceShader' plug is not connected.");
    EXPECT_EQ(said[3].rfind("GetSpecularColorTextture", 0), 0u) << said[3];

    // A shader whose colour comes from another shader: the channel is there and fed, so no texture
    // is found and none is made.
    run("createNode lambert -n under");
    run("connectAttr under.outColor " + shader + ".color");
    MObject sg = obj(group);
    const std::vector<std::string> before = [&] {
        std::vector<std::string> all;
        s.melArray("ls", all);
        return all;
    }();
    s.clearJournal();
    EXPECT_TRUE(HasDiffuseChannel(sg));
    EXPECT_FALSE(GetDiffuseTexture(sg, texture));
    EXPECT_FALSE(GetDiffuseTextture(sg, 8, 8));
    EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lastError();
    std::vector<std::string> after;
    s.melArray("ls", after);
    EXPECT_EQ(before, after);

    // A file texture without a file name gives no file.
    run("disconnectAttr under.outColor " + shader + ".color");
    run("createNode file -n unnamed; connectAttr -f unnamed.outColor " + shader + ".color");
    ASSERT_TRUE(GetDiffuseTexture(sg, texture));
    MString file, uv;
    EXPECT_FALSE(GetDiffuseTextureFile(sg, file, uv));

    // Blank textures for the free channels, each filled with its channel's value.
    run("disconnectAttr unnamed.outColor " + shader + ".color");
    run("createNode blinn -n shiny");
    run("connectAttr -f shiny.outColor " + group + ".surfaceShader");
    const struct {
        bool (*make)(const MObject&, int, int);
        bool (*fileOf)(const MObject&, MString&, MString&);
        const char* suffix;
        int grey;
    } kChannels[] = {
        {GetDiffuseTextture, GetDiffuseTextureFile, "_outColor", 185},
        {GetSpecularColorTextture, GetSpecularColorTextureFile, "_outSpecColor", 255},
        {GetTransparencyTextture, GetTransparencyTextureFile, "_outTransp", 0},
        {GetAmbientColorTextture, GetAmbientColorTextureFile, "_outAmbientColor", 0},
    };
    for (const auto& c : kChannels) {
        ASSERT_TRUE(c.make(sg, 4, 4)) << c.suffix;
        EXPECT_FALSE(c.make(sg, 4, 4)) << c.suffix << ": the channel is fed now";
        MString made;
        ASSERT_TRUE(c.fileOf(sg, made, uv)) << c.suffix;
        const std::string path = made.asChar();
        EXPECT_NE(path.find(c.suffix), std::string::npos) << path;
        EXPECT_EQ(path.substr(path.size() - 4), ".png") << path;
        MImage image;
        ASSERT_TRUE(image.readFromFile(made)) << path;
        unsigned int w = 0, h = 0;
        image.getSize(w, h);
        ASSERT_EQ(w * h, 16u) << path;
        // Written losslessly: the grey exactly.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(image.pixels()[k], c.grey) << path << " channel " << k;
        std::remove(path.c_str());
    }
}

TEST_F(WithHolder, KeyCopyAddsEveryKey) {
    run("createNode transform -n animated");
    run("setKeyframe -t 1 -v 0 animated.tx");
    run("setKeyframe -t 5 -v 2 animated.tx");
    run("setKeyframe -t 9 -v -1 animated.tx");
    MObject src = MFnAnimCurve(MFnDependencyNode(obj("animated")).findPlug("translateX")).object();
    run("createNode animCurveTL -n copied");
    EXPECT_EQ(CopyKeys(src, obj("copied")), 3);
    MFnAnimCurve dst(obj("copied"));
    ASSERT_EQ(dst.numKeys(), 3u);
    EXPECT_DOUBLE_EQ(dst.value(1), 2);
    EXPECT_EQ(CopyKeys(obj("animated"), obj("copied")), 0);
    EXPECT_TRUE(s.saw(Line::kError, "Morvek: CopyKeys, can not attach FnAnimCurve funtion set to src node."));
    EXPECT_EQ(CopyKeys(src, obj("time1")), 0);
    EXPECT_TRUE(s.saw(Line::kError, "Morvek: CopyKeys, can not attach FnAnimCurve funtion set to dest node."));

    // Only time, value and the two tangent types travel; the destination's own keys stay.
    run("createNode animCurveTL -n from");
    run("createNode animCurveTL -n onto");
    MFnAnimCurve from(obj("from")), onto(obj("onto"));
    from.addKey(MTime(1.0, MTime::kFilm), 0.5, MFnAnimCurve::kTangentLinear, MFnAnimCurve::kTangentStep);
    onto.addKey(MTime(9.0, MTime::kFilm), 7.0);
    EXPECT_EQ(CopyKeys(obj("from"), obj("onto")), 1);
    ASSERT_EQ(onto.numKeys(), 2u);
    EXPECT_DOUBLE_EQ(onto.time(0).as(MTime::kFilm), 1.0);
    EXPECT_DOUBLE_EQ(onto.value(0), 0.5);
    EXPECT_EQ(onto.inTangentType(0), MFnAnimCurve::kTangentLinear);
    EXPECT_EQ(onto.outTangentType(0), MFnAnimCurve::kTangentStep);
    EXPECT_DOUBLE_EQ(onto.value(1), 7.0);
}

// Under an instanced (two-parent) ancestor the world matrix is the product up to that ancestor.
TEST_F(WithHolder, WorldMatrixStopsAtAnInstancedAncestor) {
    run("createNode transform -n p1; createNode transform -n p2");
    run("createNode transform -n shared -p p1");
    run("createNode transform -n leaf -p shared");
    run("setAttr p1.translate 10 0 0; setAttr p2.translate 20 0 0");
    run("setAttr shared.translate 1 0 0; setAttr leaf.translate 0 1 0");
    MObject shared = obj("shared");
    ASSERT_TRUE(MFnDagNode(obj("p2")).addChild(shared, MFnDagNode::kNextPos, true));
    s.clearJournal();
    const MMatrix m = GetWorldTM(obj("leaf"));
    EXPECT_DOUBLE_EQ(m[3][0], 1);
    EXPECT_DOUBLE_EQ(m[3][1], 1);
    EXPECT_EQ(s.lines(Line::kError), std::vector<std::string>{"GetAllWordTMs: joint has multiple parents."});
}

// N follows A, A follows B: the chain's top is B; a chain closed by hand still ends.
TEST_F(WithHolder, LeadChainAndNameQueries) {
    for (const char* n : {"N", "A", "B"}) run(std::string("createNode MorvekND -n ") + n);
    run("connectAttr A.followers N.lead");
    run("connectAttr B.followers A.lead");
    MObject top;
    ASSERT_TRUE(FindLeadNode(obj("N"), top));
    EXPECT_EQ(nameOf(top), "B");
    EXPECT_TRUE(IsInLeadChain(obj("N"), obj("A")));
    EXPECT_TRUE(IsInLeadChain(obj("N"), obj("B")));
    EXPECT_FALSE(IsInLeadChain(obj("N"), obj("N")));
    MObject untouched = obj("N");
    EXPECT_FALSE(FindLeadNode(obj("B"), untouched));
    EXPECT_EQ(nameOf(untouched), "N");

    run("connectAttr N.followers B.lead");   // a loop
    EXPECT_TRUE(FindLeadNode(obj("N"), top));
    EXPECT_FALSE(IsInLeadChain(obj("N"), obj("time1")));

    MObject found;
    EXPECT_FALSE(FindNodeByName("", found));
    ASSERT_TRUE(FindNodeByName("A", found));
    EXPECT_EQ(nameOf(found), "A");
    MObjectArray list;
    list.append(obj("A"));
    EnumNodesOfType(0x1029C8, list);
    EXPECT_EQ(list.length(), 3u);   // cleared first
    MObject neutral;
    EXPECT_FALSE(FindNeutralNode(obj("N"), neutral));

    struct Trim {
        const char* in;
        const char* out;
    };
    for (const Trim& t : {Trim{"  spine", "spine"}, Trim{" a", "a"}, Trim{"neck", "neck"}, Trim{"   ", "   "},
                          Trim{"", ""}}) {
        MString text = t.in;
        TrimLeadingSpaces(text);
        EXPECT_EQ(std::string(text.asChar()), t.out) << "'" << t.in << "'";
    }
}

TEST_F(WithHolder, DagDescendantsAndBlendShapes) {
    run("createNode transform -n grp");
    run("createNode transform -n mid -p grp");
    run("createNode transform -n leaf -p mid");
    run("createNode transform -n branch -p grp");
    MObjectArray below;
    EXPECT_EQ(EnumChildrenRecursive(obj("grp"), below), 3);
    EXPECT_EQ(names(below), "mid leaf branch");
    EXPECT_EQ(EnumChildrenRecursive(obj("time1"), below), 3);
    MObjectArray shapes;
    shapes.append(obj("grp"));
    EXPECT_EQ(EnumBlendShapes(shapes), 0);
    EXPECT_FALSE(HasBlendShape(obj("grp")));
    EXPECT_EQ(EnumBlendShapeInputMeshes(obj("grp"), shapes), 0);
    EXPECT_EQ(GetVersionInt(), 6527);
    EXPECT_STREQ(GetVersionStr(), "v 6.5.27");
}

// ---------------------------------------------------------------- icon search

void touch(const std::string& path) { std::ofstream(path) << "x"; }

struct IconSearch : ::testing::Test {
    HostSession s;
    std::string base = tempDir() + "/icons";
    ScopedEnv location{"REZE_LOCATION", tempDir() + "/host"};
    void SetUp() override {
        for (const char* d : {"", "/host", "/host/icons", "/a", "/b", "/c"}) mkdir((base + d).c_str(), 0755);
        mkdir((tempDir() + "/host").c_str(), 0755);
        mkdir((tempDir() + "/host/icons").c_str(), 0755);
        touch(base + "/a/one.png");
        touch(base + "/b/one.png");
        touch(base + "/b/two.png");
        touch(base + "/c/three.png");
        touch(tempDir() + "/host/icons/default.png");
    }
    std::string find(const std::string& path, const char* file, bool report = true) {
        ScopedEnv icons("XBMLANGPATH", path);
        return FindIconDir(file, report).asChar();
    }
};

TEST_F(IconSearch, EntriesInOrderWithTheirSlashes) {
    const std::string a = base + "/a", b = base + "/b", c = base + "/c";
    const std::string overlong = "/" + std::string(PATH_MAX + 10, 'x');
    struct Case {
        std::string path;
        const char* file;
        std::string expected;
    };
    const Case cases[] = {
        {a + ";" + b, "one.png", a + "/"},                      // the first entry that holds it
        {a + ";" + b, "two.png", b + "/"},
        {a + "/%B:" + b + "/%B", "two.png", b + "/"},           // "%B" dropped, one slash kept
        {c + "%B", "three.png", c + "/"},                       // "%B" dropped, slash added
        {c + "/", "three.png", c + "/"},
        {";;" + overlong + "::" + c, "three.png", c + "/"},     // empty and overlong entries passed over
        {c, "default.png", tempDir() + "/host/icons/"},         // the default directory first
        {a, "", tempDir() + "/host/icons/"},                    // no name: the default directory
        {a + ":" + b, "missing.png", ""},
        {"", "one.png", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path.substr(0, 80) + " " + k.file);
        EXPECT_EQ(find(k.path, k.file), k.expected);
    }
}

TEST_F(IconSearch, ReportsOnlyWhenAsked) {
    EXPECT_EQ(find(base + "/a", "missing.png", false), "");
    EXPECT_EQ(find("", "", false), tempDir() + "/host/icons/");
    EXPECT_TRUE(s.lines(Line::kError).empty());
    EXPECT_TRUE(s.lines(Line::kWarning).empty());
    find(base + "/a", "missing.png", true);
    EXPECT_TRUE(s.saw(Line::kError, "Dorvanta: file missing.png not found in default location:\n//" + tempDir() +
                                        "/host/icons/\n//nor in any of paths specified by XBMLANGPATH:\n//\n//" + base +
                                        "/a"));
    find("", "", true);
    EXPECT_TRUE(s.saw(Line::kWarning,
                      "Dorvanta: can not check file existance, file name is not specified.\nDefault path will be returned."));
    EXPECT_FALSE(FileExists((base + "/nothing").c_str()));
    EXPECT_TRUE(FileExists((base + "/a/one.png").c_str()));
}

}  // namespace

namespace {

// Every pending error of the current context is reported, numbered, and then none is left.
TEST(GLErrors, PendingErrorsAreReportedOnce) {
    HostSession s;
    M3dView view = M3dView::active3dView();
    ASSERT_TRUE(view.beginGL());
    while (glGetError() != GL_NO_ERROR) {
    }
    PrintGLErrors();
    EXPECT_TRUE(s.lines(Line::kError).empty());
    glEnable(0x7fff);    // not a capability: invalid enum
    glLineWidth(-1.0f);  // invalid value
    PrintGLErrors();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    view.endGL();
    std::vector<std::string> errors = s.lines(Line::kError);
    ASSERT_GE(errors.size(), 2u);
    EXPECT_EQ(errors[0], "OpenGL errors: \n");
    EXPECT_EQ(errors[1].rfind("# 1: ", 0), 0u) << errors[1];
}

// Answers the user temporary directory with the test's own.
struct TmpDirHook : DorvantaSDK::KHostHook {
    std::string RunMelString(const char*) override { return tempDir() + "/"; }
    void ShowInformation(const char*) override {}
};

TEST(DumpDiags, SwitchOpensOneLogAndClosesIt) {
    TmpDirHook hook;
    DorvantaSDK::KHostHook::Install(&hook);
    SetDumpDiags(0);   // nothing open: nothing happens
    EXPECT_EQ(DorvantaSDK::GetLogFile(), nullptr);
    ::testing::internal::CaptureStdout();
    SetDumpDiags(1);
    DorvantaSDK::KTextFile* log = DorvantaSDK::GetLogFile();
    SetDumpDiags(5);
    ::testing::internal::GetCapturedStdout();
    EXPECT_NE(log, nullptr);
    EXPECT_EQ(DorvantaSDK::GetLogFile(), log);   // on twice: the same log
    SetDumpDiags(0);
    EXPECT_EQ(DorvantaSDK::GetLogFile(), nullptr);
    DorvantaSDK::KHostHook::Install(nullptr);
}

}  // namespace

namespace {

// Two transformGeometry nodes after a mesh: the first moves by (1, 0, 0), the second by (0, 2, 0)
// inverted; the product in visiting order moves by (1, -2, 0).
TEST_F(WithHolder, TransformGeometryNodesDownstream) {
    run("polyCube -n src");
    run("createNode transformGeometry -n tg1");
    run("createNode transformGeometry -n tg2");
    run("setAttr tg1.transform -type \"matrix\" 1 0 0 0 0 1 0 0 0 0 1 0 1 0 0 1");
    run("setAttr tg2.transform -type \"matrix\" 1 0 0 0 0 1 0 0 0 0 1 0 0 2 0 1");
    run("setAttr tg2.invertTransform 1");
    run("connectAttr srcShape.outMesh tg1.inputGeometry");
    run("connectAttr tg1.outputGeometry tg2.inputGeometry");
    MMatrix m;
    EXPECT_EQ(HasTransfromGeometryNodeConnected(obj("srcShape"), m), 2);
    EXPECT_DOUBLE_EQ(m[3][0], 1);
    EXPECT_DOUBLE_EQ(m[3][1], -2);
    MMatrix none;
    none[3][0] = 9;
    EXPECT_EQ(HasTransfromGeometryNodeConnected(obj("time1"), none), 0);
    EXPECT_TRUE(none == MMatrix());
}

// A joint whose rotation comes from a curve control: the control with the same rotation is found;
// a difference of 0.00011 in one component is too much.
TEST_F(WithHolder, CurveControlByRotation) {
    run("createNode transform -n ctl");
    run("createNode nurbsCurve -n ctlShape -p ctl");
    run("createNode transform -n plain");
    run("createNode joint -n elbow");
    // The rotations below are radians, as the finder compares them.
    run("currentUnit -a radian");
    run("setAttr ctl.rotate 0.25 0.5 0.75");
    run("setAttr plain.rotate 0.25 0.5 0.75");
    run("connectAttr plain.rotateX elbow.rotateX");
    run("connectAttr ctl.rotate elbow.rotate");
    MObject control;
    ASSERT_TRUE(FindControlByRotation(obj("elbow"), 0.25f, 0.5f, 0.75f, control));
    EXPECT_EQ(nameOf(control), "ctl");   // the plain transform has no curve shape
    MObject untouched;
    EXPECT_FALSE(FindControlByRotation(obj("elbow"), 0.25f, 0.50011f, 0.75f, untouched));
    EXPECT_TRUE(untouched.isNull());
}

}  // namespace
