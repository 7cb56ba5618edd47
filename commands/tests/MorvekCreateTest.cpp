// Putting a sculpt node on a mesh with "Morvek -create" and taking it off with "Morvek -delete":
// the splice and its wiring, the tweak rebuild, the skin-cluster order, undo, the UV check and
// the refusals of bad input.
#include <fstream>
#include <reze/MImage.h>
#include <reze/MRampAttribute.h>
#include "display/reze/tests/ReferencePicture.h"
#include "commands/tests/NodeCommandFixture.h"

namespace {

using namespace nodecmdtest;

struct MorvekCreateTest : Loaded {
    // Whether a sculpt node feeds the mesh.
    bool HasNode(const std::string& mesh) {
        std::string src = sourceOf(mesh, "inMesh");
        return !src.empty() && typeOf(src.substr(0, src.find('.'))) == "MorvekND";
    }
};

TEST_F(MorvekCreateTest, CreateSplicesWiresStampsAndUndoLeavesTheSceneAsBefore) {
    run("polyPlane -n flat -sx 2 -sy 2");
    std::vector<std::string> before = nodes();
    std::vector<MPoint> shape = points("flatShape");

    std::string node = run("Morvek -create -node flat");
    ASSERT_EQ("MorvekND", typeOf(node)) << node;
    EXPECT_EQ(node + ".outputGeom", sourceOf("flatShape", "inMesh"));
    EXPECT_EQ("tweak1.outputGeometry[0]", sourceOf(node, "inputGeom"));
    EXPECT_EQ("flatShapeOrig.worldMesh[0]", sourceOf(node, "inputGeomPreDef"));
    EXPECT_EQ("time1.outTime", sourceOf(node, "inTime"));
    EXPECT_EQ("", run("ls -type MorvekHelper"));
    EXPECT_EQ(6527, plug(node, "versionInt").asInt());
    EXPECT_EQ(MString("v 6.5.27"), plug(node, "versionStr").asString());
    EXPECT_EQ(shape, points("flatShape"));

    ASSERT_TRUE(s.mel("undo")) << s.lastError();
    EXPECT_EQ(before, nodes());
    EXPECT_EQ("", sourceOf("flatShape", "inMesh"));
    EXPECT_EQ(shape, points("flatShape"));

    ASSERT_TRUE(s.mel("redo")) << s.lastError();
    EXPECT_EQ(node + ".outputGeom", sourceOf("flatShape", "inMesh"));
    EXPECT_EQ("time1.outTime", sourceOf(node, "inTime"));
}

}  // namespace

namespace {

using namespace nodecmdtest;

TEST_F(MorvekCreateTest, DeleteGivesTheMeshItsOwnShapeBackAndUndoBringsTheNodeBack) {
    run("polyPlane -n flat -sx 2 -sy 2");
    std::string node = run("Morvek -create -node flat");
    std::vector<std::string> withNode = nodes();
    // The node shows the mesh's own shape until it is sculpted; a tweak offset made after its first
    // evaluation shows through it (offsets already there at the first evaluation are taken over
    // into the sculpt).
    points("flatShape");
    run("setAttr tweak1.vlist[0].vertex[4].yVertex 0.5");
    std::vector<MPoint> tweaked = points("flatShape");
    EXPECT_DOUBLE_EQ(0.5, tweaked[4].y);

    run("select -r " + node + "; Morvek -delete");
    EXPECT_TRUE(obj(node).isNull());
    EXPECT_EQ("tweak1.outputGeometry[0]", sourceOf("flatShape", "inMesh"));
    EXPECT_EQ(tweaked, points("flatShape"));

    run("undo");
    EXPECT_EQ(withNode, nodes());
    EXPECT_EQ(node + ".outputGeom", sourceOf("flatShape", "inMesh"));
    EXPECT_EQ("tweak1.outputGeometry[0]", sourceOf(node, "inputGeom"));
    EXPECT_EQ("time1.outTime", sourceOf(node, "inTime"));
    EXPECT_EQ(tweaked, points("flatShape"));
}

// On a skinned mesh the node comes after the skin cluster, with the skin cluster's output as its
// pre-deformation input. The skin's joint is turned a quarter about z, and a tweak offset of the
// plane's middle vertex (0.5 along y) sits above the skin, in the skin's input space: the skin
// turns it to 0.5 along -x. That offset stays where it is, with and without the tweak rebuild:
// neither moved below the skin nor taken into the sculpt (either would show it unturned, along
// y), and the mesh keeps its shape. The rebuild gives the node a tweak node of its own between
// the skin and itself.
TEST_F(MorvekCreateTest, OnASkinnedMeshTheNodeFollowsTheSkinAndTweaksAboveItStayThere) {
    for (const bool rebuild : {true, false}) {
        SCOPED_TRACE(rebuild ? "tweak rebuilt" : "-notweak");
        run("file -f -new; polyPlane -n flat -sx 2 -sy 2; deformer -type skinCluster flat");
        run("createNode joint -n bend; setAttr bend.rotateZ 90; connectAttr bend.worldMatrix[0] skinCluster1.matrix[0]");
        for (int v = 0; v < 9; ++v) run("setAttr skinCluster1.weightList[" + std::to_string(v) + "].weights[0] 1");
        run("setAttr tweak1.vlist[0].vertex[4].yVertex 0.5");
        const std::vector<MPoint> before = points("flatShape");
        ASSERT_EQ(before.size(), 9u);
        ASSERT_NEAR(before[4].x, -0.5, 1e-6);
        ASSERT_NEAR(before[4].y, 0.0, 1e-6);

        std::string node = run(std::string("select -r flat; Morvek -create ") + (rebuild ? "" : "-notweak ") +
                               "-node flatShape");
        ASSERT_EQ("MorvekND", typeOf(node)) << node;
        const std::vector<MPoint> after = points("flatShape");
        ASSERT_EQ(after.size(), 9u);
        for (size_t i = 0; i < after.size(); ++i) EXPECT_LT(after[i].distanceTo(before[i]), 1e-5) << i;
        EXPECT_FLOAT_EQ(0.5f, plug("tweak1", "vlist").elementByLogicalIndex(0).child(0).elementByLogicalIndex(4)
                                  .child(1).asFloat());
        std::vector<std::string> sculpted;   // the base offsets, x, y, z and w a vertex
        run("setAttr " + node + ".commnad 105; setAttr " + node + ".execute0 1");
        ASSERT_TRUE(s.melArray("getAttr " + node + ".param2", sculpted));
        ASSERT_EQ(sculpted.size(), 36u);
        for (size_t c = 0; c < sculpted.size(); ++c)
            if (c % 4 != 3) EXPECT_EQ(std::stod(sculpted[c]), 0.0) << c;

        EXPECT_EQ("skinCluster1.outputGeometry[0]", sourceOf(node, "inputGeomPreDef"));
        std::string feeding = sourceOf(node, "inputGeom");
        feeding = feeding.substr(0, feeding.find('.'));
        if (rebuild) {
            ASSERT_EQ("tweak", typeOf(feeding));
            EXPECT_NE("tweak1", feeding);
            std::string parts = sourceOf(feeding, "input[0].inputGeometry");
            EXPECT_EQ("skinCluster1.outputGeometry[0]", sourceOf(parts.substr(0, parts.find('.')), "inputGeometry"));
            EXPECT_EQ("", run("ls -type MorvekHelper"));
        } else {
            EXPECT_EQ("skinCluster1", feeding);
        }
        EXPECT_EQ("1", run("select -r " + node + "; Morvek -q -hasPreSkin"));
        EXPECT_TRUE(s.lines(reze::testing::Line::kError).empty()) << s.lastError();
    }
}

// The skin cluster's stage moves behind the node and back in front of it; what lies between them
// (the rebuilt tweak) stays in the chain, and the node's pre-deformation input follows.
TEST_F(MorvekCreateTest, SkinAfterAndSkinBeforeMoveTheSkinClusterAroundTheNode) {
    run("polyPlane -n flat -sx 2 -sy 2; deformer -type skinCluster flat");
    std::string node = run("Morvek -create -node flat");
    std::string tweak = sourceOf(node, "inputGeom");
    tweak = tweak.substr(0, tweak.find('.'));
    std::string skinParts = sourceOf("skinCluster1", "input[0].inputGeometry");
    skinParts = skinParts.substr(0, skinParts.find('.'));
    std::vector<std::string> before = nodes();
    std::vector<MPoint> shape = points("flatShape");

    run("select -r " + node + "; Morvek -skinAfter");
    // flatShapeOrig -> ... tweak -> node -> groupParts -> skinCluster1 -> flatShape
    EXPECT_EQ("skinCluster1.outputGeometry[0]", sourceOf("flatShape", "inMesh"));
    EXPECT_EQ(node + ".outputGeom", sourceOf(skinParts, "inputGeometry"));
    EXPECT_EQ(tweak + ".outputGeometry[0]", sourceOf(node, "inputGeom"));
    EXPECT_EQ("flatShapeOrig.worldMesh[0]", sourceOf(node, "inputGeomPreDef"));
    EXPECT_EQ("0", run("Morvek -q -hasPreSkin"));
    EXPECT_EQ("1", run("Morvek -q -hasPostSkin"));
    EXPECT_EQ(shape, points("flatShape"));

    run("Morvek -skinBefore");
    EXPECT_EQ(node + ".outputGeom", sourceOf("flatShape", "inMesh"));
    EXPECT_EQ("skinCluster1.outputGeometry[0]", sourceOf(node, "inputGeom"));
    EXPECT_EQ(tweak + ".outputGeometry[0]", sourceOf(skinParts, "inputGeometry"));
    EXPECT_EQ("skinCluster1.outputGeometry[0]", sourceOf(node, "inputGeomPreDef"));
    EXPECT_EQ("1", run("Morvek -q -hasPreSkin"));
    EXPECT_EQ(shape, points("flatShape"));

    // Undo takes each move back; the queries in between take no undo step.
    run("undo; undo");
    EXPECT_EQ(before, nodes());
    EXPECT_EQ(node + ".outputGeom", sourceOf("flatShape", "inMesh"));
    EXPECT_EQ(tweak + ".outputGeometry[0]", sourceOf(node, "inputGeom"));
    EXPECT_EQ("skinCluster1.outputGeometry[0]", sourceOf(node, "inputGeomPreDef"));
    EXPECT_EQ(node + ".outputGeom", sourceOf("flatShape", "inMesh"));
}

// By name, a mesh that has a sculpt node gets a second one in front of it.
TEST_F(MorvekCreateTest, ByNameASecondNodeGoesInFrontOfTheFirst) {
    run("polyPlane -n flat");
    std::string first = run("Morvek -create -node flat");
    std::vector<MPoint> shape = points("flatShape");
    std::string second = run("Morvek -create -node flat");
    ASSERT_NE(first, second);
    EXPECT_EQ(second + ".outputGeom", sourceOf("flatShape", "inMesh"));
    std::string tweak = sourceOf(second, "inputGeom");
    tweak = tweak.substr(0, tweak.find('.'));
    ASSERT_EQ("tweak", typeOf(tweak));
    std::string parts = sourceOf(tweak, "input[0].inputGeometry");
    EXPECT_EQ(first + ".outputGeom", sourceOf(parts.substr(0, parts.find('.')), "inputGeometry"));
    EXPECT_EQ(shape, points("flatShape"));
}

TEST_F(MorvekCreateTest, NotweakLeavesTheHistoryAsItIs) {
    run("polyPlane -n flat; deformer -type skinCluster flat");
    s.clearJournal();
    std::string node = run("Morvek -create -notweak -node flat");
    EXPECT_TRUE(s.saw(reze::testing::Line::kMel, "MorvekNew -geometry \"flatShape\""));
    EXPECT_FALSE(s.saw(reze::testing::Line::kMel, "-maketweak"));
    EXPECT_EQ("skinCluster1.outputGeometry[0]", sourceOf(node, "inputGeom"));
    EXPECT_EQ("skinCluster1.outputGeometry[0]", sourceOf(node, "inputGeomPreDef"));
    EXPECT_FALSE(obj("tweak1").isNull());
}

// A mesh with no history has no place for the node without a tweak node: the failure says why.
TEST_F(MorvekCreateTest, NotweakOnAMeshWithoutHistorySaysWhyItFails) {
    run("polyPlane -n flat");
    ASSERT_TRUE(sourceOf("flatShape", "inMesh").empty());
    s.clearJournal();
    EXPECT_FALSE(s.mel("Morvek -create -notweak -node flat"));
    EXPECT_TRUE(s.saw(reze::testing::Line::kError,
                      "MorvekNewCmd: flatShape has no construction history (nothing feeds its inMesh) for the "
                      "sculpt node to go into; have a tweak node made first (Morvek -create without -notweak, or "
                      "MorvekNew -maketweak)."))
        << s.lastError();
    EXPECT_TRUE(sourceOf("flatShape", "inMesh").empty());
}

TEST_F(MorvekCreateTest, NewNodeGetsThePerModeDefaults) {
    run("polyPlane -n flat");
    std::string node = run("Morvek -create -node flat");
    struct Row {
        const char* array;
        unsigned int index;
        float value;
    };
    // Element 13 of paintPressMult and elements 18 and 19 keep the attribute defaults. A new node's
    // paintPressMult[12] is 1.0, where the node's own fill at a restore writes 2.0.
    const Row rows[] = {{"toolSize", 0, 0.15f},          {"toolSize", 8, 0.05f},          {"toolSize", 12, 0.1f},
                        {"toolSize", 15, 0.05f},         {"toolSize", 19, 0.1f},          {"paintPressMult", 11, 0.1f},
                        {"paintPressMult", 12, 1.0f},    {"paintPressMult", 13, 1.0f},    {"paintPressMult", 17, 2.0f},
                        {"vertColorStrength", 9, 1.5f},  {"vertColorStrength", 12, 2.0f}, {"vertColorStrength", 18, 1.0f},
                        {"textureStrength", 8, 1.0f},    {"textureStrength", 13, 0.1f},   {"textureStrength", 15, 1.0f},
                        {"textureStrength", 16, 0.8f}};
    for (const Row& r : rows) {
        MPlug a = plug(node, r.array);
        EXPECT_EQ(20u, a.numElements()) << r.array;
        EXPECT_FLOAT_EQ(r.value, a.elementByLogicalIndex(r.index).asFloat()) << r.array << "[" << r.index << "]";
    }
    for (const char* name : {"useShadow", "useSSAO"}) {
        MPlug a = plug(node, name);
        ASSERT_EQ(3u, a.numElements()) << name;
        for (unsigned int i = 0; i < 3; ++i) EXPECT_FALSE(a.elementByLogicalIndex(i).asBool()) << name << i;
    }
}

// A node just made works at once, with or without the tool's panel: its falloff ramps hold the
// tool's default curve (full at the centre, none at the rim), so evaluating it reports nothing,
// and subdividing it right away works because the command evaluates it first.
TEST_F(MorvekCreateTest, ANewNodeSubdividesAtOnceAndItsRampsHoldTheDefaultCurve) {
    run("polySphere -n ball -sx 8 -sy 6");
    const std::string node = run("Morvek -create -node ball");
    for (const std::string ramp : {"falloff", "falloff2"}) {
        MStatus st;
        MRampAttribute curve(plug(node, ramp.c_str()), &st);
        ASSERT_TRUE(st) << ramp;
        ASSERT_EQ(2u, curve.getNumEntries()) << ramp;
        float centre = 0, middle = 0, rim = 1;
        curve.getValueAtPosition(0.0f, centre);
        curve.getValueAtPosition(0.5f, middle);
        curve.getValueAtPosition(1.0f, rim);
        EXPECT_FLOAT_EQ(1.0f, centre) << ramp;
        EXPECT_GT(middle, 0.0f) << ramp;
        EXPECT_LT(middle, 1.0f) << ramp;
        EXPECT_FLOAT_EQ(0.0f, rim) << ramp;
    }
    s.clearJournal();
    run("select -r " + node + "; MorvekSubdivs -newsubdiv");
    EXPECT_EQ("2", run("MorvekSubdivs -q -total"));
    EXPECT_TRUE(s.lines(reze::testing::Line::kError).empty()) << s.lastError();
    // The legacy deformer gets the curve too.
    const std::string legacy = run("polyPlane -n flat; MorvekNew -geometry flat -isdeformer");
    MRampAttribute legacyCurve(plug(legacy, "falloff"));
    EXPECT_EQ(2u, legacyCurve.getNumEntries());
}

TEST_F(MorvekCreateTest, CheckUVsLooksAtTheFirstSetOfOneMesh) {
    makeStrip("none", -1);
    makeStrip("unassigned", 0);
    makeStrip("half", 1);
    run("polyPlane -n flat; polyPlane -n other");
    struct Row {
        const char* mel;
        const char* answer;
    };
    const Row rows[] = {
        {"Morvek -checkuvs -node flatShape", "1"},
        {"Morvek -checkuvs -node halfShape", "1"},
        {"Morvek -checkuvs -node unassignedShape", "0"},
        {"Morvek -checkuvs -node noneShape", "0"},
        {"Morvek -checkuvs -node flat", "0"},   // a transform is not a mesh
        {"select -r flat; Morvek -checkuvs", "1"},
        {"select -r flat other; Morvek -checkuvs", "0"},
        {"select -cl; Morvek -checkuvs", "0"},
    };
    for (const Row& r : rows) EXPECT_EQ(r.answer, run(r.mel)) << r.mel;
    EXPECT_FALSE(s.mel("Morvek -checkuvs -node nothing"));
}

TEST_F(MorvekCreateTest, AddMultiStopsAtTheFirstMeshWithoutUVs) {
    run("polyPlane -n a");
    makeStrip("b", -1);
    run("polyPlane -n c; polyPlane -n d");
    std::string onD = run("Morvek -create -node d");
    s.clearJournal();
    run("select -r d a b c; Morvek -addmulti");
    EXPECT_TRUE(HasNode("aShape"));
    EXPECT_FALSE(HasNode("bShape"));
    EXPECT_FALSE(HasNode("cShape"));
    EXPECT_EQ(onD + ".outputGeom", sourceOf("dShape", "inMesh"));   // skipped without a message
    int dialogs = 0;
    for (const auto& line : s.lines(reze::testing::Line::kMel))
        if (line.find("Can not create Morvek Node - no UV set is present") != std::string::npos) ++dialogs;
    EXPECT_EQ(1, dialogs);
    EXPECT_TRUE(s.lines(reze::testing::Line::kWarning).empty());

    // One undo takes back what the whole command made.
    run("undo");
    EXPECT_FALSE(HasNode("aShape"));
    EXPECT_TRUE(HasNode("dShape"));

    // The mesh of a selected component counts as selected.
    run("select -r c.vtx[1]; Morvek -addmulti");
    EXPECT_TRUE(HasNode("cShape"));

    s.clearJournal();
    run("select -cl; Morvek -addmulti");
    EXPECT_TRUE(s.saw(reze::testing::Line::kWarning, "Morvek: please select mesh to select."));
}

// Bad input leaves the scene as it was and says what is wrong.
TEST_F(MorvekCreateTest, BadInputIsRefusedWithItsReason) {
    run("polyPlane -n flat; polyPlane -n taken; Morvek -create -node taken; createNode transform -n empty");
    makeStrip("bare", -1);
    std::vector<std::string> before = nodes();
    std::vector<MPoint> shape = points("flatShape");
    const char* const kNoUVs = "Morvek: bareShape has no UVs: give it a UV set first.";
    struct Row {
        const char* mel;
        const char* reason;
    };
    const Row rows[] = {
        {"Morvek -create -node empty", "MorvekCmd: empty is not a mesh."},
        {"Morvek -create -node time1", "MorvekCmd: time1 is not a mesh."},
        // Every path that makes a node refuses a mesh without UVs, saying what to do.
        {"Morvek -create -node bare", kNoUVs},
        {"select -r bare; Morvek -create", kNoUVs},
        {"MorvekNew -geometry bare -maketweak", kNoUVs},
        {"select -r bare; MorvekNew -maketweak", kNoUVs},
        {"MorvekNew -geometry bare -isdeformer", kNoUVs},
        {"select -r bare; MorvekNew -isdeformer", kNoUVs},
        {"select -r taken; Morvek -create", "MorvekCmd: node has Morvek already connected"},
        {"Morvek -create -node nothing", "MorvekCmd: there is no node named nothing."},
        {"select -cl; Morvek -create", "MorvekCmd: please select single mesh node"},
        {"select -r flat taken; Morvek -create", "MorvekCmd: please select single mesh node"},
        {"Morvek -create -bogus", "Invalid flag '-bogus'"},
        {"Morvek -create -node", "Flag '-node' must be passed a string argument."},
        {"Morvek -showcolors maybe", "Invalid argument for flag '-showcolors': 'maybe' is not a boolean."},
        {"Morvek -previewdisp 1.5", "Invalid argument for flag '-previewdisp': '1.5' is not an integer."},
        {"Morvek -importObj -1 a.obj", "is not an unsigned integer."},
        {"MorvekNew -geometry", "Flag '-geometry' must be passed a string argument."},
        {"MorvekTime -morvek", "Flag '-morvek' must be passed a string argument."},
    };
    for (const Row& r : rows) {
        std::string said = failure(r.mel);
        EXPECT_NE(std::string::npos, said.find(r.reason)) << r.mel << "\n" << said;
        if (r.reason == kNoUVs) EXPECT_EQ(said, kNoUVs) << r.mel;   // said once, and nothing else
        EXPECT_EQ(before, nodes()) << r.mel;
        EXPECT_EQ(shape, points("flatShape")) << r.mel;
    }
    // A parse failure says which command could not read its flags.
    EXPECT_NE(std::string::npos, failure("Morvek -create -bogus").find("MorvekCmd: can not parse arguments"));
}

}  // namespace

namespace {

using namespace nodecmdtest;

TEST_F(MorvekCreateTest, QueriesAndTheEditorFindTheCurrentNode) {
    run("polyPlane -n flat");
    std::string node = run("Morvek -create -node flat");
    std::vector<std::string> before = nodes();

    // Nothing selected: no current node.
    run("select -cl");
    for (const char* mel : {"Morvek -delete", "Morvek -showae", "Morvek -q -input", "Morvek -q -hasPreSkin",
                            "Morvek -q -hasPostSkin", "Morvek -skinBefore", "Morvek -skinAfter"})
        EXPECT_FALSE(s.mel(mel)) << mel;
    EXPECT_EQ(before, nodes());

    run("select -r " + node);
    std::vector<std::string> history;
    ASSERT_TRUE(s.melArray("Morvek -q -input", history));
    EXPECT_EQ((std::vector<std::string>{"tweak1", "groupId1", "groupParts1", "flatShapeOrig"}), history);
    s.clearJournal();
    run("Morvek -showae");
    EXPECT_TRUE(s.saw(reze::testing::Line::kMel, "updateAE \"" + node + "\""));
    EXPECT_TRUE(s.lines(reze::testing::Line::kError).empty());

    // Without a skin cluster on either side the order cannot change.
    s.clearJournal();
    EXPECT_FALSE(s.mel("Morvek -skinBefore"));
    EXPECT_TRUE(s.saw(reze::testing::Line::kWarning, "MorvekCmd: there is not Skin after Morvek."));
    EXPECT_FALSE(s.mel("Morvek -skinAfter"));
    EXPECT_TRUE(s.saw(reze::testing::Line::kWarning, "MorvekCmd: there is not Skin before Morvek."));
    EXPECT_EQ(before, nodes());
}

}  // namespace

namespace {

using namespace nodecmdtest;

TEST_F(MorvekCreateTest, NodeCreationCommandOnItsOwn) {
    run("polyPlane -n flat; polyPlane -n other");
    std::vector<std::string> before = nodes();
    // Without history and without a tweak rebuild there is nothing to splice into.
    EXPECT_FALSE(s.mel("MorvekNew -geometry flatShape"));
    EXPECT_FALSE(s.mel("MorvekNew -geometry nothing -maketweak"));
    EXPECT_EQ(before, nodes());

    // The helper deformer goes on the named mesh, whatever is selected.
    std::string node = run("select -r other; MorvekNew -geometry flatShape -maketweak");
    EXPECT_EQ(node + ".outputGeom", sourceOf("flatShape", "inMesh"));
    EXPECT_EQ("", sourceOf("otherShape", "inMesh"));
    // No time connection and no stamp: those are the next commands of the chain.
    EXPECT_EQ("", sourceOf(node, "inTime"));
    EXPECT_EQ(0, plug(node, "versionInt").asInt());
    run("undo");
    EXPECT_EQ(before, nodes());

    // The legacy deformer is asked of the host's deformer command, on the named mesh.
    const std::string legacy = run("select -r other; MorvekNew -isdeformer -maketweak -geometry flatShape");
    EXPECT_EQ("Morvek", typeOf(legacy));
    EXPECT_EQ(legacy + ".outputGeometry[0]", sourceOf("flatShape", "inMesh"));
}

// The tweak rebuild replaces the mesh's own tweak nodes only: other meshes keep theirs with their
// offsets, and undo brings the old tweak back.
TEST_F(MorvekCreateTest, TweakRebuildLeavesOtherMeshesAlone) {
    run("polyPlane -n flat; deformer -type skinCluster flat; polyPlane -n other; deformer -type skinCluster other");
    run("setAttr tweak2.vlist[0].vertex[1].yVertex 2");
    std::vector<std::string> before = nodes();
    std::vector<MPoint> otherShape = points("otherShape");
    EXPECT_DOUBLE_EQ(2.0, otherShape[1].y);

    run("Morvek -create -node flat");
    EXPECT_FALSE(obj("tweak2").isNull());
    EXPECT_EQ(otherShape, points("otherShape"));

    run("undo");
    EXPECT_EQ(before, nodes());
    EXPECT_EQ(otherShape, points("otherShape"));
    EXPECT_EQ("skinCluster1.outputGeometry[0]", sourceOf("flatShape", "inMesh"));
}

}  // namespace

namespace {

using namespace nodecmdtest;

// The README's main job, as scripts/demo.sh runs it (kept at one subdivision level): part one
// sculpts with view events, stores, keys, bakes and saves; part two reopens the scene in a new
// process, plays it and writes the snapshots, then lists every file the job wrote. No error may
// be shown (-strict). The snapshots match the committed pictures of this job within rasteriser
// rounding (at most 0.5% of the pixels more than 24 grey levels apart), and the sculpt shows in
// every frame.
TEST_F(MorvekCreateTest, TheMainJobRunsEndToEnd) {
    const std::string dir = shelltest::tempDir() + "/demo";
    std::string out;
    for (const char* part : {"demo", "demo_replay"}) {
        const std::string cmd = "mkdir -p '" + dir + "' && cd '" + MORVEK_SOURCE_DIR + "' && DORVANTA_DEMO_QUICK=1 DORVANTA_DEMO_OUT='" +
                                dir + "' REZE_SCRIPT_PATH=mel XBMLANGPATH='" + shelltest::iconPath() + "' " + REZEBATCH +
                                " -strict -interactive -plugin " + MORVEK_MODULE +
                                " -script examples/demo_common.mel -script examples/" + part + ".mel 2>&1; echo \"exit $?\"";
        if (std::string(part) == "demo") std::remove((dir + "/demo_files.txt").c_str());
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char buf[512];
            while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
            pclose(p);
        }
    }
    EXPECT_EQ(out.find("exit 1"), std::string::npos) << out;
    for (const char* line : {"sculpt node MorvekND1", "in brush mode 9 (pull)", "stored the sculpt as target 0",
                             "mouse strokes in mode 0 (move)", "keyed targets 0, 1 and 0 at frames 0, 12 and 24",
                             "baked a normal map and a displacement map",
                             "opened the scene: node MorvekND1 with 2 target(s) and 1 pose(s) sculpted",
                             "played frames 1 to 24", "files written:"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    for (const char* file : {"demo_plain.png", "demo_normals.png", "demo_displacement.png", "demo_directions.png",
                             "demo_scene.mb", "demo_frame1.png", "demo_frame12.png", "demo_frame24.png",
                             "demo_frames.png"}) {
        EXPECT_NE(out.find(dir + "/" + file), std::string::npos) << file;
        EXPECT_TRUE(std::ifstream(dir + "/" + file).good()) << file;
    }
    // The strokes moved the head: some base vertices, not all of them.
    const size_t at = out.find("base vertices moved");
    ASSERT_NE(at, std::string::npos) << out;
    const size_t colon = out.rfind(": ", at);
    const int moved = std::atoi(out.c_str() + colon + 2);
    EXPECT_GT(moved, 0) << out;
    EXPECT_LT(moved, 738) << out;

    MImage plain;
    ASSERT_TRUE(static_cast<bool>(plain.readFromFile((dir + "/demo_plain.png").c_str())));
    for (const char* name : {"demo_plain.png", "demo_frame1.png", "demo_frame12.png", "demo_frame24.png"}) {
        MImage picture;
        ASSERT_TRUE(static_cast<bool>(picture.readFromFile((dir + "/" + name).c_str()))) << name;
        morvek_test::ExpectLikeReferenceIn("commands/tests/reference/quick_", picture, name, dir + "/quick_", 24,
                                           0.005);
        if (std::string(name) == "demo_plain.png") continue;
        // The sculpt shows: more than one pixel in fifty (the head fills about a third of the view)
        // is more than 8 grey levels from the plain head's.
        unsigned int w = 0, h = 0;
        picture.getSize(w, h);
        const unsigned char *p = plain.pixels(), *q = picture.pixels();
        size_t changed = 0;
        for (size_t i = 0; i < size_t(w) * h; ++i)
            changed += std::abs(int(p[4 * i + 1]) - int(q[4 * i + 1])) > 8;
        EXPECT_GT(changed, size_t(w) * h / 50) << name;
    }
}

}  // namespace
