// End to end on a skinned arm: a corrective pose sculpted at a bent elbow
// fades in and out as an animation curve bends and straightens the elbow,
// with the weight the joint's radial basis gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <reze/MFnMesh.h>
#include <reze/MPoint.h>

#include "reze/binding/MKJointRBF.h"
#include "reze/binding/MKJointRBFdelta.h"
#include "reze/binding/tests/SkinRig.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;
using namespace skinrig;

namespace {

float Clamp01(double v) { return (float)std::min(1.0, std::max(0.0, v)); }

TEST(ArmPoseTest, TheBentElbowPoseFollowsTheElbowsRadialBasis)
{
    // Shoulder, elbow and wrist along x over a 60 x 4 strip (305 vertices);
    // the shoulder holds x < 0.5 fading out to 0.5, the wrist x > 1.5, the
    // elbow the rest.
    SkinRig rig;
    rig.MakeStrip(60, 4);
    ASSERT_EQ(rig.vertCount, 305);
    rig.BindArm();
    const std::vector<KPoint3> rest = rig.Points();
    for (int v = 0; v < rig.vertCount; ++v) {
        const double x = rest[v].x;
        const float s = Clamp01(0.5 - x), w = Clamp01(x - 1.5);
        rig.SetWeight(v, 0, s);
        rig.SetWeight(v, 1, 1.0f - s - w);
        rig.SetWeight(v, 2, w);
    }

    PoseNode node;
    node.settings.psdSpace = eSpaceTangent;
    node.settings.rbfExponent = 2.0f;
    node.settings.rbfScale = 1.0f;
    BindNode(node, Node("armShape"));

    // The straight arm is the rest pose; the corrective bulge near the elbow
    // is sculpted with the elbow bent a quarter turn and the joints captured
    // from the scene there.
    std::vector<KPoint3> bulge(rig.vertCount);
    for (int v = 0; v < rig.vertCount; ++v)
        if (std::fabs(rest[v].x) < 0.5f) bulge[v] = KPoint3(0.0f, 0.2f * (0.5f - std::fabs(rest[v].x)), 0.0f);
    AddPose(node, {{"shoulder", 0.0f}, {"elbow", 0.0f}, {"wrist", 0.0f}}, std::vector<KPoint3>(rig.vertCount));
    ASSERT_TRUE(rig.s.mel("setAttr elbow.rotateZ 90"));
    std::vector<std::pair<std::string, float>> captured;
    for (const char* j : {"shoulder", "elbow", "wrist"}) {
        MKJointRBF probe(&node);
        ASSERT_TRUE(probe.ReadJoint(Node(j)));
        captured.emplace_back(j, probe.rotate.z);
    }
    EXPECT_NEAR(captured[1].second, M_PI / 2, 1e-6);
    AddPose(node, captured, bulge);

    // The elbow goes 0 -> 90 degrees (pi/2 within) -> 0 over frames 1, 13
    // and 25.
    ASSERT_TRUE(rig.s.mel("setKeyframe -t 1 -v 0 -at rotateZ elbow; setKeyframe -t 13 -v 90 -at rotateZ elbow;"
                          "setKeyframe -t 25 -v 0 -at rotateZ elbow"));

    MKJointRBFdelta* delta = new MKJointRBFdelta(rig.Skin(), &node);
    *node.RbfDeltaRef() = delta;
    ASSERT_EQ(delta->GetJointCount(), 3);

    std::vector<double> weights;
    for (int frame = 1; frame <= 25; ++frame) {
        ASSERT_TRUE(rig.s.mel("currentTime " + std::to_string(frame)));
        ASSERT_TRUE(delta->ComputeDelta(rig.Skin(), -1)) << frame;
        const double theta = Plug("elbow", "rotateZ").asDouble();
        // Exponent 2: the bent sample weighs cos^2(theta - pi/2) = sin^2, the
        // rest sample cos^2; they already sum to 1. The shoulder and the
        // wrist never move, so they take no part; the skin weights sum to 1.
        const double expected = std::pow(std::sin(theta), 2.0);
        weights.push_back(expected);
        for (int v = 0; v < rig.vertCount; ++v) {
            const KPoint3 got = delta->GetDeltaMesh()->GetGlobalVert(v);
            ASSERT_NEAR(got.y, expected * bulge[v].y, 1e-5) << "frame " << frame << " vertex " << v;
            ASSERT_EQ(got.x, 0.0f);
        }
        // The host's skinning turns the forearm about the elbow meanwhile.
        MPoint tip;
        MFnMesh(Node("armShape")).getPoint(60, tip);
        EXPECT_NEAR(tip.x, 2.0 * std::cos(theta), 1e-6) << frame;
        EXPECT_NEAR(tip.y, 2.0 * std::sin(theta), 1e-6) << frame;
    }
    EXPECT_NEAR(weights.front(), 0.0, 1e-9);
    EXPECT_NEAR(weights[12], 1.0, 1e-9);
    EXPECT_NEAR(weights.back(), 0.0, 1e-9);
    EXPECT_TRUE(std::is_sorted(weights.begin(), weights.begin() + 13));
    EXPECT_GT(weights[6], 0.2);
    EXPECT_LT(weights[6], 0.8);
    // One information line per joint and evaluation.
    EXPECT_EQ(rig.Count(Line::kInfo, "joint elbow"), 25 + 1);
}

} // namespace
