/*
 * Checks how a pose part turns the skin weights of its listed joints into a vertex mask, and how
 * parts and their collection pass through chunk streams. The mask lives in the x coordinate of a
 * weight mesh, which has to be set before weights are filled in or exchanged with a colour delta.
 * Layouts are compared byte by byte with hand-built chunks, while damaged input is fed in through
 * LoadForRead.
 */
#include "core/morph/KPoseParts.h"

#include <gtest/gtest.h>

#include "core/foundation/KChunkStream.h"
#include "core/subdiv/KColorDelta.h"
#include "core/morph/tests/LeveledMesh.h"
#include "core/morph/tests/PoseDoubles.h"
#include "core/morph/tests/StreamBytes.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;

namespace {

// Builds a joint with one base weight per mask vertex and no engine behind it. The caller owns the
// result.
KJointRBF* SkinJoint(const char* name, std::vector<float> base)
{
    KJointRBF* j = new KJointRBF(nullptr);
    j->SetName(name);
    j->baseWeights = std::move(base);
    return j;
}

} // namespace

TEST(PoseParts, MaskSumsListedJointsAndCapsJustAboveOne)
{
    auto mesh = LeveledMesh(0);
    TestParts part;
    ASSERT_TRUE(part.AddJoint("a"));
    ASSERT_TRUE(part.AddJoint("b"));
    // A name already listed and a null name are both refused, so "a" counts once in the sums
    // below.
    EXPECT_FALSE(part.AddJoint("a"));
    EXPECT_FALSE(part.AddJoint(nullptr));

    std::vector<KJointRBF*> joints = {SkinJoint("a", {0.6f, 0.6f, 0.2f}), SkinJoint("b", {0.5f, 0.4000005f, 0.0f}),
                                      SkinJoint("c", {1.0f, 1.0f, 1.0f})};
    part.SetWeightMesh(mesh.get());
    // An empty list leaves the mask alone.
    part.GetWeightMesh()->SetGlobalVert(2, KPoint3(0.7f, 0.0f, 0.0f));
    EXPECT_FALSE(part.FillWeights({}, 0));
    EXPECT_EQ(part.GetWeightMesh()->GetGlobalVert(2).x, 0.7f);

    part.SetWeightMesh(mesh.get());
    // Weights are added per vertex over the joints whose names the part lists: vertex 0 gets 0.6 +
    // 0.5 = 1.1, vertex 2 gets 0.2 + 0.0.
    ASSERT_TRUE(part.FillWeights(joints, 0));
    const KSubdivMesh* mask = part.GetWeightMesh();
    EXPECT_EQ(mask->GetGlobalVert(0), KPoint3(1.0f, 0.0f, 0.0f));  // 1.1 capped
    // A cap at exactly 1 would fail here. The expected value is the same float sum, so it can be
    // compared exactly.
    EXPECT_EQ(mask->GetGlobalVert(1).x, 0.6f + 0.4000005f);       // 1.0000005 stays
    EXPECT_EQ(mask->GetGlobalVert(2).x, 0.2f);                    // "c" is not listed
    for (KJointRBF* j : joints) delete j;
}

TEST(PoseParts, ChunksReadBackAndNamelessPartHasNoNameChunk)
{
    TestParts nameless;
    nameless.SetEnabled(false);
    KChunkStream s;
    s.BeginWrite();
    ASSERT_EQ(nameless.Write(s), 0);
    Bytes expect;
    // Thirteen bytes in all: two chunk starts of 3, the marked integer of 5 and two end marks. The
    // exact match also shows that a part without joints or mask writes nothing for them.
    expect.Begin(1813).Begin(1816).Int(0).End().End();
    EXPECT_EQ(Written(s), expect.b);

    auto mesh = LeveledMesh(1, [](int i) { return KPoint3(float(i), 0.0f, 0.0f); });
    TestPartsCollection parts;
    TestParts* arm = new TestParts();
    arm->SetName("arm");
    arm->AddJoint("shoulder");
    arm->AddJoint("elbow");
    arm->SetWeightMesh(mesh.get());
    arm->GetWeightMesh()->SetGlobalVert(4, KPoint3(0.5f, 0.0f, 0.0f));
    ASSERT_TRUE(parts.Add(arm));
    TestParts* twin = new TestParts();
    twin->SetName("arm");
    // A second part of the same name is refused and stays with the caller, hence the delete.
    // Accepted parts are left to the collection.
    EXPECT_FALSE(parts.Add(twin));
    delete twin;
    ASSERT_TRUE(parts.Add(new TestParts()));

    KChunkStream s2;
    s2.BeginWrite();
    ASSERT_EQ(parts.Write(s2), 0);
    s2.EndWrite();
    s2.BeginRead();
    TestPartsCollection back;
    ASSERT_EQ(back.Read(s2), 0);
    ASSERT_EQ(back.GetCount(), 2);
    KPoseParts* p = back.GetPart(0);
    EXPECT_STREQ(p->GetName(), "arm");
    EXPECT_TRUE(p->IsEnabled());
    ASSERT_EQ(p->GetJointCount(), 2);
    EXPECT_TRUE(p->HasJoint("elbow"));
    ASSERT_NE(p->GetWeightMesh(), nullptr);
    EXPECT_EQ(p->GetWeightMesh()->GetLevelCount(), 2);
    EXPECT_EQ(p->GetWeightMesh()->GetGlobalVert(4).x, 0.5f);
    EXPECT_STREQ(back.GetPart(1)->GetName(), "");
    EXPECT_EQ(back.GetPart(1)->GetWeightMesh(), nullptr);

    // With two parts the valid indices are 0 and 1, so both neighbours of that range are refused
    // and leave the count alone.
    EXPECT_FALSE(back.RemoveAt(-1));
    EXPECT_FALSE(back.RemoveAt(2));
    EXPECT_TRUE(back.RemoveAt(0));
    EXPECT_EQ(back.GetCount(), 1);
}

TEST(PoseParts, DamagedPartIsLeftOutOfTheCollection)
{
    Bytes b;
    // The innermost chunk breaks off right after the string marker, with no length or text
    // following it. The read has to report an error and must not keep the half-read part.
    b.Begin(1829).Begin(1830).Begin(1813).Begin(1814).Byte('%');
    KChunkStream s;
    LoadForRead(s, b);
    TestPartsCollection parts;
    EXPECT_NE(parts.Read(s), 0);
    EXPECT_EQ(parts.GetCount(), 0);
}

TEST(PoseParts, ColourDeltaCopiesNeedTheSameLevels)
{
    auto mesh = LeveledMesh(0);
    TestParts part;
    part.SetWeightMesh(mesh.get());
    KColorDelta same(nullptr, 3, 1);
    // A stencil value of 2.0 arrives in the mask as 1.0, while 0.25 passes unchanged.
    same.SetStencilAt(0, 0, 2.0f);
    same.SetStencilAt(1, 0, 0.25f);
    ASSERT_TRUE(part.LoadWeightsFromColorDelta(&same));
    EXPECT_EQ(part.GetWeightMesh()->GetGlobalVert(0).x, 1.0f);
    EXPECT_EQ(part.GetWeightMesh()->GetGlobalVert(1).x, 0.25f);
    part.GetWeightMesh()->SetGlobalVert(2, KPoint3(0.125f, 0.0f, 0.0f));
    ASSERT_TRUE(part.StoreWeightsToColorDelta(&same));
    EXPECT_EQ(same.GetStencilAt(2, 0), 0.125f);

    KColorDelta other(nullptr, 4, 2);
    EXPECT_FALSE(part.LoadWeightsFromColorDelta(&other));
    EXPECT_FALSE(part.StoreWeightsToColorDelta(&other));
}
