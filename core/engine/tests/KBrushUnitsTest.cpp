// Every brush does the same to a mesh whatever unit it was modelled in: one
// stroke of each sculpt mode on the stroke scene's sphere, and on the same
// sphere scaled by 0.001, 100 and 10,000 with its view, brush and stroke
// path scaled too. A brush's size follows the view, so every vertex should
// move s times as far on a mesh s times larger.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/engine/KSculptMode.h"
#include "core/engine/tests/StrokeScene.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;

namespace {

const float kScales[] = {0.001f, 100.0f, 10000.0f};

// The moves of one stroke of `mode` on the scene scaled by `scale`, divided
// by the scale: every vertex's delta after 8 steps of `stepAngle` along the
// path with a brush of `radius` at scale 1.
std::vector<KPoint3> RelativeMoves(int mode, int symmetry, float scale, float radius, float stepAngle)
{
    StrokeScene scene(1, scale);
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
    std::vector<KPoint3> moves(size_t(delta->GetVertCount()));
    for (int v = 0; v < delta->GetVertCount(); ++v) moves[size_t(v)] = *delta->GetVert(v) / scale;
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
};

// clang-format off
const Row kRows[] = {
    {eSculptMove, Expect::Same, "follows the view's drag"},
    {eSculptTwist, Expect::Same, ""},
    {eSculptLift, Expect::Same, ""},
    {eSculptSink, Expect::Same, ""},
    {eSculptInflate, Expect::Same, ""},
    {eSculptScreenSharpen, Expect::Same, ""},
    {eSculptScreenSmooth, Expect::Same, ""},
    {eSculptScreenRestore, Expect::Same, "towards the pose skin"},
    {eSculptPush, Expect::Same, "depth from the mesh's extent"},
    {eSculptPull, Expect::Same, "depth from the mesh's extent"},
    {eSculptAttract, Expect::Same, "pull and least distance taken on the reference size's scale"},
    {eSculptRepel, Expect::Same, "mirrored push taken on the reference size's scale"},
    // Smooth and relax blend by min(radius x strength, 1): a small mesh is
    // smoothed less in one stroke, never torn. They are kept as they are.
    {eSculptSmooth, Expect::Weakens, "blend min(R x strength, 1)"},
    {eSculptSharpen, Expect::Same, "radius taken on the reference size's scale"},
    {eSculptErase, Expect::Same, "towards the pose skin; stops within a share of the mesh"},
    {eSculptDrag, Expect::Same, ""},
    {eSculptFlatten, Expect::Same, ""},
    {eSculptRelax, Expect::Weakens, "blend min(R x strength, 1)"},
    {eSculptClone, Expect::Same, "paints textures only: moves no vertex"},
    {eSculptRestore, Expect::Same, "towards the entry; snaps within a share of the mesh"},
};
// clang-format on

// A move may differ from the unscaled one by this share of the sphere's
// radius: the float rounding of positions a scale apart, summed over the
// stroke's steps (flatten's differs most, by 2e-5 at scale 0.001).
const float kTolerance = 5e-5f;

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
            float largestAt[3];
            for (int k = 0; k < 3; ++k) {
                const float scale = kScales[k];
                SCOPED_TRACE(::testing::Message() << "scale " << scale);
                const std::vector<KPoint3> moves = RelativeMoves(row.mode, symmetry, scale, radius, stepAngle);
                ASSERT_EQ(moves.size(), base.size());
                largestAt[k] = Largest(moves);
                if (row.expect != Expect::Same) continue;
                float worst = 0.0f;
                for (size_t v = 0; v < moves.size(); ++v) worst = std::max(worst, (moves[v] - base[v]).Length());
                EXPECT_LE(worst, kTolerance * sphereRadius);
            }
            if (row.expect == Expect::Weakens) {
                // It moves at every scale, the least on the smallest mesh, and
                // never more than where its blend is full.
                EXPECT_GT(largestAt[0], 0.0f);
                EXPECT_LE(largestAt[0], Largest(base));
                EXPECT_LE(Largest(base), largestAt[2] + kTolerance * sphereRadius);
                EXPECT_LT(largestAt[2], sphereRadius);
            }
        }
    }
}

}  // namespace
