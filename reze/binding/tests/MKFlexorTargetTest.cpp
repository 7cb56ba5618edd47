// The host flexor target: made from a pose (picture and own joints), its
// saved form, and the flexor taken from the node's morph delta.
#include <cstdio>
#include <memory>

#include "core/morph/KMorphDelta.h"
#include "reze/binding/MKFlexorTarget.h"
#include "reze/binding/MKJoint.h"
#include "reze/binding/MKPoseTarget.h"
#include "reze/binding/tests/TargetFixtures.h"

using DorvantaSDK::KChunkStream;
using DorvantaSDK::KPoint3;
using namespace binding_test;

namespace {

class MKFlexorTargetTest : public TargetTest {};

TEST_F(MKFlexorTargetTest, FromPoseKeepsThePictureAndOwnsItsJoints)
{
    std::unique_ptr<MKPoseTarget> pose(new MKPoseTarget(&node, "Pose 01", 9, 2));
    pose->ResetDeltaStore(9);
    pose->AppendDelta(1, KPoint3(1, 0, 0));
    MKJoint* a = new MKJoint();
    a->SetName("hip");
    a->rotate = KPoint3(0.5f, 0, 0);
    pose->Joints() = {a, nullptr};
    const std::vector<uint8_t> pattern = Pattern();
    pose->SetIconPixels(pattern.data(), int(pattern.size()));

    MKFlexorTarget flexor(*pose, 3);
    pose.reset();
    EXPECT_EQ(3, flexor.GetFlexorId());
    EXPECT_EQ(2, flexor.GetSpace());
    EXPECT_TRUE(flexor.IsSwatchRendered());
    int n = 0;
    const uint8_t* icon = static_cast<const uint8_t*>(flexor.GetIcon(n));
    ASSERT_EQ(16384, n);
    EXPECT_EQ(pattern, std::vector<uint8_t>(icon, icon + n));
    ASSERT_EQ(2u, flexor.Joints().size());
    ASSERT_NE(nullptr, dynamic_cast<MKJoint*>(flexor.Joints()[0]));
    EXPECT_STREQ("hip", flexor.Joints()[0]->GetName());
    EXPECT_FLOAT_EQ(0.5f, flexor.Joints()[0]->rotate.x);
    EXPECT_EQ(nullptr, flexor.Joints()[1]);

    MKFlexorTarget copy(flexor);
    EXPECT_EQ(3, copy.GetFlexorId());
    EXPECT_NE(flexor.Joints()[0], copy.Joints()[0]);
    EXPECT_TRUE(copy.IsSwatchRendered());

    // The update writes the picture as it is: no render.
    flexor.UpdateSwatch(MMatrix());
    EXPECT_EQ(pattern, ReadIcon("Pose 01"));
}

TEST_F(MKFlexorTargetTest, SavedFormRoundTrip)
{
    MKFlexorTarget flexor(&node, "CS 01", 9, 4);
    flexor.ResetDeltaStore(9);
    flexor.AppendDelta(8, KPoint3(0, 0, 2));
    KChunkStream s;
    s.BeginWrite();
    ASSERT_EQ(0, flexor.WriteTo(s));
    s.EndWrite();
    ASSERT_EQ(0, s.BeginRead());
    MKFlexorTarget copy(&node, 9, 0);
    ASSERT_EQ(0, copy.ReadFrom(s));
    EXPECT_STREQ("CS 01", copy.GetName());
    EXPECT_EQ(4, copy.GetFlexorId());
    KChunkStream again;
    again.BeginWrite();
    copy.WriteTo(again);
    again.EndWrite();
    EXPECT_EQ(Bytes(s), Bytes(again));

    // Without offsets the update writes nothing. (The icon folder is the user's, shared with
    // every other session that makes corrective sculpts: an older picture of that name goes first.)
    std::remove((IconDir() + "CS 02.png").c_str());
    MKFlexorTarget empty(&node, "CS 02", 9, 5);
    empty.UpdateSwatch(MMatrix());
    EXPECT_FALSE(Exists(IconDir() + "CS 02.png"));
}

// A reference with another level count is reported and not subtracted: the
// flexor holds the morph delta itself, in csSpace.
TEST_F(MKFlexorTargetTest, FromMorphDeltaWithAMismatchedReference)
{
    BindGrid(1);
    node.settings.csSpace = 2;
    DorvantaSDK::KSubdivMesh* delta = node.GetMorphDelta()->GetDeltaMesh();
    delta->SetGlobalVert(4, KPoint3(0, 0, 0.25f));
    MKSubdivMesh finer(*static_cast<MKMeshObject*>(node.GetMeshObject())->GetHostMesh());
    finer.Subdivide(false, false);
    MKGeomDelta reference(&node, finer);

    MKFlexorTarget flexor(&node, "CS 03", 9, 1);
    ASSERT_TRUE(flexor.SetFromMorphDelta(nullptr, &reference));
    EXPECT_TRUE(SawError("MKFlexorTarget: number of levels mismatch."));
    EXPECT_TRUE(flexor.IsSwatchRendered());
    EXPECT_EQ(2, flexor.GetSpace());
    ASSERT_EQ(1u, flexor.GetDeltas().size());
    EXPECT_FLOAT_EQ(0.25f, flexor.GetDelta(4).z);
    ASSERT_NE(nullptr, flexor.GetBaseVerts());
}

}  // namespace
