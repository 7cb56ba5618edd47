#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "core/engine/KBrushVolume.h"
#include "core/foundation/KViewVolume.h"
#include "core/engine/tests/BrushTestNode.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;

TEST(KBrushVolume, SphereAndSegmentWeights)
{
    RampFalloff ramp;
    KBrushVolume sphere(nullptr, KPoint3(0, 0, 0), 2.0f, true, 0.5f, nullptr);
    EXPECT_TRUE(sphere.IsSphere());
    EXPECT_TRUE(sphere.IsFirstStep());
    EXPECT_FLOAT_EQ(sphere.GetWeight(KPoint3(1.9f, 0, 0)), 0.5f);  // no falloff: strength inside
    EXPECT_EQ(sphere.GetWeight(KPoint3(2, 0, 0)), 0.0f);           // the surface itself is outside
    EXPECT_FLOAT_EQ(sphere.GetDistance2(KPoint3(0, 3, 0)), 9.0f);

    KBrushVolume seg(nullptr, KPoint3(0, 0, 0), KPoint3(4, 0, 0), 1.0f, false, 1.0f, &ramp);
    EXPECT_FALSE(seg.IsSphere());
    EXPECT_FLOAT_EQ(seg.boundRadius, 3.0f);
    EXPECT_EQ(seg.mid, KPoint3(2, 0, 0));
    EXPECT_NEAR(seg.GetWeight(KPoint3(2, 0.5f, 0)), 0.5f, 1e-5f);          // across the body
    EXPECT_NEAR(seg.GetWeight(KPoint3(-0.5f, 0, 0)), 0.5f * 0.9f, 1e-5f);  // round end: 0.9 of the falloff
    EXPECT_NEAR(seg.GetWeight(KPoint3(4.5f, 0, 0)), 0.5f * 0.9f, 1e-5f);
    EXPECT_EQ(seg.GetWeight(KPoint3(2, 1.5f, 0)), 0.0f);
    EXPECT_FLOAT_EQ(seg.GetDistance2(KPoint3(1, 2, 0)), 4.0f);

    KBrushVolume plain(nullptr, KPoint3(0, 0, 0), KPoint3(4, 0, 0), 1.0f, false, 0.25f, nullptr);
    EXPECT_FLOAT_EQ(plain.GetWeight(KPoint3(-0.5f, 0, 0)), 0.25f);  // no falloff: 1 in the ends too
}

TEST(KBrushVolume, PatternFactorAndDegenerateFrame)
{
    FlatPattern pattern(0.5f, 0.0f);
    KBrushVolume seg(nullptr, KPoint3(0, 0, 0), KPoint3(4, 0, 0), 1.0f, false, 1.0f, nullptr);
    seg.SetPattern(&pattern, KPoint3(0, 0, 1), KPoint3(1, 0, 0), KPoint3(0, 1, 0));
    EXPECT_FLOAT_EQ(seg.patternUU, 1.0f);
    EXPECT_FLOAT_EQ(seg.GetWeight(KPoint3(2, 0.5f, 0)), 0.5f);
    EXPECT_FLOAT_EQ(seg.GetWeight(KPoint3(2, 1.0f, 0)), 1.0f);  // h = R: the swatch is not read

    // Parallel axes leave no frame: no pattern value, never a non-finite read.
    KBrushVolume sphere(nullptr, KPoint3(0, 0, 0), 1.0f, false, 1.0f, nullptr);
    sphere.SetPattern(&pattern, KPoint3(0, 0, 1), KPoint3(1, 0, 0), KPoint3(1, 0, 0));
    EXPECT_EQ(sphere.GetWeight(KPoint3(0.2f, 0, 0)), 0.0f);
}

TEST(KPlane, ConstructorsAndViewVolume)
{
    KPlane pn(KPoint3(0, 0, 2), KPoint3(0, 0, 2));
    EXPECT_FLOAT_EQ(pn.offset, -4.0f);
    EXPECT_FLOAT_EQ(pn.invLength, 0.5f);
    KPlane p3(KPoint3(0, 0, 1), KPoint3(1, 0, 1), KPoint3(0, 1, 1));
    EXPECT_EQ(p3.normal, KPoint3(0, 0, 1));
    EXPECT_FLOAT_EQ(p3.Value(KPoint3(5, 5, 3)), 2.0f);

    // A point brush seen along each axis: the footprint corners sit one
    // radius from the point, so the pyramid holds the brush centre and not
    // points beyond the rim, also when looking along x.
    const KPoint3 dirs[] = {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}, {-3, 0.01f, 0}};
    for (const KPoint3& dir : dirs) {
        KPoint3 target(0, 0, 0);
        KPoint3 eye = target - dir.Normalized() * 10.0f;
        KViewVolume v(nullptr, eye, dir, target, target, 1.0f);
        for (const KPlane& pl : v.planes) {
            EXPECT_TRUE(std::isfinite(pl.invLength)) << dir.x;
            EXPECT_GT(pl.normal.Length(), 0.0f);
        }
        int inside = 0;
        for (int i = 1; i < 5; ++i) inside += v.planes[i].Value(target) > 0.0f;
        EXPECT_TRUE(inside == 4 || inside == 0) << dir.x;  // consistently on one side of all four
        KPoint3 side = dir.Cross(KPoint3(0, 0, 1)).LengthSquared() > 0 ? dir.Cross(KPoint3(0, 0, 1)).Normalized()
                                                                         : KPoint3(1, 0, 0);
        int farInside = 0;
        for (int i = 1; i < 5; ++i) farInside += (v.planes[i].Value(target + side * 3.0f) > 0.0f) == (inside == 4);
        EXPECT_LT(farInside, 4) << dir.x;
    }
    // The top view keeps the planes of the unnormalised construction.
    KViewVolume top(nullptr, KPoint3(0, 0, 10), KPoint3(0, 0, -1), KPoint3(), KPoint3(), 1.0f);
    KPoint3 p = KPoint3(0, 0, -1).Cross(KPoint3(1, 0, 0));
    KPoint3 q = KPoint3(0, 0, -1).Cross(p);
    KPlane expected(KPoint3(0, 0, 10), p, q);
    EXPECT_EQ(top.planes[1].normal, expected.normal);
    EXPECT_FLOAT_EQ(top.planes[1].offset, expected.offset);
}

TEST(KNodeBrush, SnapCacheRemembersHitsAndMisses)
{
    BrushNode node;
    KPoint3 out;
    EXPECT_FALSE(node.SnapToSurface(KPoint3(1, 1, 1), out));  // no octree
    node.Bind(4);
    node.settings.symmetrySnapRadius = 0.5f;
    ASSERT_TRUE(node.SnapToSurface(KPoint3(1, 1, 0.25f), out));
    EXPECT_NEAR(out.z, 0.0f, 1e-6f);
    EXPECT_TRUE(node.HitCacheValid());

    // A miss is remembered: asking again with a larger radius does not search.
    const KPoint3 far(1, 1, 3);
    EXPECT_FALSE(node.SnapToSurface(far, out));
    node.settings.symmetrySnapRadius = 10.0f;
    EXPECT_FALSE(node.SnapToSurface(far, out));
    // Forgetting the query (as a stroke start does) searches again.
    node.ForgetSnap();
    EXPECT_FALSE(node.HitCacheValid());
    EXPECT_TRUE(node.SnapToSurface(far, out));
    EXPECT_NEAR(out.z, 0.0f, 1e-6f);
}

TEST(KNodeBrush, SymmetricGatheringsListEachElementOnce)
{
    BrushNode node;
    std::vector<int> verts;
    std::vector<KMeshFace*> faces;
    EXPECT_FALSE(node.GatherVerts(KPoint3(), 1.0f, verts));
    node.Bind(4);
    node.settings.symmetry = 0;  // not a mirror plane: the same sphere twice
    ASSERT_TRUE(node.GatherFacesAndVerts(KPoint3(2, 2, 0), 1.1f, faces, verts));
    EXPECT_EQ(std::set<int>(verts.begin(), verts.end()).size(), verts.size());
    EXPECT_EQ(std::set<KMeshFace*>(faces.begin(), faces.end()).size(), faces.size());

    // Mirror in x: the region round (-1, 2) misses the grid, round (1, 2)
    // gathers the same vertices as the unmirrored query there.
    node.settings.symmetry = eSymmetryX;
    std::vector<int> mirrored, plain;
    ASSERT_TRUE(node.GatherVerts(KPoint3(-1, 2, 0), 0.5f, mirrored));
    node.settings.symmetry = eSymmetryOff;
    ASSERT_TRUE(node.GatherVerts(KPoint3(1, 2, 0), 0.5f, plain));
    EXPECT_EQ(std::set<int>(mirrored.begin(), mirrored.end()), std::set<int>(plain.begin(), plain.end()));

    std::vector<KMeshFace*> inVolume;
    KBrushVolume sphere(&node, KPoint3(2, 2, 0), 0.6f, false, 1.0f, nullptr);
    EXPECT_TRUE(node.GatherFacesInVolume(sphere, inVolume));
    EXPECT_FALSE(inVolume.empty());
}

TEST(KNodeBrush, StartWeightsFirstFalloffAndSymmetry)
{
    BrushNode node;
    KStrokeSettings s;
    s.brushRadius = 1.0f;
    s.brushAxisU = KPoint3(1, 0, 0);
    s.brushAxisV = KPoint3(0, 1, 0);
    s.averagedNormal = KPoint3(0, 0, 1);
    FlatPattern pattern(0.5f, 0.25f);
    s.pattern = &pattern;
    const KPoint3 c(2, 0, 0);
    // Symmetry off: the pattern value, times the falloff when it is on.
    EXPECT_FLOAT_EQ(node.GetStartWeight(s, 0, KPoint3(2.5f, 0, 0), c), 0.5f);
    EXPECT_EQ(node.GetStartWeight(s, 0, KPoint3(3.5f, 0, 0), c), 0.0f);
    s.useFalloff = true;
    s.useFalloffCurve = false;  // linear ramp rim 0, centre 1
    EXPECT_FLOAT_EQ(node.GetStartWeight(s, 0, KPoint3(2.5f, 0, 0), c), 0.25f);
    // Symmetry on, falloff off: 1 inside either brush, the pattern ignored.
    s.useFalloff = false;
    s.symmetry = eSymmetryX;
    EXPECT_EQ(node.GetStartWeight(s, 0, KPoint3(-2.2f, 0, 0), c), 1.0f);
    EXPECT_EQ(node.GetStartWeight(s, 0, KPoint3(0, 0, 0), c), 0.0f);
    // UV form: the pattern factor only in pattern mode 2 with a channel.
    s.symmetry = eSymmetryOff;
    EXPECT_FLOAT_EQ(node.GetStartWeightUV(s, KPoint3(2.5f, 0, 0), c, 0), 1.0f);
}
