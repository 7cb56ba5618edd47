// Smooth and relax strokes on the stroke scene at the sizes the stroke
// benchmark measures (about 100k and 1M vertices), checked against recorded
// hashes of the delta positions after every step. The recorded hashes were
// taken from the code before the smoothing steps kept their region's
// tables from one step to the next: a step that reads a stale table, a
// neighbour in the wrong list place or a value of the wrong generation
// shows here, at the sizes where the workers split the region.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/engine/tests/StrokeScene.h"
#include "core/foundation/tests/TwoProcessors.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;

namespace {

uint64_t HashDelta(StrokeSceneNode& node, uint64_t h)
{
    KSubdivMeshI* delta = node.Delta()->GetMesh();
    for (int v = 0, n = delta->GetVertCount(); v < n; ++v) h = HashBytes(h, delta->GetVert(v), sizeof(KPoint3));
    return h;
}

// Two strokes of `steps` steps each with a brush over about `percent` of
// the vertices, the second starting inside the first one's region (the
// benchmark's path); the hash of the delta after every step and at the
// end of each stroke. The rows run in order on one scene per size, each
// from where the one before left it.
uint64_t StrokesHash(StrokeScene& scene, int mode, double percent, int steps, int strokes = 2)
{
    StrokeSceneNode& node = scene.node;
    node.settings.sculptMode = mode;
    node.settings.paintPressMult = 0.5f;
    const float radius = scene.RadiusFor(percent);
    const float stepAngle = 0.2f * radius / scene.sphereRadius;
    uint64_t h = 1469598103934665603ull;
    float angle = 0.0f;
    for (int stroke = 0; stroke < strokes; ++stroke) {
        scene.Open(angle, radius, mode);
        for (int step = 1; step <= steps; ++step) {
            angle += stepAngle;
            scene.Step(angle, step);
            h = HashDelta(node, h);
        }
        scene.Close();
        h = HashDelta(node, h);
        angle -= stepAngle * float(steps) * 0.5f;
    }
    return h;
}

struct Recorded {
    int base;  // the scene's cube side
    int mode;
    double percent;
    uint64_t hash;
};

// clang-format off
const Recorded kRecorded[] = {
    {16, eSculptSmooth, 2.0, 0x556b63d9b6efdd98ull},
    {16, eSculptRelax, 2.0, 0x214b62f7c3d20973ull},
    {16, eSculptSmooth, 10.0, 0x8a648742eab01860ull},
    {16, eSculptRelax, 10.0, 0x6a4c77a82f3cbe3eull},
    {51, eSculptSmooth, 2.0, 0xb80d81e74d62d761ull},
    {51, eSculptRelax, 2.0, 0x6f352fb2c221d155ull},
};
// clang-format on

}  // namespace

TEST(SmoothStepsAtSize, StepAsRecorded)
{
    int base = 0;
    std::unique_ptr<StrokeScene> scene;
    for (const Recorded& r : kRecorded) {
        SCOPED_TRACE(::testing::Message() << "side " << r.base << ", mode " << r.mode << ", " << r.percent << "%");
        if (r.base != base) {
            scene.reset();
            scene.reset(new StrokeScene(r.base));
            base = r.base;
        }
        const uint64_t h = StrokesHash(*scene, r.mode, r.percent, 4);
        EXPECT_EQ(h, r.hash);
    }
}

// Long strokes with large brushes on a small scene: a stroke gives its
// slots to more vertices than the mesh holds, so the slots, and the face
// terms kept by them, are given up and found again in the middle of a
// stroke, some steps after the table first answered. Recorded from the
// code before the terms were kept in the stroke's table.
TEST(SmoothStepsAtSize, LongStrokesGiveUpTheirSlotsAsRecorded)
{
    // clang-format off
    const Recorded rows[] = {
        {4, eSculptSmooth, 10.0, 0xd758b2e0865774d5ull},
        {4, eSculptSmooth, 30.0, 0x328f884e7dd33773ull},
        {4, eSculptRelax, 30.0, 0x6c3e373d896d6d69ull},
    };
    // clang-format on
    StrokeScene scene(4);
    for (const Recorded& r : rows) {
        SCOPED_TRACE(::testing::Message() << "mode " << r.mode << ", " << r.percent << "%");
        EXPECT_EQ(StrokesHash(scene, r.mode, r.percent, 40, 1), r.hash);
    }
}

// On two processors the whole passes are cut four chunks to a worker (on
// all of them, above, into more and smaller ones), relax's each a compact
// part of the region: a worker that reads a neighbour's value another chunk
// has not yet written, or one of the wrong generation, or a weight taken
// from the wrong list place, shows in the hashes.
TEST(SmoothStepsAtSizeParallel, OnTwoProcessorsStepAsRecorded)
{
    const TwoProcessors two;
    if (!two.Held()) GTEST_SKIP() << "fewer than two processors";
    StrokeScene scene(16);
    for (const Recorded& r : kRecorded) {
        if (r.base != 16 || r.percent != 2.0) continue;
        SCOPED_TRACE(::testing::Message() << "mode " << r.mode);
        EXPECT_EQ(StrokesHash(scene, r.mode, r.percent, 4), r.hash);
    }
}
