/*
 * Checks that offsets stored in object space and in tangent space describe the same shape, for
 * single poses, mix targets and the corrective sum. The fixture builds a curved mesh with UVs and
 * tangent bases, binds it to a PoseNode and fills targets with known offsets. Each test then
 * converts or evaluates them and compares the results vertex by vertex. Round trips are compared
 * within a tolerance because every turn through the frames rounds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/morph/tests/PoseDoubles.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KUVSubdivChannel.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;

namespace {

// An engine over a curved 3 x 3 grid with one UV set, tangent bases on the
// sculpt object and a sculpt delta; poses and mix targets take the rest
// shape as theirs.
class PoseSpaceParallel : public ::testing::Test {
protected:
    // The order matters: the surface is bent before the rest vertices are stored, and the UV
    // channel is complete before the bases are built from it. The sculpt delta comes after the
    // object is bound and starts at zero.
    void SetUp() override
    {
        KSubdivMesh* mesh = new KSubdivMesh(GridMesh(3));
        const int n = mesh->GetLevelVertCount(0);
        for (int i = 0; i < n; ++i) {
            KPoint3 p = mesh->GetGlobalVert(i);
            // Bending the grid tilts the frames from vertex to vertex; the tests rely on a
            // conversion visibly changing the offsets.
            p.z = 0.4f * std::sin(1.3f * p.x) * std::cos(0.9f * p.y);
            mesh->SetGlobalVert(i, p);
        }
        uv = new KUVSubdivChannel();
        uv->Allocate(mesh->GetLevelFaceCount(0), n);
        for (int i = 0; i < n; ++i) {
            const KPoint3& p = mesh->GetGlobalVert(i);
            uv->SetUV(i, KPoint2(0.3f * p.x + 0.05f * p.y, 0.25f * p.y - 0.02f * p.x));
        }
        for (int f = 0; f < mesh->GetLevelFaceCount(0); ++f) {
            const KMeshFace* face = mesh->GetLevelFace(f, 0);
            // UV i belongs to vertex i, so each face uses its vertex indices again and the layout
            // has no seams.
            const int32_t t[3] = {face->v[0], face->v[1], face->v[2]};
            uv->SetFaceUVIndices(f, t);
        }
        uv->MakeLevels();
        TestMeshObject* object = new TestMeshObject(&node);
        object->SetMesh(mesh);
        object->StoreRestVerts();
        object->AddUVChannel(uv);
        object->BasesRef() = new KMeshBasesUV2(mesh, uv, 0);
        ASSERT_EQ(node.SetMeshObject(object), KNode::eBound);
        ASSERT_TRUE(node.CreateMorphDelta());
        node.GetDeltaMesh()->ZeroGlobalVerts();
        rest = object->GetRestVerts(count);
    }

    // The fixture made the bases itself, so it deletes them here and clears the object's pointer
    // before the node is destroyed.
    void TearDown() override
    {
        delete node.GetMeshObject()->GetBases();
        node.GetMeshObject()->BasesRef() = nullptr;
    }

    KMeshBasesUV2* Bases() { return node.GetMeshObject()->GetBases(); }

    template <class T>
    void Fill(T& target)
    {
        // Copying the delta mesh gives values the same layout; only its positions are replaced.
        // Vertex 5, for example, gets (0.2, 0.05, 0.2), and the constant z leaves no vertex
        // without an offset.
        KSubdivMesh values(*node.GetDeltaMesh());
        values.ZeroGlobalVerts();
        for (int i = 0; i < count; ++i) values.SetGlobalVert(i, KPoint3(0.1f * (i % 3), 0.05f * (i % 4), 0.2f));
        ASSERT_TRUE(target.SetFromSubdivMesh(&values));
        // A pose with offsets but no rest positions refuses to change space, so the base vertices
        // are part of the filling.
        ASSERT_TRUE(target.SetBaseVerts(rest, count));
    }

    // Expands the sparse deltas to one entry per vertex. A negative map entry means nothing is
    // stored for that vertex, which then keeps the default point.
    std::vector<KPoint3> Values(const KMorphTarget& t) const
    {
        std::vector<KPoint3> out(static_cast<size_t>(count));
        for (int i = 0; i < count && i < static_cast<int>(t.GetDeltaMap().size()); ++i)
            if (t.GetDeltaMap()[i] >= 0) out[i] = t.GetDelta(i);
        return out;
    }

    static void ExpectNear(const std::vector<KPoint3>& a, const std::vector<KPoint3>& b, float tol)
    {
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) EXPECT_LT((a[i] - b[i]).Length(), tol) << "vertex " << i;
    }

    // Both vectors must be equally long, since b is indexed by the size of a.
    static float Largest(const std::vector<KPoint3>& a, const std::vector<KPoint3>& b)
    {
        float most = 0.0f;
        for (size_t i = 0; i < a.size(); ++i) most = std::max(most, (a[i] - b[i]).Length());
        return most;
    }

    PoseNode node;
    KUVSubdivChannel* uv = nullptr;
    const KPoint3* rest = nullptr;
    int count = 0;
};

} // namespace

TEST_F(PoseSpaceParallel, PoseOffsetsTravelToTangentSpaceAndBack)
{
    // Runs with the object smoothing count at 0 and at 2, as the round trip has to hold for both.
    for (int smoothing : {0, 2}) {
        node.settings.objSmIt = smoothing;
        TestPose pose(&node, "p", count);
        Fill(pose);
        const std::vector<KPoint3> before = Values(pose);
        ASSERT_EQ(pose.ConvertSpace(eSpaceTangent, Bases()), 1);
        EXPECT_EQ(pose.GetSpace(), eSpaceTangent);
        EXPECT_GT(Largest(Values(pose), before), 0.01f);  // the frames are not the identity
        ASSERT_EQ(pose.ConvertSpace(eSpaceObject, Bases()), 1);
        ExpectNear(Values(pose), before, 1e-4f);
    }
    // The bases' own direction is left as it was.
    EXPECT_EQ(Bases()->GetInverseMode(), 0);
}

TEST_F(PoseSpaceParallel, MixOffsetsTravelAndObjectSpaceTargetsEvaluateInTangentSpace)
{
    TestMix mix(&node, "m", count);
    Fill(mix);
    const std::vector<KPoint3> before = Values(mix);

    // Evaluating an object-space target gives its tangent-space offsets.
    node.tracks = {{0, 1.0f}};
    TestMixSet set(&node);
    // The set gets a copy made while the offsets are still in object space, so converting mix
    // further down does not touch the member being evaluated.
    TestMix* member = new TestMix(mix);
    set.Add(member);
    KSubdivMesh sum(*node.GetDeltaMesh());
    // The evaluation adds to what is there, so the sum has to start at zero. Track 0 at 1.0 lets
    // the member's full offsets through.
    sum.ZeroGlobalVerts();
    set.EvalDelta(&sum, 1, -1);

    mix.ConvertSpace(eSpaceTangent);
    EXPECT_EQ(mix.GetSpace(), eSpaceTangent);
    const std::vector<KPoint3> tangent = Values(mix);
    EXPECT_GT(Largest(tangent, before), 0.01f);
    for (int i = 0; i < count; ++i) EXPECT_LT((sum.GetGlobalVert(i) - tangent[i]).Length(), 1e-5f) << i;

    mix.ConvertSpace(eSpaceObject);
    EXPECT_EQ(mix.GetSpace(), eSpaceObject);
    ExpectNear(Values(mix), before, 1e-4f);
}

TEST_F(PoseSpaceParallel, CorrectiveSumOfObjectSpacePosesIsHandedOnInTangentSpace)
{
    node.settings.rbfScale = 1.0f;
    TestPose* pose = new TestPose(&node, "p", count);
    Fill(*pose);
    AddJoint(*pose, "a", KPoint3());
    // The same pose goes into both lists; PoseNode deletes it through the first one only.
    node.GetPoses().push_back(pose);
    node.GetPosesC().push_back(pose);
    KJointRBFdelta* delta = new KJointRBFdelta(&node);
    *node.RbfDeltaRef() = delta;
    KJointRBF* joint = new KJointRBF(&node);
    joint->SetName("a");
    ASSERT_TRUE(joint->AddPose(pose));
    // One weight for the one pose added, and below it a base weight of 1 for every vertex, so no
    // vertex is masked out.
    joint->weights = {0.5f};
    joint->active = true;
    joint->baseWeights.assign(static_cast<size_t>(count), 1.0f);
    delta->AddJoint(joint);

    node.settings.psdSpace = eSpaceObject;
    ASSERT_TRUE(delta->ComputeDeltaXfn(-1));
    std::vector<KPoint3> object;
    // The values are copied out because the second computation writes to the same delta mesh.
    for (int i = 0; i < count; ++i) object.push_back(delta->GetDeltaMesh()->GetGlobalVert(i));

    // The same pose stored in tangent space and summed there.
    ASSERT_EQ(pose->ConvertSpace(eSpaceTangent, Bases()), 1);
    // The setting has to name the space the pose is now stored in. Both runs must then give the
    // same sum, which shows that the object-space run converted its result.
    node.settings.psdSpace = eSpaceTangent;
    ASSERT_TRUE(delta->ComputeDeltaXfn(-1));
    std::vector<KPoint3> tangent;
    for (int i = 0; i < count; ++i) tangent.push_back(delta->GetDeltaMesh()->GetGlobalVert(i));
    ExpectNear(object, tangent, 1e-4f);
}
