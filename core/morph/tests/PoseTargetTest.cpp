/*
 * Checks the state a pose target adds to a morph target, its space and enabled flag, along with
 * its chunk layout and its rules for changing space. The expected streams are assembled by hand
 * around the bytes the base class writes, so these tests pin down only the wrapping added by poses
 * and flexors. Reading is tested on the written streams and on hand-made ones with an older or
 * damaged joint chunk.
 */
#include "core/morph/KPoseTarget.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/foundation/KChunkStream.h"
#include "core/morph/KFlexorTarget.h"
#include "core/morph/tests/PoseDoubles.h"
#include "core/morph/tests/LeveledMesh.h"
#include "core/morph/tests/StreamBytes.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;

namespace {

// The qualified call bypasses the pose's own Write and yields just the base part. EXPECT is used
// because gtest's ASSERT macros cannot return from a function that has a result.
std::vector<uint8_t> BaseBytes(KPoseTarget& pose)
{
    KChunkStream s;
    s.BeginWrite();
    EXPECT_EQ(pose.KMorphTarget::Write(s), 0);
    return Written(s);
}

// Lays out the pose chunk in its fixed order: space, enabled flag, then the base bytes in a chunk
// of their own. The last two End calls close 1591 and the outer 1590.
Bytes PoseChunk(int space, int enabled, const std::vector<uint8_t>& base)
{
    Bytes b;
    b.Begin(1590).Begin(1593).Int(space).End().Begin(1594).Int(enabled).End().Begin(1591);
    b.Raw(base.data(), base.size());
    return b.End().End();
}

} // namespace

TEST(PoseTarget, DefaultsAndKinds)
{
    TestPose pose(nullptr, "p", 3);
    EXPECT_EQ(pose.GetType(), eTargetPose);
    EXPECT_EQ(pose.GetSpace(), eSpaceObject);
    EXPECT_TRUE(pose.IsEnabled());
    TestPose tangent(nullptr, "t", 3, eSpaceTangent);
    EXPECT_EQ(tangent.GetSpace(), eSpaceTangent);
    tangent.SetEnabled(false);
    // Neither value is the default, so the copy can only have them from its source.
    TestPose copy(tangent);
    EXPECT_EQ(copy.GetSpace(), eSpaceTangent);
    EXPECT_FALSE(copy.IsEnabled());

    TestFlexor flexor(nullptr, "NEUTRAL", 3, 0);
    EXPECT_EQ(flexor.GetType(), eTargetFlexor);
    // Copies the flexor but takes the new id, 4 instead of the source's 0.
    TestFlexor second(flexor, 4);
    EXPECT_EQ(second.GetFlexorId(), 4);
}

TEST(PoseTarget, ChunkLayoutIsExactAndReadsBack)
{
    TestPose pose(nullptr, "smile", 3, eSpaceTangent);
    pose.SetEnabled(false);
    AddJoint(pose, "elbow", KPoint3(0.5f, 0.0f, 0.0f));
    // Taken after the joint is added, since the base bytes must describe the same state as the
    // full write below.
    const std::vector<uint8_t> base = BaseBytes(pose);

    KChunkStream s;
    s.BeginWrite();
    ASSERT_EQ(pose.Write(s), 0);
    EXPECT_EQ(Written(s), PoseChunk(2, 0, base).b);

    s.EndWrite();
    s.BeginRead();
    // Built without a name and with default space and flag, so everything checked below has to
    // come from the stream.
    TestPose back(nullptr, 3);
    ASSERT_EQ(back.Read(s), 0);
    EXPECT_EQ(back.GetSpace(), eSpaceTangent);
    EXPECT_FALSE(back.IsEnabled());
    ASSERT_EQ(back.Joints().size(), 1u);
    EXPECT_STREQ(back.Joints()[0]->GetName(), "elbow");
    EXPECT_STREQ(back.GetName(), "smile");
}

TEST(PoseTarget, FlexorChunkWrapsThePoseChunk)
{
    TestFlexor flexor(nullptr, "NEUTRAL", 3, 7);
    const std::vector<uint8_t> base = BaseBytes(flexor);
    KChunkStream s;
    s.BeginWrite();
    ASSERT_EQ(flexor.Write(s), 0);
    Bytes expect;
    expect.Begin(1872).Begin(1873);
    // The flexor keeps the defaults, object space and enabled, hence 1 and 1. Its pose chunk sits
    // whole inside 1873, and the id follows in 1874.
    Bytes pose = PoseChunk(1, 1, base);
    expect.Raw(pose.b.data(), pose.b.size()).End().Begin(1874).Int(7).End().End();
    EXPECT_EQ(Written(s), expect.b);

    s.EndWrite();
    s.BeginRead();
    TestFlexor back(nullptr, 3, 0);
    ASSERT_EQ(back.Read(s), 0);
    EXPECT_EQ(back.GetFlexorId(), 7);
    EXPECT_STREQ(back.GetName(), "NEUTRAL");
}

// Chunk 1592 holds a single joint directly inside the pose chunk, a form Write does not produce in
// the layouts above. The reader still has to accept it, even with the enabled flag and the base
// chunk absent.
TEST(PoseTarget, OlderJointChunkInsideThePose)
{
    KJoint joint;
    joint.SetName("knee");
    joint.rotate = KPoint3(1.0f, 2.0f, 3.0f);
    KChunkStream js;
    js.BeginWrite();
    joint.Write(js);
    const std::vector<uint8_t> jointBytes = Written(js);

    Bytes good;
    good.Begin(1590).Begin(1593).Int(1).End().Begin(1592).Raw(jointBytes.data(), jointBytes.size()).End().End();
    KChunkStream s;
    LoadForRead(s, good);
    TestPose pose(nullptr, 3);
    ASSERT_EQ(pose.Read(s), 0);
    ASSERT_EQ(pose.Joints().size(), 1u);
    EXPECT_STREQ(pose.Joints()[0]->GetName(), "knee");
    EXPECT_EQ(pose.Joints()[0]->rotate, KPoint3(1.0f, 2.0f, 3.0f));

    // A damaged joint (its rotation cut short) is not added.
    std::vector<uint8_t> cut(jointBytes.begin(), jointBytes.begin() + 20);
    Bytes bad;
    // The chunks are left open as well, so the stream ends in the middle of the joint.
    bad.Begin(1590).Begin(1592).Raw(cut.data(), cut.size());
    KChunkStream s2;
    LoadForRead(s2, bad);
    TestPose other(nullptr, 3);
    EXPECT_NE(other.Read(s2), 0);
    EXPECT_TRUE(other.Joints().empty());
}

// The answer is 1 for a change, 0 when the pose is already in that space and -1 for a refusal. A
// refused pose keeps its old space, so its label never disagrees with its offsets.
TEST(PoseTarget, ConvertSpaceAnswersAndRefusesBeforeRelabelling)
{
    // Anything non-null stands in for bases on the paths that never use them.
    KMeshBasesUV2* bases = reinterpret_cast<KMeshBasesUV2*>(&bases);
    struct Case {
        int from, to;
        bool offsets, withBases;
        int answer, spaceAfter;
    } cases[] = {
        {1, 1, true, true, 0, 1},     // already there
        {2, 2, false, false, 0, 2},   // already there, even without bases
        {1, 3, false, true, -1, 1},   // unknown space
        {1, 2, false, false, -1, 1},  // no bases
        {1, 2, false, true, 1, 2},    // nothing to carry: only relabelled
        {2, 1, true, true, -1, 2},    // offsets without rest positions
    };
    for (const Case& c : cases) {
        TestPose pose(nullptr, "p", 3, c.from);
        if (c.offsets) {
            // The i + 1 keeps vertex 0 from having a zero offset. Rest positions are left unset on
            // purpose, which is what the last case is refused for.
            auto mesh = LeveledMesh(0, [](int i) { return KPoint3(float(i + 1), 0.0f, 0.0f); });
            ASSERT_TRUE(pose.SetFromSubdivMesh(mesh.get()));
        }
        EXPECT_EQ(pose.ConvertSpace(c.to, c.withBases ? bases : nullptr), c.answer) << c.from << "->" << c.to;
        EXPECT_EQ(pose.GetSpace(), c.spaceAfter) << c.from << "->" << c.to;
        // Whatever the answer, the offsets are neither dropped nor made up.
        EXPECT_EQ(pose.HasDeltas(), c.offsets);
    }
}
