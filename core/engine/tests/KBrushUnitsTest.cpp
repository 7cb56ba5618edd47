// Every brush does the same to a mesh whatever unit it was modelled in: one
// stroke of each sculpt mode on the stroke scene's sphere, and on the same
// sphere scaled by 0.00001 to 10,000 with its view, brush and stroke path
// scaled too. A brush's size follows the view, so every vertex should move
// s times as far on a mesh s times larger. Nor does another mesh sculpted
// under the same tool change what a stroke does to the sphere, whatever its
// size and place, the sphere leading it or following it: each mesh is
// brushed as it would be alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/engine/KSculptMode.h"
#include "core/engine/tests/StrokeScene.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;

namespace {

// From the smallest to the largest. At 0.00001 every side of the sphere's
// box is shorter than a ten-thousandth of a unit.
const float kScales[] = {0.00001f, 0.001f, 100.0f, 10000.0f};
const int kScaleCount = int(sizeof kScales / sizeof kScales[0]);

// The moves of one stroke of `mode` on the sphere of the scene scaled by
// `scale`, divided by the scale: every sphere vertex's delta after 8 steps
// of `stepAngle` along the path with a brush of `radius` at scale 1.
std::vector<KPoint3> RelativeMoves(int mode, int symmetry, float scale, float radius, float stepAngle,
                                   const Companion* companion = nullptr, bool flat = false)
{
    StrokeScene scene(1, scale, companion, flat);
    StrokeSceneNode& node = scene.node;
    // Something for restore to restore: the sculpt phase entered with the
    // sphere blown up by a tenth.
    KSubdivMeshI* entry = node.EntryCacheRef();
    const KMesh* start = node.GetSculptCache();
    for (int v = 0; v < entry->GetVertCount(); ++v) *entry->GetVert(v) = *start->GetVert(v) * 0.1f;
    node.settings.symmetry = symmetry;
    node.settings.sculptMode = mode;
    node.settings.paintPressMult = 0.5f;
    float angle = 0.3f;
    scene.Open(angle, radius * scale, mode);
    for (int step = 1; step <= 8; ++step) {
        angle += stepAngle;
        scene.Step(angle, step);
    }
    scene.Close();
    KSubdivMeshI* delta = node.Delta()->GetMesh();
    std::vector<KPoint3> moves(size_t(scene.vertCount));
    for (int v = 0; v < scene.vertCount; ++v) moves[size_t(v)] = *delta->GetVert(scene.sphereFirst + v) / scale;
    return moves;
}

float Largest(const std::vector<KPoint3>& moves)
{
    float most = 0.0f;
    for (const KPoint3& m : moves) most = std::max(most, m.Length());
    return most;
}

enum class Expect {
    Same,     // equal relative moves at every scale
    Weakens,  // weaker on smaller meshes, never stronger than on the largest
};

struct Row {
    int mode;
    Expect expect;
    const char* note;
    bool sized;  // its strength follows the size of the brushed mesh
};

// clang-format off
const Row kRows[] = {
    {eSculptMove, Expect::Same, "follows the view's drag", false},
    {eSculptTwist, Expect::Same, "", false},
    {eSculptLift, Expect::Same, "", false},
    {eSculptSink, Expect::Same, "", false},
    {eSculptInflate, Expect::Same, "", false},
    {eSculptScreenSharpen, Expect::Same, "", false},
    {eSculptScreenSmooth, Expect::Same, "", false},
    {eSculptScreenRestore, Expect::Same, "towards the pose skin", false},
    {eSculptPush, Expect::Same, "depth from the mesh's extent", true},
    {eSculptPull, Expect::Same, "depth from the mesh's extent", true},
    {eSculptAttract, Expect::Same, "pull and least distance taken on the reference size's scale", true},
    {eSculptRepel, Expect::Same, "mirrored push taken on the reference size's scale", true},
    // Smooth and relax blend by min(radius x strength, 1): a small mesh is
    // smoothed less in one stroke, never torn. They are kept as they are.
    {eSculptSmooth, Expect::Weakens, "blend min(R x strength, 1)", false},
    {eSculptSharpen, Expect::Same, "radius taken on the reference size's scale", true},
    {eSculptErase, Expect::Same, "towards the pose skin; stops within a share of the mesh", true},
    {eSculptDrag, Expect::Same, "", false},
    {eSculptFlatten, Expect::Same, "", false},
    {eSculptRelax, Expect::Weakens, "blend min(R x strength, 1)", false},
    {eSculptClone, Expect::Same, "paints textures only: moves no vertex", false},
    {eSculptRestore, Expect::Same, "towards the entry; snaps within a share of the mesh", true},
};
// clang-format on

// A move may differ from the unscaled one by this share of the sphere's
// radius: the float rounding of positions a scale apart, summed over the
// stroke's steps (flatten's differs most, by 2e-5 at scale 0.001).
const float kTolerance = 5e-5f;

float Worst(const std::vector<KPoint3>& moves, const std::vector<KPoint3>& base)
{
    float worst = 0.0f;
    for (size_t v = 0; v < moves.size() && v < base.size(); ++v) worst = std::max(worst, (moves[v] - base[v]).Length());
    return worst;
}

TEST(BrushUnits, EveryModeMovesTheSameShareAtEveryScale)
{
    StrokeScene unit(1);
    // A brush over about 10% of the vertices.
    const float radius = unit.RadiusFor(10.0);
    const float sphereRadius = unit.sphereRadius;
    const float stepAngle = 0.2f * radius / sphereRadius;
    for (const Row& row : kRows) {
        for (int symmetry : {int(eSymmetryOff), int(eSymmetryX)}) {
            SCOPED_TRACE(::testing::Message() << "mode " << row.mode << " (" << row.note << "), symmetry " << symmetry);
            const std::vector<KPoint3> base = RelativeMoves(row.mode, symmetry, 1.0f, radius, stepAngle);
            float largestAt[kScaleCount];
            for (int k = 0; k < kScaleCount; ++k) {
                const float scale = kScales[k];
                SCOPED_TRACE(::testing::Message() << "scale " << scale);
                const std::vector<KPoint3> moves = RelativeMoves(row.mode, symmetry, scale, radius, stepAngle);
                ASSERT_EQ(moves.size(), base.size());
                largestAt[k] = Largest(moves);
                if (row.expect == Expect::Same) EXPECT_LE(Worst(moves, base), kTolerance * sphereRadius);
            }
            if (row.expect == Expect::Weakens) {
                // It moves at every scale, the least on the smallest mesh, and
                // never more than where its blend is full.
                EXPECT_GT(largestAt[0], 0.0f);
                EXPECT_LE(largestAt[0], Largest(base));
                EXPECT_LE(Largest(base), largestAt[kScaleCount - 1] + kTolerance * sphereRadius);
                EXPECT_LT(largestAt[kScaleCount - 1], sphereRadius);
            }
        }
    }
}

// A flat mesh (one side of its box zero) is pushed and pulled the same share
// of its size in any unit too.
TEST(BrushUnits, FlatMeshesArePushedTheSameShareAtEveryScale)
{
    StrokeScene unit(1, 1.0f, nullptr, true);
    const float radius = unit.RadiusFor(10.0);
    const float stepAngle = 0.2f * radius;
    for (int mode : {int(eSculptPush), int(eSculptPull)}) {
        SCOPED_TRACE(::testing::Message() << "mode " << mode);
        const std::vector<KPoint3> base = RelativeMoves(mode, eSymmetryOff, 1.0f, radius, stepAngle, nullptr, true);
        ASSERT_GT(Largest(base), 0.0f);
        for (float scale : kScales) {
            SCOPED_TRACE(::testing::Message() << "scale " << scale);
            const std::vector<KPoint3> moves = RelativeMoves(mode, eSymmetryOff, scale, radius, stepAngle, nullptr, true);
            ASSERT_EQ(moves.size(), base.size());
            EXPECT_LE(Worst(moves, base), kTolerance);
        }
    }
}

// The other mesh of a multi-mesh sculpt, in sphere radii from the sphere's
// centre: none lies within the brush's reach of the stroke path.
// clang-format off
const Companion kCompanions[] = {
    {3.0f,  KPoint3(0.0f, 0.0f, -4.5f), false},  // a body below a head
    {1.0f,  KPoint3(40.0f, 0.0f, 0.0f), false},  // as large, far away
    {0.01f, KPoint3(0.0f, 0.0f, 1.5f),  false},  // small, close by
    {5.0f,  KPoint3(0.0f, 0.0f, -7.0f), true},   // the sphere follows a larger lead
};
// clang-format on

TEST(BrushUnits, AnotherMeshUnderTheToolChangesNoStroke)
{
    StrokeScene unit(1);
    const float radius = unit.RadiusFor(10.0);
    const float sphereRadius = unit.sphereRadius;
    const float stepAngle = 0.2f * radius / sphereRadius;
    for (const Row& row : kRows) {
        if (!row.sized) continue;
        SCOPED_TRACE(::testing::Message() << "mode " << row.mode << " (" << row.note << ")");
        const std::vector<KPoint3> alone = RelativeMoves(row.mode, eSymmetryOff, 1.0f, radius, stepAngle);
        for (const Companion& c : kCompanions) {
            SCOPED_TRACE(::testing::Message() << "other mesh of size " << c.size << " at (" << c.place.x << ", "
                                              << c.place.y << ", " << c.place.z << ")"
                                              << (c.leads ? " leading" : " following"));
            const std::vector<KPoint3> moves = RelativeMoves(row.mode, eSymmetryOff, 1.0f, radius, stepAngle, &c);
            ASSERT_EQ(moves.size(), alone.size());
            EXPECT_LE(Worst(moves, alone), kTolerance * sphereRadius);
        }
    }
}

}  // namespace
