// The pose delta over the skin's joints: the joint list kept in step with the
// skin cluster, the hierarchy links, the per-joint scales, the stream form and
// the UI scripts' answers.
#include "reze/binding/MKJointRBFdelta.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <reze/MFnDagNode.h>

#include "core/foundation/KChunkStream.h"
#include "core/foundation/KScalarSmoother.h"
#include "core/morph/tests/StreamBytes.h"
#include "reze/binding/MKJointRBF.h"
#include "reze/binding/tests/SkinRig.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;
using namespace skinrig;

namespace {

const float kQuarter = 1.57079633f;

// Shoulder, elbow and wrist over a 4 x 1 strip; the node has two poses: the
// arm straight and the elbow bent a quarter turn with the shoulder at an
// eighth turn, the bent pose moving vertex 2 up.
class RBFdeltaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig.MakeStrip(4);
        rig.BindArm();
        for (int v = 0; v < rig.vertCount; ++v) {
            rig.SetWeight(v, 0, v < 5 ? 1.0 : 0.0);
            rig.SetWeight(v, 1, v < 5 ? 0.0 : 1.0);
        }
        node.settings.psdSpace = eSpaceTangent;
        node.settings.rbfExponent = 2.0f;
        node.settings.rbfScale = 1.0f;
        BindNode(node, Node("armShape"));
        std::vector<KPoint3> up(rig.vertCount);
        up[2] = KPoint3(0.0f, 1.0f, 0.0f);
        AddPose(node, {{"shoulder", 0.0f}, {"elbow", 0.0f}, {"wrist", 0.0f}}, std::vector<KPoint3>(rig.vertCount));
        AddPose(node, {{"shoulder", kQuarter / 2}, {"elbow", kQuarter}, {"wrist", 0.0f}}, up);
    }
    MKJointRBFdelta* Own(MKJointRBFdelta* d)
    {
        *node.RbfDeltaRef() = d;
        return d;
    }
    SkinRig rig;
    PoseNode node;
};

TEST_F(RBFdeltaTest, OneJointPerSkinJointWithWeightsLinksAndPoses)
{
    MKJointRBFdelta* d = Own(new MKJointRBFdelta(rig.Skin(), &node));
    ASSERT_EQ(d->GetJointCount(), 3);
    const char* names[] = {"shoulder", "elbow", "wrist"};
    for (int i = 0; i < 3; ++i) {
        KJointRBF* j = d->GetJoint(i);
        EXPECT_STREQ(j->name, names[i]);
        EXPECT_EQ(j->baseWeights.size(), 10u);
        EXPECT_EQ(j->GetSampleCount(), 2);
        EXPECT_TRUE(static_cast<MKJointRBF*>(j)->jointNode == Node(names[i]));
    }
    EXPECT_FLOAT_EQ(d->GetJoint(1)->baseWeights[7], 1.0f);
    EXPECT_EQ(d->GetJoint(0)->parent, nullptr);
    EXPECT_EQ(d->GetJoint(1)->parent, d->GetJoint(0));
    EXPECT_EQ(d->GetJoint(2)->parent, d->GetJoint(1));
    EXPECT_EQ(d->GetJoint(0)->children, std::vector<KJointRBF*>{d->GetJoint(1)});

    // Links are only added: a second run lists every child twice. Collecting
    // the poses drops the links and gives the samples again.
    EXPECT_TRUE(d->Relink(rig.Skin()));
    EXPECT_EQ(d->GetJoint(0)->children.size(), 2u);
    d->CollectPoses();
    EXPECT_TRUE(d->GetJoint(0)->children.empty());
    EXPECT_EQ(d->GetJoint(1)->parent, nullptr);
    EXPECT_EQ(d->GetJoint(1)->GetSampleCount(), 2);
    EXPECT_FALSE(d->Relink(Node("elbow")));
}

TEST_F(RBFdeltaTest, AJointWithTwoParentsLinksOnlyTheFirst)
{
    MKJointRBFdelta* d = Own(new MKJointRBFdelta(rig.Skin(), &node));
    ASSERT_TRUE(rig.s.mel("createNode joint -n spare"));
    MObject elbow = Node("elbow");
    ASSERT_TRUE(MFnDagNode(Node("spare")).addChild(elbow, MFnDagNode::kNextPos, true));
    d->CollectPoses();
    rig.s.clearJournal();
    ASSERT_TRUE(d->Relink(rig.Skin()));
    EXPECT_EQ(rig.Count(Line::kWarning, "MKJointRBFdelta: we consider only single parent of elbow - skpping extra ones."),
              1);
    EXPECT_EQ(d->GetJoint(1)->parent, d->GetJoint(0));
}

TEST_F(RBFdeltaTest, ComputeFollowsTheElbowAndRebuildsOnAJointCountChange)
{
    MKJointRBFdelta* d = Own(new MKJointRBFdelta(rig.Skin(), &node));
    // Elbow at 0.3 rad, shoulder at 0: the elbow's bent sample weighs
    // sin^2(0.3) (exponent 2); the shoulder's samples are 1 and cos^2(pi/4).
    ASSERT_TRUE(rig.s.mel("currentUnit -a radian; setAttr elbow.rotateZ 0.3"));
    rig.s.clearJournal();
    ASSERT_TRUE(d->ComputeDelta(rig.Skin(), -1));
    const double sb = std::pow(std::sin(0.3), 2.0);
    EXPECT_NEAR(d->GetJoint(1)->GetWeight(1), sb, 1e-5);
    const double c = std::pow(std::cos(M_PI / 4), 2.0);
    const double shoulderBent = c / (1.0 + c);
    const double w = shoulderBent * sb / ((1.0 - shoulderBent) * (1.0 - sb) + shoulderBent * sb);
    EXPECT_NEAR(d->GetDeltaMesh()->GetGlobalVert(2).y, w, 1e-5);
    EXPECT_EQ(rig.Count(Line::kInfo, "joint "), 3);

    // A fourth joint joins the skin: every joint is made again with its map
    // and its poses.
    ASSERT_TRUE(rig.s.mel("createNode joint -n hand -p wrist"));
    rig.Bind("hand", 3);
    rig.SetWeight(9, 3, 0.25);
    KJointRBF* before = d->GetJoint(0);
    ASSERT_TRUE(d->ComputeDelta(rig.Skin(), -1));
    ASSERT_EQ(d->GetJointCount(), 4);
    EXPECT_NE(d->GetJoint(0), before);
    EXPECT_STREQ(d->GetJoint(3)->name, "hand");
    EXPECT_FLOAT_EQ(d->GetJoint(3)->baseWeights[9], 0.25f);
    EXPECT_EQ(d->GetJoint(3)->parent, d->GetJoint(2));
    EXPECT_EQ(d->GetJoint(1)->GetSampleCount(), 2);
}

TEST_F(RBFdeltaTest, EachJointIsScaledByItsSpreadAgainstTheWidest)
{
    MKJointRBFdelta* d = Own(new MKJointRBFdelta(rig.Skin(), &node));
    node.settings.rbfScale = 2.0f;
    d->GetJoint(2)->SetScale(3.0f);
    ASSERT_TRUE(rig.s.mel("currentUnit -a radian; setAttr elbow.rotateZ 0.5; setAttr shoulder.rotateZ 0.2"));
    ASSERT_TRUE(d->ComputeDelta(rig.Skin(), -1));
    // Spreads: elbow pi/2, shoulder pi/4; the wrist's samples all agree, so
    // it keeps its scale.
    EXPECT_FLOAT_EQ(d->GetJoint(1)->GetScale(), 2.0f);
    EXPECT_FLOAT_EQ(d->GetJoint(0)->GetScale(), (float)(2.0 * std::pow(0.5, 2.0)));
    EXPECT_FLOAT_EQ(d->GetJoint(2)->GetScale(), 3.0f);

    // No joint with a spread: every scale stays.
    for (KPoseTarget* p : node.GetPoses())
        for (KJoint* j : p->Joints()) j->rotate = KPoint3();
    for (int i = 0; i < 3; ++i) d->GetJoint(i)->rotLengthRange = 0.0f, d->GetJoint(i)->SetScale(5.0f);
    ASSERT_TRUE(rig.s.mel("setAttr elbow.rotateZ 0; setAttr shoulder.rotateZ 0"));
    d->ComputeDelta(rig.Skin(), -1);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(d->GetJoint(i)->GetScale(), 5.0f);
}

TEST_F(RBFdeltaTest, JointsInAnotherOrderAreFoundByName)
{
    MKJointRBFdelta* d = Own(new MKJointRBFdelta(&node));
    for (const char* n : {"wrist", "shoulder", "elbow"}) {
        MKJointRBF* j = new MKJointRBF(&node);
        j->SetName(n);
        d->AddJoint(j);
    }
    ASSERT_TRUE(rig.s.mel("currentUnit -a radian; setAttr wrist.rotateY 0.35; setAttr shoulder.rotateY 0.17"));
    d->ComputeDelta(rig.Skin(), -1);
    EXPECT_NEAR(d->GetJoint(0)->rotate.y, 0.35, 1e-6);
    EXPECT_NEAR(d->GetJoint(1)->rotate.y, 0.17, 1e-6);
    EXPECT_FALSE(rig.SawError("MKJointRBFdelta: can not find joint rbf with correspondent name."));

    // A joint that no skin joint names is reported.
    d->GetJoint(2)->SetName("knee");
    d->ComputeDelta(rig.Skin(), -1);
    EXPECT_TRUE(rig.SawError("MKJointRBFdelta: can not find joint rbf with correspondent name."));
}

TEST_F(RBFdeltaTest, ReloadsSmoothedAndPlainWeightsOfEveryJoint)
{
    MKJointRBFdelta* d = Own(new MKJointRBFdelta(rig.Skin(), &node));
    KSubdivMesh* base = node.GetMeshObject()->GetMesh();
    KScalarSmoother smoother(base->GetFaceCount(), base->GetVertCount(), base->GetFaces());
    // A mesh without levels: the weights are reloaded, the level sync fails.
    EXPECT_FALSE(d->ReloadSmoothedWeights(rig.Skin(), &smoother, 2));
    for (int i = 0; i < 2; ++i) {
        const float w = d->GetJoint(i)->baseWeights[2];
        EXPECT_GT(w, 0.0f) << i;
        EXPECT_LT(w, 1.0f) << i;
    }
    EXPECT_FALSE(d->ReloadWeights(rig.Skin()));
    EXPECT_FLOAT_EQ(d->GetJoint(0)->baseWeights[2], 1.0f);
    EXPECT_FLOAT_EQ(d->GetJoint(1)->baseWeights[2], 0.0f);
}

TEST_F(RBFdeltaTest, WrongObjectsAreRefused)
{
    MKJointRBFdelta* d = Own(new MKJointRBFdelta(Node("elbow"), &node));
    EXPECT_EQ(d->GetJointCount(), 0);
    EXPECT_FALSE(d->ComputeDelta(Node("elbow"), -1));
    EXPECT_TRUE(rig.SawError("MKJointRBFdelta: object does not have kSkinClusterFilter api."));
    ASSERT_TRUE(rig.s.mel("polyPlane -n bare; deformer -type skinCluster bare"));
    EXPECT_FALSE(d->ComputeDelta(Node("skinCluster2"), -1));
    EXPECT_TRUE(rig.SawError("MKJointRBFdelta: no joint objects."));

    // Without an engine the joints are still made, with nothing to weigh.
    MKJointRBFdelta unowned(nullptr);
    EXPECT_FALSE(unowned.ComputeDelta(rig.Skin(), -1));
    EXPECT_EQ(unowned.GetJointCount(), 3);
}

TEST_F(RBFdeltaTest, StreamRoundTripThenLoadJoints)
{
    MKJointRBFdelta* d = Own(new MKJointRBFdelta(rig.Skin(), &node));
    KChunkStream in;
    WriteThenRead(in, [&](KChunkStream& s) { ASSERT_EQ(d->WriteTo(s), 0); });
    // 2080 { 2081 { 2064 ... } x 3 }.
    const std::vector<uint8_t> b = Written(in);
    EXPECT_EQ(b[0], '!');
    EXPECT_EQ(b[1] | (b[2] << 8), 2080);
    EXPECT_EQ(b[4] | (b[5] << 8), 2081);
    EXPECT_EQ(b[7] | (b[8] << 8), 2064);

    MKJointRBFdelta loaded(&node);
    ASSERT_EQ(loaded.ReadFrom(in), 0);
    ASSERT_EQ(loaded.GetJointCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(loaded.GetJoint(i)->name, d->GetJoint(i)->name);
        EXPECT_EQ(loaded.GetJoint(i)->baseWeights, d->GetJoint(i)->baseWeights);
        EXPECT_EQ(loaded.GetJoint(i)->GetSampleCount(), 0);
        EXPECT_TRUE(static_cast<MKJointRBF*>(loaded.GetJoint(i))->jointNode.isNull());
    }
    loaded.LoadJoints(rig.Skin());
    EXPECT_TRUE(static_cast<MKJointRBF*>(loaded.GetJoint(1))->jointNode == Node("elbow"));
    EXPECT_EQ(loaded.GetJoint(1)->GetSampleCount(), 2);
    EXPECT_EQ(loaded.GetJoint(1)->parent, loaded.GetJoint(0));

    // A skin with another joint count is refused and nothing changes.
    ASSERT_TRUE(rig.s.mel("createNode joint -n hand -p wrist"));
    rig.Bind("hand", 3);
    loaded.LoadJoints(rig.Skin());
    EXPECT_TRUE(rig.SawError("MKJointRBFdelta: joints counts do not match (skinCluster: 4 loaded: 3)"));
    EXPECT_EQ(loaded.GetJoint(1)->GetSampleCount(), 2);
}

TEST_F(RBFdeltaTest, AnEmptyContainerReadsAsAnEmptyList)
{
    KChunkStream s;
    LoadForRead(s, Bytes().Begin(2080).End());
    MKJointRBFdelta d(&node);
    EXPECT_EQ(d.ReadFrom(s), 0);
    EXPECT_EQ(d.GetJointCount(), 0);
    // A cut stream gives the stream's code and keeps nothing half read.
    MKJointRBFdelta full(rig.Skin(), &node);
    KChunkStream out;
    ASSERT_EQ(out.BeginWrite(), 0);
    ASSERT_EQ(full.WriteTo(out), 0);
    KChunkStream cut;
    ASSERT_EQ(cut.Resize(out.GetSize() - 20), 0);
    std::memcpy(cut.GetData(), out.GetData(), out.GetSize() - 20);
    ASSERT_EQ(cut.BeginRead(), 0);
    MKJointRBFdelta partial(&node);
    EXPECT_NE(partial.ReadFrom(cut), 0);
    for (int i = 0; i < partial.GetJointCount(); ++i) EXPECT_EQ(partial.GetJoint(i)->baseWeights.size(), 10u);
}

TEST_F(RBFdeltaTest, TheUIScriptsAnswerWhenTheyHaveTheProcedures)
{
    MKJointRBFdelta d(&node);
    EXPECT_FALSE(d.DoPrintRBFs());
    EXPECT_EQ(d.GetSelPosePart(), -1);
    ASSERT_TRUE(rig.s.mel("global proc int MorvekDoPrintRBFs() { return 1; }"
                          "global proc int MorvekGetSelPosePart() { return 2; }"));
    EXPECT_TRUE(d.DoPrintRBFs());
    EXPECT_EQ(d.GetSelPosePart(), 2);
}

} // namespace
