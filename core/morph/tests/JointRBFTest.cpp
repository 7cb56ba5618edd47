#include "core/morph/KJointRBF.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/foundation/KChunkStream.h"
#include "core/morph/tests/PoseDoubles.h"
#include "core/morph/tests/StreamBytes.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;

namespace {

const float kQuarter = 1.5707963f;

// A joint object named "j" at rotation `current`, with one pose sample per
// rotation in `samples` (each pose holds one joint "j").
struct Sampled {
    std::vector<std::unique_ptr<TestPose>> poses;
    KJointRBF joint{nullptr};

    Sampled(const KPoint3& current, const std::vector<KPoint3>& samples)
    {
        joint.SetName("j");
        joint.rotate = current;
        for (const KPoint3& r : samples) {
            poses.emplace_back(new TestPose(nullptr, 3));
            AddJoint(*poses.back(), "j", r);
            EXPECT_TRUE(joint.AddPose(poses.back().get()));
        }
    }
};

} // namespace

TEST(JointRBF, KernelOfOrientations)
{
    EXPECT_FLOAT_EQ(KJointRBF::Kernel(KPoint3(0.3f, 0.2f, 0.1f), KPoint3(0.3f, 0.2f, 0.1f), 1.0f), 1.0f);
    // Turned a quarter about z: the x axes are at right angles.
    EXPECT_NEAR(KJointRBF::Kernel(KPoint3(0.0f, 0.0f, kQuarter), KPoint3(), 1.0f), 0.0f, 1e-6f);
    // Turned half-way about x: the z axes point apart, clamped to 0.
    EXPECT_EQ(KJointRBF::Kernel(KPoint3(3.1415927f, 0.0f, 0.0f), KPoint3(), 1.0f), 0.0f);
    // 60 degrees about y: dx = dz = cos 60 = 0.5; product 0.25, squared 0.0625.
    const KPoint3 y60(0.0f, 1.0471976f, 0.0f);
    EXPECT_NEAR(KJointRBF::Kernel(y60, KPoint3(), 1.0f), 0.25f, 1e-6f);
    EXPECT_NEAR(KJointRBF::Kernel(y60, KPoint3(), 2.0f), 0.0625f, 1e-6f);
    // A chain turns by each element in order: two 30-degree turns about y
    // equal one 60-degree turn.
    const KPoint3 y30(0.0f, 0.5235988f, 0.0f);
    EXPECT_NEAR(KJointRBF::ChainKernel({y30, y30}, {KPoint3()}, 1.0f), 0.25f, 1e-5f);
}

TEST(JointRBF, WeightsNormaliseAndActiveFlag)
{
    const KPoint3 y60(0.0f, 1.0471976f, 0.0f);
    // Kernel values 1 and 1: not active, weights 1 and 0.
    Sampled same(KPoint3(), {KPoint3(), KPoint3()});
    ASSERT_TRUE(same.joint.ComputeWeights(1.0f, 1.0f));
    EXPECT_FALSE(same.joint.IsActive());
    EXPECT_EQ(same.joint.GetWeight(0), 1.0f);
    EXPECT_EQ(same.joint.GetWeight(1), 0.0f);

    // Kernel values 0.5 and 0.25 normalise to 2/3 and 1/3.
    const KPoint3 half(0.0f, std::acos(std::sqrt(0.5f)), 0.0f);  // dx = dz = sqrt(0.5)
    Sampled mixed(KPoint3(), {half, y60});
    ASSERT_TRUE(mixed.joint.ComputeWeights(1.0f, 1.0f));
    EXPECT_TRUE(mixed.joint.IsActive());
    EXPECT_NEAR(mixed.joint.GetWeight(0), 2.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(mixed.joint.GetWeight(1), 1.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(mixed.joint.maxRotLength, 1.0471976f, 1e-6f);
    EXPECT_NEAR(mixed.joint.rotLengthRange, 1.0471976f - half.y, 1e-6f);

    // Every kernel 0: active, weights stay 0.
    Sampled far(KPoint3(), {KPoint3(0.0f, 0.0f, 1.7f)});
    ASSERT_TRUE(far.joint.ComputeWeights(1.0f, 1.0f));
    EXPECT_TRUE(far.joint.IsActive());
    EXPECT_NEAR(far.joint.GetWeight(0), 0.0f, 1e-6f);

    KJointRBF none(nullptr);
    EXPECT_FALSE(none.ComputeWeights(1.0f, 1.0f));
}

TEST(JointRBF, ChainKernelInObjectSpaceFollowsParents)
{
    // Current: child "c" at rest under parent "p" turned 60 degrees about y.
    // The pose has both joints at rest: the chain sees the parent's turn.
    PoseNode node;
    node.settings.psdSpace = eSpaceObject;
    TestPose* pose = new TestPose(&node, 3);
    AddJoint(*pose, "c", KPoint3());
    AddJoint(*pose, "p", KPoint3());
    node.GetPoses().push_back(pose);

    KJointRBFdelta* delta = new KJointRBFdelta(&node);
    *node.RbfDeltaRef() = delta;
    KJointRBF* parent = new KJointRBF(&node);
    parent->SetName("p");
    parent->rotate = KPoint3(0.0f, 1.0471976f, 0.0f);
    KJointRBF* child = new KJointRBF(&node);
    child->SetName("c");
    child->parent = parent;
    delta->AddJoint(child);
    delta->AddJoint(parent);

    ASSERT_TRUE(child->AddPose(pose));
    ASSERT_TRUE(child->ComputeWeights(1.0f, 1.0f));
    EXPECT_TRUE(child->IsActive());
    // A single sample keeps its kernel value (divided by itself it would weigh
    // 1 at every angle).
    EXPECT_NEAR(child->GetWeight(0), 0.25f, 1e-5f);
    EXPECT_NEAR(KJointRBF::ChainKernel({KPoint3(), KPoint3()}, {KPoint3(), parent->rotate}, 1.0f), 0.25f, 1e-5f);

    // In tangent space the joint alone counts: rest against rest gives 1, and
    // the joint still takes part, so that the sample plays in full at its own angle.
    node.settings.psdSpace = eSpaceTangent;
    ASSERT_TRUE(child->ComputeWeights(1.0f, 1.0f));
    EXPECT_TRUE(child->IsActive());
    EXPECT_NEAR(child->GetWeight(0), 1.0f, 1e-6f);
}

TEST(JointRBF, SamplesAddUpdateAndRemove)
{
    TestPose a(nullptr, 3), b(nullptr, 3), other(nullptr, 3);
    AddJoint(a, "x", KPoint3());
    AddJoint(a, "j", KPoint3(0.1f, 0.0f, 0.0f));
    AddJoint(b, "j", KPoint3());
    AddJoint(other, "k", KPoint3());

    KJointRBF unnamed(nullptr);
    EXPECT_FALSE(unnamed.AddPose(&a));

    KJointRBF j(nullptr);
    j.SetName("j");
    EXPECT_FALSE(j.AddPose(&other));
    EXPECT_EQ(j.GetSampleCount(), 0);
    ASSERT_TRUE(j.AddPose(&a));
    ASSERT_TRUE(j.AddPose(&b));
    EXPECT_EQ(j.GetSampleJoint(0), a.Joints()[1]);

    // The pose's joints change; the sample is found by its pose.
    KJoint* replaced = AddJoint(b, "j", KPoint3());
    std::swap(b.Joints()[0], b.Joints()[1]);
    EXPECT_TRUE(j.UpdatePoseJoint(&b, -1));
    EXPECT_EQ(j.GetSampleJoint(1), replaced);
    EXPECT_FALSE(j.UpdatePoseJoint(&b, 0));  // sample 0 belongs to a

    EXPECT_FALSE(j.RemovePose(&other));
    EXPECT_FALSE(j.RemovePose(nullptr));
    EXPECT_TRUE(j.RemovePose(&a));
    EXPECT_EQ(j.GetSampleCount(), 1);
    EXPECT_EQ(j.GetSamplePose(0), &b);
    EXPECT_EQ(j.weights.size(), 1u);
}

TEST(JointRBF, ChunkHoldsJointAndNonEmptyMaps)
{
    KJointRBF j(nullptr);
    j.SetName("hip");
    KChunkStream js;
    js.BeginWrite();
    j.KJoint::Write(js);
    const std::vector<uint8_t> jointBytes = Written(js);

    KChunkStream s;
    s.BeginWrite();
    ASSERT_EQ(j.Write(s), 0);
    Bytes onlyJoint;
    onlyJoint.Begin(2064).Begin(2065).Raw(jointBytes.data(), jointBytes.size()).End().End();
    EXPECT_EQ(Written(s), onlyJoint.b);

    j.baseWeights = {0.25f, 0.5f};
    j.levelWeights = {0.75f};
    KChunkStream s2;
    s2.BeginWrite();
    ASSERT_EQ(j.Write(s2), 0);
    Bytes full;
    full.Begin(2064).Begin(2065).Raw(jointBytes.data(), jointBytes.size()).End();
    full.Begin(2066).Data(j.baseWeights.data(), 8).End().Begin(2067).Data(j.levelWeights.data(), 4).End().End();
    EXPECT_EQ(Written(s2), full.b);

    s2.EndWrite();
    s2.BeginRead();
    KJointRBF back(nullptr);
    ASSERT_EQ(back.Read(s2), 0);
    EXPECT_STREQ(back.GetName(), "hip");
    EXPECT_EQ(back.baseWeights, j.baseWeights);
    EXPECT_EQ(back.levelWeights, j.levelWeights);
    EXPECT_EQ(back.GetVertexWeight(1), 0.5f);
    EXPECT_EQ(back.GetVertexWeight(2), 0.75f);
    EXPECT_EQ(back.GetVertexWeight(3), 0.0f);  // past both maps
}

TEST(JointRBF, LevelWeightsFollowTheLevels)
{
    // A grid subdivided twice: every finer vertex gets the base weights
    // blended by its position in its base face.
    KSubdivMesh mesh(GridMesh(2));
    ASSERT_TRUE(mesh.Subdivide(false, true));
    ASSERT_TRUE(mesh.Subdivide(false, true));
    const int b = mesh.GetLevelVertCount(0);
    const int n = mesh.GetLevelVertCount(2);
    KJointRBF j(nullptr);
    j.SetName("j");
    EXPECT_FALSE(j.RefreshLevelWeights(&mesh, nullptr));

    // Base weights of one value carry over unchanged to every finer vertex
    // (each finer vertex is a blend of its base face's corners).
    KJointRBFdelta delta(nullptr);
    KJointRBF* owned = new KJointRBF(nullptr);
    owned->SetName("j");
    owned->baseWeights.assign(static_cast<size_t>(b), 0.5f);
    owned->levelWeights.assign(3, 9.0f);
    delta.AddJoint(owned);
    ASSERT_TRUE(delta.RefreshPartData(&mesh));
    ASSERT_EQ(static_cast<int>(owned->levelWeights.size()), n - b);
    for (int v = b; v < n; ++v) EXPECT_NEAR(owned->GetVertexWeight(v), 0.5f, 1e-6f) << v;

    // A weight on one base vertex stays within [0, 1] above it and reaches
    // some finer vertices.
    owned->baseWeights.assign(static_cast<size_t>(b), 0.0f);
    owned->baseWeights[4] = 1.0f;
    ASSERT_TRUE(delta.RefreshPartData(&mesh));
    float most = 0.0f;
    for (float w : owned->levelWeights) {
        EXPECT_GE(w, 0.0f);
        EXPECT_LE(w, 1.0f);
        most = std::max(most, w);
    }
    EXPECT_GT(most, 0.4f);

    KJointRBF empty(nullptr);
    KPoint3 bary;
    EXPECT_FALSE(empty.RefreshLevelWeights(&mesh, &bary));
    EXPECT_TRUE(empty.levelWeights.empty());
}
