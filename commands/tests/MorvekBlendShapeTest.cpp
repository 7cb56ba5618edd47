// MorvekBlendShape as the blend-shape import box uses it: whether a node is at hand, the scene's
// blend shapes, which meshes are usable sources (a blend shape, no sculpt node in the history, the
// node's topology down to the triangle total), and a blend shape of three targets imported as
// three mix targets with the targets' shapes.
#include <reze/MFloatPointArray.h>
#include <reze/MFnMesh.h>
#include <reze/MIntArray.h>
#include "commands/MorvekMixTargetCmd.h"
#include "commands/tests/TargetTransferFixture.h"

using namespace transfertest;

namespace {

const Move kT1[] = {{4, 0.0f, 0.5f, 0.0f}};
const Move kT2[] = {{0, 0.25f, 0.0f, 0.0f}, {8, 0.0f, 0.0f, -0.375f}};
const Move kT3[] = {{1, 0.0f, 0.0078125f, 0.0f}, {4, 0.0f, -0.25f, 0.0f}, {6, 0.125f, 0.125f, 0.125f}};

// The plane "plane" through node "n" (selected through its output), and the plane "head" deformed
// by "blendShape1" with the targets t1, t2 and t3.
struct BlendShapes : Transfer {
    MorvekNode2* n = nullptr;
    void SetUp() override {
        Transfer::SetUp();
        ASSERT_TRUE(s.host().commands().registerCommand("MorvekMixTarget", MorvekMixTargetCmd::creator,
                                                        MorvekMixTargetCmd::newSyntax, false, nullptr));
        n = &planeNode("n", "plane");
        run("polyPlane -w 2 -h 2 -sx 2 -sy 2 -n head");
        shapedPlane("t1", kT1, std::size(kT1));
        shapedPlane("t2", kT2, std::size(kT2));
        shapedPlane("t3", kT3, std::size(kT3));
        run("select head; deformer -type blendShape head");
        for (int t = 0; t < 3; ++t)
            run("connectAttr t" + std::to_string(t + 1) + ".outMesh blendShape1.inputTarget[0].inputTargetGroup[" +
                std::to_string(t) + "].inputTargetItem[6000].inputGeomTarget");
        run("select nOut");
    }
    // A mesh `name` with the plane's 9 vertices in 4 polygons: three quads and one triangle.
    void oddPlane(const std::string& name) {
        MFloatPointArray points;
        for (int k = 0; k < 9; ++k) points.append(MFloatPoint(float(k % 3), 0.0f, float(k / 3)));
        MIntArray counts, corners;
        for (int c : {4, 4, 4, 3}) counts.append(c);
        for (int v : {0, 1, 4, 3, 1, 2, 5, 4, 3, 4, 7, 6, 4, 5, 8}) corners.append(v);
        MFnMesh fn;
        fn.create(9, 4, points, counts, corners);
        MFnDependencyNode(fn.object()).setName(MString(name.c_str()));
    }
};

}  // namespace

TEST_F(BlendShapes, ReadyAndTheSceneBlendShapes) {
    EXPECT_EQ(run("MorvekBlendShape -re"), "1");
    run("createNode blendShape -n spare; select nOut");
    EXPECT_EQ(list("MorvekBlendShape -bs"), (std::vector<std::string>{"blendShape1", "spare"}));
    EXPECT_EQ(list("MorvekBlendShape -q -bs"), (std::vector<std::string>{"blendShape1", "spare"}));
    // A blend shape without targets is refused by the node, and the command fails with it.
    s.clearJournal();
    EXPECT_FALSE(s.mel("MorvekBlendShape -im spare"));
    EXPECT_TRUE(sawError("MorvekNode2: can not find blendShape targets."));
    EXPECT_EQ(run("MorvekMixTarget -q -tn"), "0");
    run("select -cl");
    s.clearJournal();
    EXPECT_EQ(run("MorvekBlendShape -re"), "0");
    EXPECT_TRUE(sawError("MorvekBlendShapeCmd: no MorvekNode selected."));
    EXPECT_FALSE(s.mel("MorvekBlendShape -bs"));
}

// Usable: a mesh with a blend shape up or down its history, no sculpt node in it, and the node
// mesh's vertex, polygon and triangle counts.
TEST_F(BlendShapes, FilterTellsUsableSources) {
    oddPlane("odd");
    run("select odd; deformer -type blendShape odd");
    run("polyPlane -w 2 -h 2 -sx 3 -sy 2 -n wide; select wide; deformer -type blendShape wide");
    // The node's own output feeds a blend shape too, as a target.
    run("polyPlane -w 2 -h 2 -sx 2 -sy 2 -n other; select other; deformer -type blendShape other");
    run("connectAttr nOut.outMesh "
        "blendShape2.inputTarget[0].inputTargetGroup[0].inputTargetItem[6000].inputGeomTarget");
    run("polyPlane -w 2 -h 2 -sx 2 -sy 2 -n bare; select nOut");
    const struct {
        const char* shape;
        const char* usable;
    } rows[] = {
        {"head", "1"},      // deformed by the blend shape
        {"t2", "1"},        // feeds it
        {"bare", "0"},      // no blend shape
        {"nOut", "0"},      // a sculpt node in its history
        {"odd", "0"},       // 7 triangles where the node's mesh has 8
        {"wide", "0"},      // other counts
        {"nowhere", "0"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(run(std::string("MorvekBlendShape -ft ") + row.shape), row.usable) << row.shape;

    // -filter given with -import only tests.
    run("setAttr n.commnad 0");
    EXPECT_EQ(run("MorvekBlendShape -ft head -im blendShape1"), "1");
    EXPECT_EQ(run("getAttr n.commnad"), "0");
    EXPECT_EQ(run("MorvekMixTarget -q -tn"), "0");
}

// Each target of the blend shape becomes a mix target named after its mesh, holding what a morph
// target imported from that mesh holds, bit for bit; the import says how many it made.
TEST_F(BlendShapes, ImportMakesOneMixTargetPerTargetWithItsShape) {
    s.clearJournal();
    run("MorvekBlendShape -im blendShape1");
    EXPECT_TRUE(s.saw(Line::kInfo, "Morvek: imported 3 targets."));
    // Only the targets: not the head's original shape, nor the meshes the targets are made from.
    ASSERT_EQ(run("MorvekMixTarget -q -tn"), "3");
    DorvantaSDK::KMixTargetSet* set = n->GetMixTargets();
    ASSERT_NE(set, nullptr);
    for (int t = 0; t < 3; ++t) {
        const std::string mesh = "t" + std::to_string(t + 1);
        EXPECT_EQ(run("MorvekMixTarget -q -n " + std::to_string(t)), mesh);
        run("MorvekImport -ti " + std::to_string(t) + " -src " + mesh);
        const Stores morph(n->GetTarget(t)), mix(set->GetTarget(t));
        EXPECT_FALSE(mix.empty()) << mesh;
        EXPECT_TRUE(mix == morph) << mesh;
    }
}

// The weight of each target goes by the name of the target's transform, by which the import finds
// it: three keys on the first target's weight go to the first mix track; weights without keys give
// none.
TEST_F(BlendShapes, ImportCopiesTheKeysOfEachWeight) {
    for (int f : {0, 10, 20})
        run("setKeyframe -t " + std::to_string(f) + " -v " + std::to_string(f / 20.0) + " blendShape1.weight[0]");
    s.clearJournal();
    run("MorvekBlendShape -im blendShape1");
    EXPECT_EQ(s.lines(Line::kInfo), (std::vector<std::string>{"keys copied 3", "keys copied 0", "keys copied 0",
                                                               "Morvek: imported 3 targets."}));
    EXPECT_EQ(run("MorvekMixTarget -q -nk 0"), "3");
    EXPECT_EQ(run("MorvekMixTarget -q -nk 1"), "0");
}

// The mix-target command reaches the imported targets: -clear empties one, -load stores the work
// area (empty outside a sculpt session) into it, -deltarg removes one and keeps the others.
TEST_F(BlendShapes, MixTargetCommandWorksOnImportedTargets) {
    run("MorvekBlendShape -im blendShape1");
    DorvantaSDK::KMixTargetSet* set = n->GetMixTargets();
    ASSERT_EQ(set->GetCount(), 3);
    run("MorvekMixTarget -cl 1");
    EXPECT_FALSE(set->GetTarget(1)->HasDeltas());
    EXPECT_TRUE(set->GetTarget(2)->HasDeltas());
    run("MorvekMixTarget -l 1");
    EXPECT_TRUE(Stores(set->GetTarget(1)).deltas == std::vector<DorvantaSDK::KPoint3>(1));
    const Stores third(set->GetTarget(2));
    run("MorvekMixTarget -dt 0");
    ASSERT_EQ(set->GetCount(), 2);
    EXPECT_TRUE(Stores(set->GetTarget(1)) == third);
    EXPECT_EQ(run("MorvekMixTarget -q -n 1"), "t3");
}
