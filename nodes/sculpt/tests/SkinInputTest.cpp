// The skin cluster's input as the engine's skin mesh, the joint check at session start and the
// refresh of the saved state on "blindData".
#include <cstdlib>
#include <reze/MDGModifier.h>
#include <reze/MFnMesh.h>
#include <reze/MFnPluginData.h>
#include "core/morph/KJoint.h"
#include "core/morph/KPoseTarget.h"
#include "nodes/sculpt/tests/SessionFixture.h"
#include "reze/binding/MKMesh.h"

namespace sculpttest {
namespace {

using reze::testing::Line;
using namespace MorvekAttr;

// "k" sculpts the strip "arm", which a skin cluster with two joints deforms.
struct SkinnedInput : Bound {
    MorvekNode2* k = nullptr;
    void SetUp() override {
        Bound::SetUp();
        run("polyPlane -n arm -sx 2 -sy 1");
        run("deformer -type skinCluster arm");
        run("createNode joint -n shoulder; createNode joint -n elbow -p shoulder");
        run("connectAttr shoulder.worldMatrix[0] skinCluster1.matrix[0]");
        run("connectAttr elbow.worldMatrix[0] skinCluster1.matrix[1]");
        k = &node("k");
        run("connectAttr armShape.outMesh k.inputGeom");
        run("createNode transform -n kout; createNode mesh -n koutShape -p kout");
        run("connectAttr k.outputGeom koutShape.inMesh");
        MObject mesh = obj("armShape");
        k->Init(mesh, false);
    }
};

TEST_F(SkinnedInput, TheSkinInputIsTheMeshBeforeSkinning) {
    std::unique_ptr<MKMesh> input(k->getSkinInputMesh());
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->GetVertCount(), MFnMesh(obj("armShape")).numVertices());
    EXPECT_EQ(input->GetFaceCount(), 4);   // two quads as triangles
    std::unique_ptr<MKMesh> forwarded(k->getSkinInputMeshFwd());
    EXPECT_NE(forwarded, nullptr);

    DorvantaSDK::KXform* transforms = k->calcFaceTransformsFromSkin(nullptr);
    EXPECT_NE(transforms, nullptr);
    std::free(transforms);

    s.clearJournal();
    EXPECT_EQ(n->getSkinInputMesh(), nullptr);   // not skinned: nothing said
    EXPECT_EQ(n->calcFaceTransformsFromSkin(nullptr), nullptr);
    EXPECT_TRUE(s.lines(Line::kError).empty());

    // A mesh handed in is used whether or not the node is skinned.
    MKMesh own(obj("srcShape"));
    transforms = n->calcFaceTransformsFromSkin(&own);
    EXPECT_NE(transforms, nullptr);
    std::free(transforms);
}

TEST_F(SkinnedInput, ASkinWithoutInputSaysSoOnEveryCall) {
    MFnDependencyNode skin(obj("skinCluster1"));
    MPlug geometry = skin.findPlug("input").elementByLogicalIndex(0).child(skin.attribute("inputGeometry"));
    ASSERT_FALSE(geometry.isNull());
    MDGModifier cut;
    ASSERT_TRUE(cut.disconnect(geometry.source(), geometry));
    ASSERT_TRUE(cut.doIt());
    ASSERT_TRUE(geometry.setValue(MObject()));
    s.clearJournal();
    for (int call = 0; call < 2; ++call) {
        std::unique_ptr<MKMesh> none(k->getSkinInputMesh());
        EXPECT_EQ(none, nullptr);
    }
    int errors = 0;
    for (const std::string& l : s.lines(Line::kError))
        if (l == "MorvekNode2: can not get skinCluster input.\n") ++errors;
    EXPECT_EQ(errors, 2);
}

// A joint of the skin that no pose knows is reported at every session start; the session opens.
TEST_F(SkinnedInput, JointsAddedAfterTheNodeAreReported) {
    std::vector<DorvantaSDK::KPoseTarget*>& poses = k->GetPoses();
    ASSERT_FALSE(poses.empty());
    DorvantaSDK::KJoint* known = poses[0]->CreateJoint();
    known->SetName("shoulder");
    poses[0]->Joints().push_back(known);
    const std::string warning = "k- joint elbow was added after Morvek was connected";
    for (int session = 0; session < 2; ++session) {
        s.clearJournal();
        k->InitSculpt();
        EXPECT_TRUE(k->IsSculpting());
        EXPECT_EQ(s.lines(Line::kWarning), std::vector<std::string>{warning});
        k->FinishSculpt(false);
    }
}

TEST_F(SkinnedInput, StoringTwiceLeavesOneEmptyValueOwnedByTheNode) {
    k->storeBlindData();
    MObject first = k->plug(aBlindData).asMObject();
    k->storeBlindData();
    MObject data = k->plug(aBlindData).asMObject();
    ASSERT_FALSE(data.isNull());
    EXPECT_FALSE(data == first);
    MFnPluginData fn(data);
    auto* value = dynamic_cast<MorvekBlindData*>(fn.data());
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetSculptOwner(), k);
    EXPECT_EQ(value->GetSize(), 0u);
}

}  // namespace
}  // namespace sculpttest
