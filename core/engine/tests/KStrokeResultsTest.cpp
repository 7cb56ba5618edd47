// Whole brush steps of every sculpt mode on a subdivided sphere, checked
// against recorded results: after every step the delta, the display
// positions and normals and both dirty boxes are hashed. The recorded
// hashes were taken before the stroke path ran its gathering, undo capture,
// redraw marks and display update on the worker pool (those of attract,
// mirrored repel and sharpen again when their strength came to follow the
// mesh's size); any change in what a step computes, in any order of the
// workers, shows here.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/engine/KPushPullMode.h"
#include "core/engine/tests/StrokeScene.h"
#include "core/foundation/KCoreSettings.h"
#include "core/foundation/KParallelFor.h"
#include "core/foundation/tests/TwoProcessors.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;

namespace {

// The processors from which a step shares its loops and bookkeeping with
// the workers, for one scope.
using StepSharingScope = KSettingScope<GetStepSharingProcessors, SetStepSharingProcessors>;

struct Hash {
    uint64_t h = 1469598103934665603ull;
    void Add(const void* data, size_t bytes) { h = HashBytes(h, data, bytes); }
    void Add(const KPoint3& p) { Add(&p, sizeof(p)); }
};

// The hash of what a step leaves: every delta entry, display position,
// vertex and face normal, and the current and previous dirty boxes.
void AddState(Hash& h, StrokeSceneNode& node)
{
    KSubdivMeshI* delta = node.Delta()->GetMesh();
    for (int v = 0, n = delta->GetVertCount(); v < n; ++v) h.Add(*delta->GetVert(v));
    KDisplayCache* cache = node.Cache();
    for (int v = 0, n = cache->GetVertCount(); v < n; ++v) {
        h.Add(*cache->GetPosition(v));
        h.Add(*cache->GetVertNormal(v));
    }
    for (int f = 0, n = cache->GetFaceCount(); f < n; ++f) h.Add(*cache->GetFaceNormal(f));
    for (int which = 0; which < 2; ++which) {
        KPoint3 lo, hi;
        cache->GetDirtyBox(which, lo, hi);
        h.Add(lo);
        h.Add(hi);
    }
}

// One scene per symmetry, each mode's stroke on a fresh one: 12 steps
// along the path with a brush over about 10% of the vertices; tweak, when
// given, changes the settings first.
uint64_t StrokeHash(int mode, int symmetry, void (*tweak)(StrokeSceneNode&) = nullptr)
{
    StrokeScene scene(4);
    StrokeSceneNode& node = scene.node;
    if (tweak) tweak(node);
    node.settings.symmetry = symmetry;
    node.settings.sculptMode = mode;
    node.settings.paintPressMult = 0.5f;
    const float radius = scene.RadiusFor(10.0);
    const float stepAngle = 0.2f * radius / scene.sphereRadius;
    Hash h;
    float angle = 0.3f;
    scene.Open(angle, radius, mode);
    for (int step = 1; step <= 12; ++step) {
        angle += stepAngle;
        scene.Step(angle, step);
        AddState(h, node);
    }
    scene.Close();
    AddState(h, node);
    return h.h;
}

struct Recorded {
    int mode;
    uint64_t off, mirrored;  // symmetry off, mirrored in x
};

// clang-format off
const Recorded kRecorded[] = {
    {0, 0x898ff1c1b977d923ull, 0xafa4135a780b49faull},
    {1, 0x018ca853db019b7bull, 0x28002e5b81814001ull},
    {2, 0x628cebf632c60791ull, 0xee398403c0e56e25ull},
    {3, 0x16c766d96569a629ull, 0x8e1f964810559f28ull},
    {4, 0xef726099d119ed6cull, 0x2364ae1fad934c90ull},
    {5, 0x17b960ee777fa068ull, 0xced533da348d8a02ull},
    {6, 0x499f15053d84265aull, 0x58d924dea74c6d73ull},
    {7, 0x5ef0beea508844b9ull, 0x12da855ab311f38cull},
    {8, 0x0109d1de1a8a375eull, 0xa9ab9f7733336fefull},
    {9, 0x9d66b1656fea843eull, 0xfe62f7c12deecb1cull},
    {10, 0x9d6dbfcb4d46961full, 0xc7c1d8afecb3582dull},
    {11, 0x209c12efa1a3d1a5ull, 0x6ba10791dd512da7ull},
    {12, 0xe9bf67a76786f8e3ull, 0xc8f6db51675ee11cull},
    {13, 0xbaf031466bb20ae9ull, 0xb1fbd0d8e033f036ull},
    {14, 0x9b6279f26204224aull, 0x313826ea3408d20eull},
    {15, 0x66fb5ec3be3611adull, 0x0d86491352bdfe26ull},
    {16, 0xa17795f73eb15e90ull, 0xde550ccfecbe6ebfull},
    {17, 0x43b6508285c6d8ecull, 0xdb450c772bf1bd7eull},
    {18, 0x8c70e793d0b335c4ull, 0x8c70e793d0b335c4ull},
    {19, 0x588f34d72e8c44cbull, 0x3ca5e39880117359ull},
};
// clang-format on

void ExpectEveryModeAsRecorded()
{
    for (const Recorded& r : kRecorded) {
        SCOPED_TRACE(r.mode);
        const uint64_t off = StrokeHash(r.mode, eSymmetryOff);
        const uint64_t mirrored = StrokeHash(r.mode, eSymmetryX);
        EXPECT_EQ(off, r.off);
        EXPECT_EQ(mirrored, r.mirrored);
    }
}

TEST(StrokeResultsParallel, EveryModeStepsAsRecorded) { ExpectEveryModeAsRecorded(); }

// The small scene's gathers are below the size at which the octree shares
// them with the workers; with tiny ranges every gather is shared, and every
// step still comes out as recorded.
TEST(StrokeResultsParallel, SharedGathersStepAsRecorded)
{
    const int old = GetOctTreeGatherRangeFaces();
    SetOctTreeGatherRangeFaces(16);
    ExpectEveryModeAsRecorded();
    SetOctTreeGatherRangeFaces(old);
}

// On two processors a fresh weighted gather takes the second half of its
// leaves on another thread and drops what the first half met; with tiny
// ranges every such gather is split so, and every step still comes out as
// recorded.
TEST(StrokeResultsParallel, GathersInHalvesOnTwoProcessorsStepAsRecorded)
{
    const TwoProcessors two;
    if (!two.Held()) GTEST_SKIP() << "needs two processors";
    ASSERT_EQ(KParallelProcessorCount(), 2);
    const int old = GetOctTreeGatherRangeFaces();
    SetOctTreeGatherRangeFaces(16);
    ExpectEveryModeAsRecorded();
    SetOctTreeGatherRangeFaces(old);
}

// The stroke passes and the in-step brushes' vertex passes split even the
// small scene's lists over the workers in small ranges, on any number of
// processors; every step still comes out as recorded on one thread.
TEST(StrokeResultsParallel, SmallStrokeRangesStepAsRecorded)
{
    const StrokeRangeScope ranges(16);
    const StepSharingScope sharing(1);
    ExpectEveryModeAsRecorded();
}

// Sharpen of more than one iteration smooths its region in the smoother's
// own passes between its workers' passes: in small ranges on the workers
// it steps as on one thread, and not as sharpen of one iteration.
TEST(StrokeResultsParallel, SharpenOfTwoIterationsStepsAsOnOneThread)
{
    auto twice = [](StrokeSceneNode& node) { node.settings.numSharpenIterations = 2; };
    for (int symmetry : {int(eSymmetryOff), int(eSymmetryX)}) {
        SCOPED_TRACE(symmetry);
        uint64_t one, split;
        {
            const StrokeRangeScope ranges(1 << 30);
            one = StrokeHash(eSculptSharpen, symmetry, twice);
        }
        {
            const StrokeRangeScope ranges(16);
            split = StrokeHash(eSculptSharpen, symmetry, twice);
        }
        EXPECT_EQ(one, split);
        EXPECT_NE(one, StrokeHash(eSculptSharpen, symmetry));
    }
}

// Push and pull along the average normal, mirrored in x, with the
// gathering's stored weights: a vertex takes the mirrored normal by the
// side of the mirror its stroke-start position lies on. Recorded before
// the workers' passes stopped reading positions they do not weigh with.
TEST(StrokeResultsParallel, MirroredAverageNormalPushAndPullStepAsRecorded)
{
    auto averageNormal = [](StrokeSceneNode& node) { node.settings.pushPullMode = ePushPullAverageNormal; };
    const struct {
        int mode;
        uint64_t hash;
    } recorded[] = {{eSculptPush, 0xeb6b9decf862b19aull}, {eSculptPull, 0xa5c7068b64984efdull}};
    for (const auto& r : recorded) {
        SCOPED_TRACE(r.mode);
        EXPECT_EQ(StrokeHash(r.mode, eSymmetryX, averageNormal), r.hash);
        EXPECT_NE(StrokeHash(r.mode, eSymmetryX), r.hash);
    }
}

}  // namespace

// With the undo capture and the redraw marks looked up on the workers in
// small stretches, every step still comes out as recorded, and undoing a
// stroke gives back the delta from before it, to the bit.
TEST(StrokeResultsParallel, BookkeepingOnTheWorkersStepsAsRecorded)
{
    const StepSharingScope sharing(1);
    const int old = GetStepBookkeepingRange();
    SetStepBookkeepingRange(16);
    ExpectEveryModeAsRecorded();
    for (int mode : {eSculptMove, eSculptPush, eSculptAttract, eSculptSmooth, eSculptFlatten, eSculptRestore}) {
        SCOPED_TRACE(mode);
        StrokeScene scene(4);
        StrokeSceneNode& node = scene.node;
        node.settings.sculptMode = mode;
        node.settings.paintPressMult = 0.5f;
        KSubdivMeshI* delta = node.Delta()->GetMesh();
        std::vector<KPoint3> before;
        for (int v = 0; v < delta->GetVertCount(); ++v) before.push_back(*delta->GetVert(v));
        const float radius = scene.RadiusFor(10.0);
        float angle = 0.3f;
        scene.Open(angle, radius, mode);
        for (int step = 1; step <= 6; ++step) {
            angle += 0.2f * radius / scene.sphereRadius;
            scene.Step(angle, step);
        }
        node.FinishTransform(true);
        ASSERT_TRUE(node.Delta()->Undo());
        int differing = 0;
        for (int v = 0; v < delta->GetVertCount(); ++v)
            differing += std::memcmp(delta->GetVert(v), &before[size_t(v)], sizeof(KPoint3)) != 0;
        EXPECT_EQ(differing, 0);
    }
    SetStepBookkeepingRange(old);
}
