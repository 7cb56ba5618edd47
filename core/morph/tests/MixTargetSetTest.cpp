/*
 * Tests how a set of mix targets is blended into a delta mesh and into joint offsets, and how it
 * is saved. MixRig links a node, which supplies track weights and settings, to a set of targets
 * and a mesh that collects the result. Each test changes weights, switches or spaces and reads
 * back single vertices or joint values. Expected numbers are the track weight times a target's
 * offset.
 */
#include "core/morph/KMixTargetSet.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/foundation/KChunkStream.h"
#include "core/morph/tests/LeveledMesh.h"
#include "core/morph/tests/PoseDoubles.h"
#include "core/morph/tests/StreamBytes.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;

namespace {

// Two tangent-space mix targets on a one-triangle mesh: target 0 moves
// vertex 0 by (1, 0, 0), target 1 moves vertex 1 by (0, 2, 0).
struct MixRig {
    // Must be declared before the set, which is built with its address.
    PoseNode node;
    TestMixSet set{&node};
    std::unique_ptr<KSubdivMesh> delta = LeveledMesh(0);

    MixRig()
    {
        Add(0, KPoint3(1.0f, 0.0f, 0.0f));
        Add(1, KPoint3(0.0f, 2.0f, 0.0f));
    }
    void Add(int vertex, const KPoint3& offset)
    {
        // This mesh only carries the offsets into the target and is gone when Add returns. It has
        // three vertices, matching the count given to the target.
        auto offsets = LeveledMesh(0);
        offsets->SetGlobalVert(vertex, offset);
        TestMix* t = new TestMix(&node, "m", 3);
        t->SetSpace(eSpaceTangent);
        EXPECT_TRUE(t->SetFromSubdivMesh(offsets.get()));
        set.Add(t);
    }
    void Eval(int solo)
    {
        // Clears what earlier calls left, so the result shows this evaluation alone.
        delta->ZeroAllLevels();
        set.EvalDelta(delta.get(), 1, solo);
    }
};

} // namespace

// Solo lifts its target to full weight even when the track says 0, but does not silence the
// others: target 0 still gives 0.5 * 1. In the last case the negative weight is skipped, and
// target 1 gives 0.25 * 2 = 0.5.
TEST(MixTargetSet, TrackWeightsSoloAndSwitches)
{
    struct Case {
        float track0, track1;
        int solo;
        bool enabled1;
        KPoint3 v0, v1;
    } cases[] = {
        {0.5f, 0.0f, -1, true, KPoint3(0.5f, 0, 0), KPoint3()},
        {0.5f, 0.0f, 1, true, KPoint3(0.5f, 0, 0), KPoint3(0, 2.0f, 0)},
        {0.5f, 0.0f, 1, false, KPoint3(0.5f, 0, 0), KPoint3()},  // disabled, even soloed
        {-0.5f, 0.25f, -1, true, KPoint3(), KPoint3(0, 0.5f, 0)},  // negative left out
    };
    for (const Case& c : cases) {
        MixRig rig;
        rig.node.tracks = {{0, c.track0}, {1, c.track1}};
        rig.set.GetTarget(1)->SetEnabled(c.enabled1);
        rig.Eval(c.solo);
        EXPECT_EQ(rig.delta->GetGlobalVert(0), c.v0) << c.track0 << " solo " << c.solo;
        EXPECT_EQ(rig.delta->GetGlobalVert(1), c.v1) << c.track1 << " solo " << c.solo;
    }
}

TEST(MixTargetSet, ObjectSpaceNodeAddsOffsetsAsTheyAre)
{
    MixRig rig;
    rig.node.settings.mixTargSpace = eSpaceObject;
    rig.node.tracks = {{0, 1.0f}, {1, 0.5f}};
    rig.delta->ZeroAllLevels();
    rig.set.EvalDeltaXfn(rig.delta.get(), 1, -1);
    EXPECT_EQ(rig.delta->GetGlobalVert(0), KPoint3(1.0f, 0, 0));
    EXPECT_EQ(rig.delta->GetGlobalVert(1), KPoint3(0, 1.0f, 0));

    // One target by index: weight 0 takes its track; object-space storage
    // goes straight in.
    rig.delta->ZeroAllLevels();
    rig.set.GetTarget(1)->SetSpace(eSpaceObject);
    // Weight 0 means "use the track", here 0.5, so the offset of 2 gives 1. The later call with
    // weight 1 must leave that value alone, because the target is disabled.
    rig.set.ApplyOneXfn(1, -1, rig.delta.get(), 0.0f);
    EXPECT_EQ(rig.delta->GetGlobalVert(1), KPoint3(0, 1.0f, 0));
    rig.set.GetTarget(1)->SetEnabled(false);
    rig.set.ApplyOneXfn(1, -1, rig.delta.get(), 1.0f);
    EXPECT_EQ(rig.delta->GetGlobalVert(1), KPoint3(0, 1.0f, 0));
}

TEST(MixTargetSet, JointOffsetsAgainstTheNeutral)
{
    MixRig rig;
    rig.node.tracks = {{0, 0.5f}, {1, 1.0f}};
    TestPose* neutral = new TestPose(&rig.node, 3);
    AddJoint(*neutral, "a", KPoint3(0.1f, 0.0f, 0.0f));
    rig.node.Neutral() = neutral;
    // Joints count as differences from the neutral: track weight 0.5 times (0.5 - 0.1) gives 0.2.
    // GetJointValues then adds the neutral back and reaches 0.3.
    AddJoint(*rig.set.GetTarget(0), "a", KPoint3(0.5f, 0.0f, 0.0f));
    AddJoint(*rig.set.GetTarget(0), "b", KPoint3(1.0f, 1.0f, 1.0f));  // the neutral lacks it

    std::vector<KPoint3> values;
    EXPECT_EQ(rig.set.AddJointOffsets(values, -1), 0);  // switched off
    EXPECT_TRUE(values.empty());
    rig.node.settings.mixJointsOn = true;
    EXPECT_EQ(rig.set.AddJointOffsets(values, -1), 1);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_FLOAT_EQ(values[0].x, 0.2f);
    EXPECT_EQ(values[1], KPoint3());

    rig.set.GetJointValues(values, 0, 0.0f);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_FLOAT_EQ(values[0].x, 0.1f + 0.2f);

    // Unhooked before the delete, so the node holds no dangling pointer while the rig is torn
    // down.
    rig.node.Neutral() = nullptr;
    delete neutral;
}

TEST(MixTargetSet, ChunksKeepSwitchesAndSpace)
{
    MixRig rig;
    KMixTarget* t = rig.set.GetTarget(0);
    t->SetEnabled(false);
    t->SetAuxSwitch(false);

    KChunkStream one;
    one.BeginWrite();
    ASSERT_EQ(t->Write(one), 0);
    const std::vector<uint8_t> bytes = Written(one);
    KChunkStream base;
    base.BeginWrite();
    // The qualified call writes only the base class part, which the full form is expected to wrap
    // unchanged in chunk 1921.
    t->KMorphTarget::Write(base);
    const std::vector<uint8_t> baseBytes = Written(base);
    Bytes expect;
    expect.Begin(1920).Begin(1921).Raw(baseBytes.data(), baseBytes.size()).End();
    expect.Begin(1922).Int(2).End().Begin(1923).Int(0).End().Begin(1924).Int(0).End().End();
    EXPECT_EQ(bytes, expect.b);

    KChunkStream s;
    s.BeginWrite();
    ASSERT_EQ(rig.set.Write(s), 0);
    s.EndWrite();
    s.BeginRead();
    TestMixSet back(&rig.node);
    ASSERT_EQ(back.Read(s), 0);
    ASSERT_EQ(back.GetCount(), 2);
    EXPECT_EQ(back.GetTarget(0)->GetSpace(), eSpaceTangent);
    EXPECT_FALSE(back.GetTarget(0)->IsEnabled());
    EXPECT_FALSE(back.GetTarget(0)->GetAuxSwitch());
    EXPECT_TRUE(back.GetTarget(1)->IsEnabled());
    EXPECT_TRUE(back.GetTarget(1)->HasDeltas());
}

// Without offsets the space is just a label and changes freely. With offsets a conversion that
// cannot be done leaves both label and data alone: vertex 2 still holds 2 + 1 = 3.
TEST(MixTarget, ConvertSpaceRelabelsOnlyWhatItCarried)
{
    PoseNode node;
    TestMix empty(&node, "e", 3);
    empty.ConvertSpace(eSpaceObject);
    EXPECT_EQ(empty.GetSpace(), eSpaceObject);
    empty.ConvertSpace(eSpaceTangent);  // nothing to carry
    EXPECT_EQ(empty.GetSpace(), eSpaceTangent);

    // Offsets without rest frames to carry them stay as they are, labelled
    // with the space they are really in.
    TestMix held(&node, "h", 3);
    auto offsets = LeveledMesh(0, [](int i) { return KPoint3(float(i + 1), 0, 0); });
    held.SetFromSubdivMesh(offsets.get());
    held.ConvertSpace(eSpaceTangent);
    EXPECT_EQ(held.GetSpace(), eSpaceObject);
    EXPECT_EQ(held.GetDelta(2), KPoint3(3.0f, 0, 0));
}
