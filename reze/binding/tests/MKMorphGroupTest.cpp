// Morph groups with their four named host members, clones, swatch
// invalidation and the saved form; mix targets read back through the host
// set's factory.
#include <memory>

#include "core/morph/KMixTarget.h"
#include "reze/binding/MKJoint.h"
#include "reze/binding/MKMixTarget.h"
#include "reze/binding/MKMixTargetSet.h"
#include "reze/binding/MKMorphGroup.h"
#include "reze/binding/MKMorphTarget.h"
#include "reze/binding/tests/TargetFixtures.h"

using DorvantaSDK::KChunkStream;
using DorvantaSDK::KPoint3;
using namespace binding_test;

namespace {

class MKMorphGroupTest : public TargetTest {};

TEST_F(MKMorphGroupTest, MembersAreNamedAfterTheGroup)
{
    for (int index : {7, 12}) {
        MKMorphGroup group(&node, index, 9);
        const std::string name = (index < 10 ? "Group0" : "Group") + std::to_string(index);
        EXPECT_EQ(name, group.GetName());
        for (int i = 0; i < 4; ++i) {
            ASSERT_NE(nullptr, group.GetTarget(i));
            EXPECT_EQ(name + "_" + std::to_string(i), group.GetTarget(i)->GetName());
        }
    }
    MKMorphGroup unnamed(&node, 9);
    EXPECT_EQ(nullptr, unnamed.GetTarget(2)->GetName());
    unnamed.SetName("Brows");
    unnamed.RenameTargets();
    EXPECT_STREQ("Brows_2", unnamed.GetTarget(2)->GetName());
    EXPECT_EQ(nullptr, unnamed.GetTarget(4));
}

// Group07 with slot 2 empty clones to members Group07 (clone)_0, _1 and _3,
// each with its own copy of the swatch.
TEST_F(MKMorphGroupTest, CloneCopiesTheFilledSlots)
{
    MKMorphGroup group(&node, 7, 9);
    group.SetTarget(2, nullptr);
    const std::vector<uint8_t> pattern = Pattern();
    group.GetTarget(1)->SetIconPixels(pattern.data(), int(pattern.size()));
    MKMorphGroup clone(group);
    EXPECT_STREQ("Group07 (clone)", clone.GetName());
    EXPECT_STREQ("Group07 (clone)_0", clone.GetTarget(0)->GetName());
    EXPECT_STREQ("Group07 (clone)_1", clone.GetTarget(1)->GetName());
    EXPECT_EQ(nullptr, clone.GetTarget(2));
    EXPECT_STREQ("Group07 (clone)_3", clone.GetTarget(3)->GetName());
    EXPECT_NE(group.GetTarget(1), clone.GetTarget(1));
    EXPECT_TRUE(clone.GetTarget(1)->IsSwatchRendered());
    EXPECT_STREQ("Group07_1", group.GetTarget(1)->GetName());

    // After invalidation the next update renders again: the picture of a
    // member with an offset on the bound grid replaces the pattern.
    BindGrid();
    MKMorphTarget* member = clone.GetTarget(1);
    member->ResetDeltaStore(9);
    member->AppendDelta(4, KPoint3(0, 0, 1));
    member->SetColor(KPoint3(0, 0, 1));
    clone.InvalidateSwatches();
    EXPECT_FALSE(member->IsSwatchRendered());
    member->UpdateSwatch(MMatrix());
    EXPECT_TRUE(member->IsSwatchRendered());
    const std::vector<uint8_t> icon = ReadIcon("Group07 (clone)_1");
    ASSERT_EQ(pattern.size(), icon.size());
    EXPECT_EQ(255, icon[2]);  // the corner shows the member's blue
}

TEST_F(MKMorphGroupTest, SavedFormRoundTrip)
{
    MKMorphGroup group(&node, 3, 9);
    group.GetTarget(0)->ResetDeltaStore(9);
    group.GetTarget(0)->AppendDelta(6, KPoint3(1, 2, 3));
    const std::vector<uint8_t> pattern = Pattern();
    group.GetTarget(3)->SetIconPixels(pattern.data(), int(pattern.size()));
    KChunkStream s;
    s.BeginWrite();
    ASSERT_EQ(0, group.WriteTo(s));
    s.EndWrite();
    ASSERT_EQ(0, s.BeginRead());
    MKMorphGroup copy(&node, 9);
    ASSERT_EQ(0, copy.ReadFrom(s));
    EXPECT_STREQ("Group03", copy.GetName());
    EXPECT_STREQ("Group03_3", copy.GetTarget(3)->GetName());
    EXPECT_TRUE(copy.GetTarget(0)->HasDeltas());
    EXPECT_TRUE(copy.GetTarget(3)->IsSwatchRendered());
    KChunkStream again;
    again.BeginWrite();
    copy.WriteTo(again);
    again.EndWrite();
    EXPECT_EQ(Bytes(s), Bytes(again));
}

// The set's reader makes host mix targets; they have no icon and ignore one
// given, and their joints are host joints.
TEST_F(MKMorphGroupTest, MixTargetsThroughTheHostSet)
{
    MKMixTargetSet set(&node);
    MKMixTarget* mix = new MKMixTarget(&node, "Mix 01", 9);
    mix->ResetDeltaStore(9);
    mix->AppendDelta(3, KPoint3(0, 1, 0));
    set.Add(mix);
    KChunkStream s;
    s.BeginWrite();
    ASSERT_EQ(0, set.Write(s));
    s.EndWrite();
    ASSERT_EQ(0, s.BeginRead());
    MKMixTargetSet copy(&node);
    ASSERT_EQ(0, copy.Read(s));
    ASSERT_EQ(1, copy.GetCount());
    MKMixTarget* read = dynamic_cast<MKMixTarget*>(copy.GetTarget(0));
    ASSERT_NE(nullptr, read);
    EXPECT_STREQ("Mix 01", read->GetName());
    int n = 5;
    EXPECT_EQ(nullptr, read->GetIconPixels(n));
    EXPECT_EQ(0, n);
    void* block = std::malloc(16384);
    read->SetIcon(block, 16384);
    EXPECT_EQ(nullptr, read->GetIconPixels(n));
    std::unique_ptr<DorvantaSDK::KJoint> joint(read->CreateJoint());
    EXPECT_NE(nullptr, dynamic_cast<MKJoint*>(joint.get()));
}

}  // namespace
