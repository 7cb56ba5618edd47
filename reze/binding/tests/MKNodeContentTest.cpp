// The node's default content, the operations that add and remove targets,
// poses and flexors, their names, and shapes from host meshes.

#include <cstring>

#include "core/morph/KFlexorTarget.h"
#include "core/morph/KMorphGroup.h"
#include "core/morph/KMorphTarget.h"
#include "core/morph/KPoseTarget.h"
#include "reze/binding/tests/ContentNode.h"

using namespace binding_test;
using DorvantaSDK::KPoseTarget;

namespace {

const char* const kPhonemes[17] = {"AH", "BIG_AH", "A",  "EH_A",  "OO_W", "OH", "EE_YY", "TT", "TH",
                                   "SS", "KK_JJ",  "LL", "PP_BB", "V_FF", "NN", "MM", "RR"};

std::string Name(const DorvantaSDK::KMorphTarget* t) { return t && t->GetName() ? t->GetName() : ""; }

TEST_F(ContentTest, DefaultContentIsComplete)
{
    auto node = MakeNode();
    ASSERT_TRUE(node->GetMeshObject());
    EXPECT_EQ(node->GetBaseVertCount(), 9);
    ASSERT_EQ(node->GetStandardTargetCount(), 17);
    for (int i = 0; i < 17; ++i) EXPECT_EQ(Name(node->GetTarget(i)), kPhonemes[i]) << i;
    EXPECT_EQ(node->GetExtraTargetCount(), 0);
    EXPECT_EQ(node->GetMorphGroupCount(), 1);
    EXPECT_TRUE(node->GetMorphGroup(0));
    EXPECT_TRUE(node->GetGroupControl(0));
    ASSERT_EQ(node->GetPoses().size(), 6u);
    ASSERT_EQ(node->GetPosesC().size(), 6u);
    for (int k = 0; k < 6; ++k) {
        const std::string want = "Pose 0" + std::to_string(k);
        EXPECT_EQ(Name(node->GetPoses()[k]), want);
        EXPECT_EQ(Name(node->GetPosesC()[k]), want);
        EXPECT_NE(node->GetPoses()[k], node->GetPosesC()[k]);
    }
    EXPECT_EQ(Name(node->GetNeutralTarget()), "NEUTRAL");
    EXPECT_EQ(Name(node->GetNeutralCTarget()), "NEUTRAL");
    ASSERT_TRUE(node->GetPatternCollection());
    ASSERT_TRUE(node->GetColorDelta());
    EXPECT_TRUE(node->GetMorphDelta());

    // A second call keeps the neutrals and renews the lists.
    DorvantaSDK::KMorphTarget* neutral = node->GetNeutralTarget();
    DorvantaSDK::KMorphTarget* first = node->GetTarget(0);
    node->InitFromMesh(input, true);
    EXPECT_EQ(node->GetNeutralTarget(), neutral);
    EXPECT_NE(node->GetTarget(0), first);
    EXPECT_EQ(node->GetStandardTargetCount(), 17);
    EXPECT_EQ(node->GetPoses().size(), 6u);

    // Not a mesh: only a new pattern list.
    auto bare = std::unique_ptr<ContentNode>(new ContentNode);
    bare->InitFromMesh(MObject(), true);
    EXPECT_FALSE(bare->GetMeshObject());
    EXPECT_EQ(bare->GetStandardTargetCount(), 0);
    EXPECT_TRUE(bare->GetPatternCollection());
}

TEST_F(ContentTest, TargetNames)
{
    const struct {
        int index;
        const char* name;
    } rows[] = {{0, "AH"}, {16, "RR"}, {17, "EXT_0"}, {20, "EXT_3"}, {30, "EXT_13"}};
    for (const auto& r : rows) EXPECT_EQ(std::string(MKNode::GetTargetName(r.index).asChar()), r.name) << r.index;
}

TEST_F(ContentTest, ExtraTargetsAndDeletion)
{
    auto node = MakeNode();
    EXPECT_EQ(Name(node->AddExtraTarget()), "ext 0");
    EXPECT_EQ(Name(node->AddExtraTarget()), "ext 1");
    DorvantaSDK::KMorphTarget* second = node->GetTarget(18);
    // Index s deletes the first extra target; s + e is past the end.
    EXPECT_TRUE(node->DeleteTarget(17));
    EXPECT_EQ(node->GetExtraTargetCount(), 1);
    EXPECT_EQ(node->GetTarget(17), second);
    EXPECT_FALSE(node->DeleteTarget(18));
    EXPECT_FALSE(node->DeleteTarget(-1));
    // A standard index removes from the standard list; later entries move up.
    EXPECT_TRUE(node->DeleteTarget(0));
    EXPECT_EQ(Name(node->GetTarget(0)), "BIG_AH");
    EXPECT_EQ(node->GetStandardTargetCount(), 16);
    // After a deletion a name repeats.
    EXPECT_EQ(Name(node->AddExtraTarget()), "ext 1");
}

TEST_F(ContentTest, PosesFillTheFirstFreeName)
{
    auto node = MakeNode();
    // Poses 00, 01 and 03 remain: the new one takes 02.
    ASSERT_TRUE(node->DeletePose(5));
    ASSERT_TRUE(node->DeletePose(4));
    ASSERT_TRUE(node->DeletePose(2));
    KPoseTarget *pose = nullptr, *cached = nullptr;
    node->AddPose(pose, cached);
    EXPECT_EQ(Name(pose), "Pose 02");
    EXPECT_EQ(Name(cached), "Pose 02");
    EXPECT_EQ(node->GetPoses().back(), pose);
    EXPECT_EQ(node->GetPosesC().back(), cached);
    EXPECT_EQ(pose->GetSpace(), node->getPsdSpace());
    // With the ten names 00 to 09 taken the next is "Pose 10".
    while (node->GetPoses().size() < 10) node->AddPose(pose, cached);
    node->AddPose(pose, cached);
    EXPECT_EQ(Name(pose), "Pose 10");
    // DeletePose removes the pair of one index.
    const size_t before = node->GetPoses().size();
    KPoseTarget* second = node->GetPosesC()[1];
    EXPECT_TRUE(node->DeletePose(0));
    EXPECT_EQ(node->GetPoses().size(), before - 1);
    EXPECT_EQ(node->GetPosesC().size(), before - 1);
    EXPECT_EQ(node->GetPosesC()[0], second);
    EXPECT_FALSE(node->DeletePose(static_cast<int>(before)));
}

TEST_F(ContentTest, FlexorsAreNumberedByCount)
{
    auto node = MakeNode();
    for (int i = 0; i < 12; ++i) node->AddFlexor();
    DorvantaSDK::KFlexorTarget* f = node->AddFlexor();
    EXPECT_EQ(Name(f), "CS 12");
    EXPECT_EQ(f->GetFlexorId(), 12);
    EXPECT_EQ(f->GetSpace(), node->getCsSpace());
    EXPECT_EQ(Name(node->GetFlexors()[3]), "CS 03");
    EXPECT_FALSE(node->DeleteFlexor(99));
    EXPECT_TRUE(node->DeleteFlexor(0));
    // 12 flexors remain: the new one repeats number and name 12.
    f = node->AddFlexor();
    EXPECT_EQ(f->GetFlexorId(), 12);
    EXPECT_EQ(node->GetNumFlexors(), 13);
}

TEST_F(ContentTest, ShapesFromHostMeshes)
{
    auto node = MakeNode();
    DorvantaSDK::KMorphTarget* target = node->GetTarget(0);
    EXPECT_FALSE(node->SetTargetFromMesh(MObject(), target));
    // A mesh of another vertex count is refused by the engine.
    EXPECT_FALSE(node->SetTargetFromMesh(MakeMesh(Grid(3)), target));
    // The grid raised by 1 in z gives a target with deltas.
    Polygons raised = Grid(2);
    for (size_t i = 2; i < raised.xyz.size(); i += 3) raised.xyz[i] = 1.0f;
    EXPECT_TRUE(node->SetTargetFromMesh(MakeMesh(raised), target));
    EXPECT_TRUE(target->HasDeltas());
    EXPECT_TRUE(node->SetPoseFromMesh(MakeMesh(raised), node->GetPoses()[0]));
    EXPECT_TRUE(node->GetPoses()[0]->HasDeltas());
}

}  // namespace
