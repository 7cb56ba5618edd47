// The pose skin: a stored shape on the sculpted surface as a whole mesh, and
// a follower's part of a multi-mesh skin.

#include <memory>

#include <reze/MMatrix.h>

#include "core/foundation/KMesh.h"
#include "core/morph/KPoseTarget.h"
#include "core/subdiv/KSubdivMesh.h"
#include "reze/binding/MKMixTarget.h"
#include "reze/binding/MKMixTargetSet.h"
#include "reze/binding/tests/ContentNode.h"

using namespace binding_test;
using DorvantaSDK::KMesh;
using DorvantaSDK::KPoint3;

namespace {

class PoseSkinTest : public ContentTest {
protected:
    void SetUp() override
    {
        ContentTest::SetUp();
        node = MakeNode();
        node->settings.poseUseCache = false;
        // Targets 0..16, poses 17..22, no mix targets.
        T = node->GetTargetCount();
        P = static_cast<int>(node->GetPoses().size());
    }
    // The grid with vertex 4 (the centre) raised by 1.
    MObject Raised()
    {
        Polygons p = Grid(2);
        p.xyz[3 * 4 + 2] = 1.0f;
        return MakeMesh(p);
    }
    void ExpectPositions(const KMesh& skin, int raisedVertex, float dz)
    {
        const DorvantaSDK::KSubdivMesh& M = *node->GetSubdivMesh();
        ASSERT_EQ(skin.GetVertCount(), M.GetVertCount());
        for (int v = 0; v < skin.GetVertCount(); ++v) {
            KPoint3 want = *M.GetVert(v);
            if (v == raisedVertex) want.z += dz;
            EXPECT_NEAR(skin.GetVert(v)->x, want.x, 1e-5) << v;
            EXPECT_NEAR(skin.GetVert(v)->y, want.y, 1e-5) << v;
            EXPECT_NEAR(skin.GetVert(v)->z, want.z, 1e-5) << v;
        }
    }

    std::unique_ptr<ContentNode> node;
    int T = 0, P = 0;
};

TEST_F(PoseSkinTest, TypesOtherThanOneAndTwoGiveNothing)
{
    for (int type : {0, 3, -1}) EXPECT_EQ(node->MakePoseSkin(0, type), nullptr) << type;
    ContentNode bare;
    EXPECT_EQ(bare.MakePoseSkin(0, 2), nullptr);
}

TEST_F(PoseSkinTest, ItemPastTheShapesIsAZeroMeshOfTheLevel)
{
    for (int type : {1, 2}) {
        std::unique_ptr<KMesh> skin(node->MakePoseSkin(T + P, type));
        ASSERT_TRUE(skin);
        ASSERT_EQ(skin->GetVertCount(), node->GetSubdivMesh()->GetVertCount());
        ASSERT_EQ(skin->GetFaceCount(), node->GetSubdivMesh()->GetFaceCount());
        for (int v = 0; v < skin->GetVertCount(); ++v) EXPECT_EQ(skin->GetVert(v)->Length(), 0.0f);
    }
}

TEST_F(PoseSkinTest, TypeTwoAddsTheShapeToTheSurface)
{
    // A target and a neutral without deltas: the positions themselves.
    std::unique_ptr<KMesh> plain(node->MakePoseSkin(0, 2));
    ASSERT_TRUE(plain);
    ExpectPositions(*plain, -1, 0);
    // An object-space pose is added after the frames, as it is.
    ASSERT_TRUE(node->SetPoseFromMesh(Raised(), node->GetPoses()[1]));
    std::unique_ptr<KMesh> posed(node->MakePoseSkin(T + 1, 2));
    ASSERT_TRUE(posed);
    ExpectPositions(*posed, 4, 1.0f);
    // With the pose cache on, the (empty) cached pose is shown instead.
    node->settings.poseUseCache = true;
    std::unique_ptr<KMesh> cached(node->MakePoseSkin(T + 1, 2));
    ExpectPositions(*cached, -1, 0);
}

TEST_F(PoseSkinTest, TypeOneWithoutRestShapeWarnsAndUsesTheSurface)
{
    ASSERT_TRUE(node->SetPoseFromMesh(Raised(), node->GetPoses()[0]));
    std::unique_ptr<KMesh> skin(node->MakePoseSkin(T, 1));
    ASSERT_TRUE(skin);
    if (!node->GetPoses()[0]->GetBaseVerts()) {
        EXPECT_TRUE(SawWarning("Morvek: no pose skin"));
    }
    ExpectPositions(*skin, 4, 1.0f);
}

// A target and a neutral without deltas: the skin is the surface itself, every level of it.
TEST_F(PoseSkinTest, TypeOneWithNothingToAddIsTheSurface)
{
    std::unique_ptr<KMesh> skin(node->MakePoseSkin(0, 1));
    ASSERT_TRUE(skin);
    ExpectPositions(*skin, -1, 0);
    if (!node->GetTarget(0)->GetBaseVerts()) {
        EXPECT_TRUE(SawWarning("Morvek: no pose skin"));
    }
}

// An object-space mix target after the poses is added over the surface.
TEST_F(PoseSkinTest, MixTargetsFollowThePoses)
{
    auto* set = new MKMixTargetSet(node.get());
    delete *node->MixTargetsRef();
    *node->MixTargetsRef() = set;
    auto* mix = new MKMixTarget(node.get(), "mix", node->GetBaseVertCount());
    set->Add(mix);
    ASSERT_TRUE(node->SetMixTargetFromMesh(Raised(), mix));
    mix->SetSpace(DorvantaSDK::eSpaceObject);
    std::unique_ptr<KMesh> skin(node->MakePoseSkin(T + P, 2));
    ASSERT_TRUE(skin);
    ExpectPositions(*skin, 4, 1.0f);
    // One past the mix targets: the zero mesh.
    std::unique_ptr<KMesh> past(node->MakePoseSkin(T + P + 1, 2));
    EXPECT_EQ(past->GetVert(4)->Length(), 0.0f);
}

TEST_F(PoseSkinTest, FollowerSkinIsTakenIntoTheLeadersSpace)
{
    std::unique_ptr<KMesh> own(node->MakePoseSkin(0, 2));
    std::unique_ptr<KMesh> same(node->MakeFollowerPoseSkin(0, 2, MMatrix()));
    ASSERT_TRUE(same);
    ExpectPositions(*same, -1, 0);
    // The follower sits at (1, 2, 3) in the world, the leader at the origin.
    MMatrix toWorld;
    toWorld[3][0] = 1;
    toWorld[3][1] = 2;
    toWorld[3][2] = 3;
    node->setObjToWorldMatrix(toWorld);
    std::unique_ptr<KMesh> moved(node->MakeFollowerPoseSkin(0, 2, MMatrix()));
    ASSERT_TRUE(moved);
    for (int v = 0; v < moved->GetVertCount(); ++v) {
        EXPECT_NEAR(moved->GetVert(v)->x, own->GetVert(v)->x + 1, 1e-5);
        EXPECT_NEAR(moved->GetVert(v)->z, own->GetVert(v)->z + 3, 1e-5);
    }
    // The empty skin is not moved.
    std::unique_ptr<KMesh> empty(node->MakeFollowerPoseSkin(T + P, 2, MMatrix()));
    for (int v = 0; v < empty->GetVertCount(); ++v) EXPECT_EQ(empty->GetVert(v)->Length(), 0.0f);
}

}  // namespace
