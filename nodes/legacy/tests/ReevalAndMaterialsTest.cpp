// The legacy node's last codes (re-evaluation, material sets, texture files, the animation state in
// a session) and the members its switch and the engine call: mix-track values, the host's colour
// display, the mesh-data import, the bases renewal of old data and the pose joints.
#include <reze/MIntArray.h>
#include "core/engine/KMeshObject.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KUVSubdivChannel.h"
#include "display/core/KDynMask.h"
#include "display/reze/NormalDotMask.h"
#include "maps/core/KMaterialSet.h"
#include "nodes/legacy/tests/CodeFixture.h"
#include "reze/binding/MKMeshObject.h"

using namespace legacytest;
using reze::testing::Line;
namespace code = MorvekLegacyCode;

namespace {

struct Reeval : Codes {
    // Opens a session as far as these codes look (the node has its mix-target set from birth).
    void session() {
        ASSERT_NE(n->GetMixTargets(), nullptr);
        n->SculptingRef() = true;
    }
    void TearDown() override {
        if (n) n->SculptingRef() = false;
        Codes::TearDown();
    }
};

}  // namespace

// Codes past the last and negative ones are not dispatched: nothing changes, nothing is said.
TEST_F(Reeval, CodesOutsideTheTableDoNothing) {
    n->inputDirty = false;
    for (int c : {229, 1000, -1}) code(c);
    EXPECT_FALSE(n->inputDirty);
    EXPECT_TRUE(s.lines(Line::kError).empty());
    EXPECT_TRUE(s.lines(Line::kWarning).empty());

    code(code::eRefreshFollowerOutput);
    EXPECT_TRUE(n->inputDirty);
}

// The animation state is applied only in a session; it evaluates every level up to the current
// one with no solo target.
TEST_F(Reeval, AnimationStateNeedsASession) {
    n->SetDisplayChanged(false);
    code(code::eApplyAnimState2);
    EXPECT_FALSE(n->DisplayChangedRef());

    session();
    code(code::eApplyAnimState2);
    EXPECT_TRUE(n->DisplayChangedRef());
    EXPECT_EQ(n->GetRbfDelta(), nullptr);   // no pose holds deltas

    DorvantaSDK::KSubdivMesh* delta = n->GetDeltaMesh();
    ASSERT_TRUE(delta->Subdivide(false, false));
    ASSERT_TRUE(delta->SetCurrentLevel(1));
    EXPECT_EQ(n->evalAnimStateIntoDelta(), 2);
    ASSERT_TRUE(delta->SetCurrentLevel(0));
    EXPECT_EQ(n->evalAnimStateIntoDelta(), 1);
}

// Without a display cache only the material ids change; with textures hidden the save-and-rebuild
// does nothing. A mesh without paint textures gives no set when empty sets are dropped.
TEST_F(Reeval, MaterialSets) {
    code(code::eRebuildMtlSet);
    EXPECT_EQ(n->GetMtlSet(), nullptr);
    session();
    code(code::eSaveAndRebuildMtlSet);
    EXPECT_EQ(n->GetMtlSet(), nullptr);
    code(code::eCheckTextureFiles);
    EXPECT_TRUE(s.lines(Line::kWarning).empty());

    EXPECT_TRUE(n->saveTextures());
    EXPECT_EQ(n->createMtlSet(true, true), nullptr);
    DorvantaSDK::KMaterialSet* empty = n->createMtlSet(true, false);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetMaterialCount(), 0);
    delete empty;
}

// A remembered weight counts only for a connected track without keys below 200; keys win.
TEST_F(Reeval, MixTrackValues) {
    n->mixWeightMemory[2] = 0.4f;
    EXPECT_FLOAT_EQ(n->getMixTracks(2), 1.0f);   // nothing connected

    run("createNode animCurveTU -n c2; connectAttr c2.output n.mixTracks[2]");
    EXPECT_FLOAT_EQ(n->getMixTracks(2), 0.4f);
    n->mixWeightMemory[2] = MorvekNode::kNoMixWeight;
    EXPECT_FLOAT_EQ(n->getMixTracks(2), 1.0f);

    run("setKeyframe -t 1 -v 0.3 n.mixTracks[2]");
    EXPECT_FLOAT_EQ(n->getMixTracks(2), 0.3f);

    run("createNode animCurveTU -n c200; connectAttr c200.output n.mixTracks[200]");
    EXPECT_FLOAT_EQ(n->getMixTracks(200), 1.0f);
}

// The switch reaches every shape downstream, also behind a further deformer; a node feeding
// nothing changes nothing.
TEST_F(Reeval, DisplayColoursDownstream) {
    run("deformer -type Morvek -n m nPlane");
    run("setAttr nPlaneShape.displayColors 1");
    n->setDisplayColors(false);
    EXPECT_EQ(run("getAttr nPlaneShape.displayColors"), "0");
    n->setDisplayColors(true);
    EXPECT_EQ(run("getAttr nPlaneShape.displayColors"), "1");

    run("createNode Morvek -n lone");
    node("lone").setDisplayColors(false);
    EXPECT_TRUE(s.lines(Line::kError).empty());
    EXPECT_EQ(run("getAttr nPlaneShape.displayColors"), "1");
}

// The input's UV set replaces the channels; triangle levels refuse the import and keep them.
TEST_F(Reeval, MeshDataImport) {
    DorvantaSDK::KMeshObject& object = *n->GetMeshObject();
    DorvantaSDK::KUVSubdivChannel* before = object.GetUVChannel(0);
    n->importMeshData();
    ASSERT_EQ(object.UVChannelCount(), 1);
    EXPECT_NE(object.GetUVChannel(0), before);
    EXPECT_FALSE(s.saw(Line::kError, "Morvek:"));

    before = object.GetUVChannel(0);
    ASSERT_TRUE(n->GetDeltaMesh()->Subdivide(false, false));
    n->importMeshData();
    EXPECT_TRUE(s.saw(Line::kError, "Morvek: this command is not supported for loop subdivsions now."));
    EXPECT_EQ(object.GetUVChannel(0), before);
}

// Data older than 5068 gets new bases; the evaluation time moves so the next one recomputes.
TEST_F(Reeval, BasesOfOldData) {
    EXPECT_TRUE(MorvekNode::needsBasesRebuild(5067));
    EXPECT_FALSE(MorvekNode::needsBasesRebuild(5068));
    const MTime before = n->changeStamp;
    n->rebuildBases();
    EXPECT_EQ(n->changeStamp, before + MTime(1.0, before.unit()));
    EXPECT_NE(n->GetMeshObject()->GetBases(), nullptr);
}

TEST_F(Reeval, PoseJointsNeedAPose) {
    n->applyPoseToJoints(static_cast<int>(n->GetPoses().size()));
    EXPECT_TRUE(s.saw(Line::kError, "MorvekNode: there is no pose target with such index."));
    s.clearJournal();
    n->applyPoseToJoints(0);   // no joints drive the node: nothing more
    EXPECT_TRUE(s.lines(Line::kError).empty());
}

// The active dynamic mask renders anew; an inactive index does nothing.
TEST_F(Reeval, ActiveDynamicMask) {
    n->GetDynMasks().push_back(new NormalDotMask);
    const int index = n->GetDynMaskCount() - 1;
    DorvantaSDK::KDynMask* mask = n->GetDynMask(index);
    mask->SetReady(true);
    mask->StoredMatrix(1) = DorvantaSDK::KMat4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1);
    run("setAttr n.dynMasksOn 1; setAttr n.dynMaskActive -1");
    n->updateDynMask();
    EXPECT_TRUE(mask->IsReady());
    run("setAttr n.dynMaskActive " + std::to_string(index));
    n->updateDynMask();
    EXPECT_FALSE(mask->IsReady());
    EXPECT_EQ(mask->StoredMatrix(1), DorvantaSDK::KMat4());
}

// Showing textures over a mesh whose shading yields no texture builds no set, and the material
// ids just read go back to none, so the display draws the mesh untextured.
TEST_F(Reeval, ShowingTexturesWithoutASetTakesTheIdsBackToNone) {
    auto* object = dynamic_cast<MKMeshObject*>(n->GetMeshObject());
    ASSERT_NE(object, nullptr);
    MIntArray perPolygon;
    for (int p = 0; p < 4; ++p) perPolygon.append(p % 2);
    ASSERT_TRUE(object->UpdateMtlIdsFrom(perPolygon));
    ASSERT_NE(object->GetMtlId(1), -1);
    run("setAttr n.showTextures 1");
    EXPECT_EQ(n->GetMtlSet(), nullptr);
    for (int f = 0; f < object->GetFaceCount(); ++f) EXPECT_EQ(object->GetMtlId(f), -1) << f;
}
