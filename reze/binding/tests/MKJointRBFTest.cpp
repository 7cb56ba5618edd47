// One skin joint as a radial-basis joint: its channels from the joint node and
// its per-vertex map from the skin cluster's weights of that joint.
#include "reze/binding/MKJointRBF.h"

#include <gtest/gtest.h>

#include <vector>

#include <reze/MFnDependencyNode.h>

#include "core/foundation/KScalarSmoother.h"
#include "reze/binding/tests/SkinRig.h"

using namespace DorvantaSDK;
using namespace skinrig;

namespace {

// Three joints at x = -2, 0, 2 over a strip of 4 x 1 quads (10 vertices);
// vertex v gets weights 0.1 v for the elbow and 1 - 0.1 v for the shoulder.
class JointRBFTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig.MakeStrip(4);
        rig.BindArm();
        for (int v = 0; v < rig.vertCount; ++v) {
            rig.SetWeight(v, 0, 1.0 - 0.1 * v);
            rig.SetWeight(v, 1, 0.1 * v);
        }
    }
    SkinRig rig;
};

TEST_F(JointRBFTest, ReadsTheJointsChannelsAndItsSkinWeights)
{
    ASSERT_EQ(rig.vertCount, 10);
    ASSERT_TRUE(rig.s.mel("setAttr elbow.rotateZ 45; setAttr elbow.scaleY 2"));
    MKJointRBF j(nullptr, Node("elbow"), rig.Skin(), 3);
    ASSERT_STREQ(j.name, "elbow");
    EXPECT_FLOAT_EQ(j.translate.x, 2.0f);
    EXPECT_NEAR(j.rotate.z, 0.78539816f, 1e-6f);
    EXPECT_FLOAT_EQ(j.scale.y, 2.0f);
    ASSERT_EQ(j.baseWeights.size(), 10u);
    for (int v = 0; v < 10; ++v) EXPECT_FLOAT_EQ(j.baseWeights[v], (float)(0.1 * v)) << v;
    EXPECT_TRUE(rig.s.saw(Line::kInfo, "joint elbow"));
    EXPECT_TRUE(rig.s.lines(Line::kError).empty());

    // Update follows the joint and weighs nothing without poses.
    ASSERT_TRUE(rig.s.mel("setAttr elbow.rotateZ 90"));
    EXPECT_TRUE(j.Update(Node("elbow"), 1.0f, 1.0f));
    EXPECT_NEAR(j.rotate.z, 1.5707963f, 1e-6f);
    // A plain transform is accepted by Update; other nodes are not.
    ASSERT_TRUE(rig.s.mel("createNode transform -n ctrl; setAttr ctrl.rotateX 10"));
    EXPECT_TRUE(j.Update(Node("ctrl"), 1.0f, 1.0f));
    EXPECT_FALSE(j.Update(rig.Skin(), 1.0f, 1.0f));
    EXPECT_TRUE(rig.SawError("MKJointRBF: object does not have kJoint API."));
}

TEST_F(JointRBFTest, TheLastMatrixElementOfTheJointWins)
{
    // The elbow also feeds matrix[5], whose weights are 0.5 everywhere.
    ASSERT_TRUE(rig.s.mel("connectAttr elbow.worldMatrix[0] skinCluster1.matrix[5]"));
    for (int v = 0; v < rig.vertCount; ++v) rig.SetWeight(v, 5, 0.5);
    MKJointRBF j(nullptr);
    EXPECT_EQ(j.LoadWeights(rig.Skin(), "elbow"), 10);
    for (float w : j.baseWeights) EXPECT_FLOAT_EQ(w, 0.5f);
}

TEST_F(JointRBFTest, AnUnconnectedElementDoesNotShiftTheJointsOntoOtherWeights)
{
    // An existing, unconnected matrix element sorts before the others: the
    // elbow still reads its own element's weights, not the shoulder's.
    Plug("skinCluster1", "matrix").elementByLogicalIndex(0);
    ASSERT_TRUE(rig.s.mel("disconnectAttr shoulder.worldMatrix[0] skinCluster1.matrix[0]"));
    ASSERT_EQ(Plug("skinCluster1", "matrix").numElements(), 3u);
    MKJointRBF j(nullptr);
    EXPECT_EQ(j.LoadWeights(rig.Skin(), "elbow"), 10);
    EXPECT_FLOAT_EQ(j.baseWeights[3], 0.3f);
}

TEST_F(JointRBFTest, AWeightListWithGapsIsReadByLogicalIndexUpToItsElementCount)
{
    // Vertex 20 has a weight list element far past the others: the list has
    // 11 elements, read as logical 0 to 10, so element 20 is not read.
    rig.SetWeight(20, 1, 0.75);
    MKJointRBF j(nullptr);
    EXPECT_EQ(j.LoadWeights(rig.Skin(), "elbow"), 11);
    ASSERT_EQ(j.baseWeights.size(), 11u);
    EXPECT_FLOAT_EQ(j.baseWeights[9], 0.9f);
    EXPECT_NE(j.baseWeights[10], 0.75f);
}

TEST_F(JointRBFTest, FailuresLeaveTheMapAsItWas)
{
    MKJointRBF j(nullptr);
    j.baseWeights = {7.0f};
    EXPECT_EQ(j.LoadWeights(Node("elbow"), "elbow"), 0);
    EXPECT_TRUE(rig.SawError("MKJointRBF: object does not have SkinClusterFileter API."));
    EXPECT_EQ(j.LoadWeights(rig.Skin(), "nobody"), 0);
    EXPECT_TRUE(rig.SawError("MKJointRBF: can not fund such joint."));
    EXPECT_EQ(j.baseWeights, std::vector<float>{7.0f});
    // A node without the channel plugs: each missing plug is told, all three
    // are tried.
    EXPECT_FALSE(j.ReadJoint(rig.Skin()));
    for (const char* plug : {"translate", "rotate", "scale"})
        EXPECT_TRUE(rig.SawError(std::string("MKJointRBF: can not find '") + plug + "' plug."));

    // A transform in place of a joint: no channels, weights for an empty name.
    rig.s.clearJournal();
    ASSERT_TRUE(rig.s.mel("createNode transform -n ctrl"));
    MKJointRBF t(nullptr, Node("ctrl"), rig.Skin(), 3);
    EXPECT_EQ(t.name, nullptr);
    EXPECT_TRUE(rig.SawError("MKJointRBF: object does not have kJoint API."));
    EXPECT_TRUE(rig.SawError("MKJointRBF: can not fund such joint."));
    EXPECT_TRUE(t.baseWeights.empty());
}

TEST_F(JointRBFTest, SmoothedWeightsGoThroughTheSmoother)
{
    // Two triangles per quad of the 4 x 1 strip, in host vertex order
    // (row 0: 0..4, row 1: 5..9).
    std::vector<KMeshFace> faces;
    for (int x = 0; x < 4; ++x) {
        KMeshFace a = {}, b = {};
        a.v[0] = x, a.v[1] = x + 1, a.v[2] = x + 6;
        b.v[0] = x, b.v[1] = x + 6, b.v[2] = x + 5;
        faces.push_back(a);
        faces.push_back(b);
    }
    KScalarSmoother smoother((int)faces.size(), rig.vertCount, faces.data());
    MKJointRBF j(nullptr);
    EXPECT_EQ(j.LoadSmoothedWeights(rig.Skin(), "elbow", &smoother, 1), 10);
    // One smoothing pass pulls every weight toward its triangles' means; the
    // map takes the smoother's values.
    for (int v = 0; v < 10; ++v) EXPECT_FLOAT_EQ(j.baseWeights[v], smoother.GetValues()[v]) << v;
    EXPECT_NE(j.baseWeights[0], 0.0f);

    // A smoother over fewer vertices than the weight list is never written
    // past its end.
    KScalarSmoother small(2, 6, faces.data());
    MKJointRBF k(nullptr);
    EXPECT_EQ(k.LoadSmoothedWeights(rig.Skin(), "elbow", &small, 1), 10);
    EXPECT_EQ(k.baseWeights.size(), 10u);
}

TEST_F(JointRBFTest, DistanceMapFromTheJointsWorldPosition)
{
    DorvantaSDK::testing::PoseNode node;
    BindNode(node, Node("armShape"));
    const std::vector<KPoint3> p = rig.Points();
    // The elbow goes to (0, 0, 3) in the world; the object sits 1 along y.
    ASSERT_TRUE(rig.s.mel("setAttr shoulder.translateZ 3"));
    MKJointRBF j(&node);
    j.SetJointObject(Node("elbow"));
    MMatrix worldToObject;
    worldToObject[3][1] = -1.0;
    ASSERT_EQ(j.ComputeDistanceMap(worldToObject), 10);
    for (int v = 0; v < 10; ++v)
        EXPECT_FLOAT_EQ(j.baseWeights[v], (p[v] - KPoint3(0.0f, -1.0f, 3.0f)).Length()) << v;
    EXPECT_EQ(MKJointRBF(nullptr).ComputeDistanceMap(worldToObject), 0);
}

} // namespace
