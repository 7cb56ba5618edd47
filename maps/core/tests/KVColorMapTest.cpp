/*
 * Bakes per-vertex colours into a small texel map and checks blending, paint over base, refusal of
 * bad inputs and sample placement. RGBTriangle wires a mesh, a UV set and a colour layer into an
 * in-memory map; a test alters the colours or swaps an input, calls Bake, then reads single texels
 * through TexelAt. The progress counters show how far a refused bake got, and the error code says
 * why it stopped.
 */
#include <gtest/gtest.h>

#include "core/subdiv/KColorDelta.h"
#include "maps/core/KMapRaster.h"
#include "maps/core/tests/MapFixtures.h"
#include "maps/core/tests/TestMaps.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::maptest;

namespace {

// One triangle with red, green and blue corners, UVs (0.1, 0.1), (0.9, 0.1),
// (0.1, 0.9), baked into 32 x 32 texels.
struct RGBTriangle {
    KMesh mesh{3, 1};
    KUVChannel uvs{0, 1, 3};
    KColorDelta colors{nullptr, 3, 1};
    // Declared last so that it is destroyed first, before the mesh, UVs and colours whose
    // addresses it was given.
    TestVColorMap map;

    RGBTriangle()
    {
        KMeshFace f;
        f.v[0] = 0, f.v[1] = 1, f.v[2] = 2;
        mesh.SetFace(0, f);
        const int32_t t[3] = {0, 1, 2};
        // UV index and vertex index agree, so vertex 0 is red at (0.1, 0.1), vertex 1 green and
        // vertex 2 blue.
        uvs.SetFaceUVIndices(0, t);
        uvs.SetUV(0, KPoint2(0.1f, 0.1f));
        uvs.SetUV(1, KPoint2(0.9f, 0.1f));
        uvs.SetUV(2, KPoint2(0.1f, 0.9f));
        colors.SetBaseColor(0, KPoint3(1, 0, 0));
        colors.SetBaseColor(1, KPoint3(0, 1, 0));
        colors.SetBaseColor(2, KPoint3(0, 0, 1));
        map.Allocate(32, 32);
        map.SetUVChannel(&uvs);
        map.SetSources(&colors, &mesh);
    }
};

}  // namespace

TEST(VColorMap, CornerColoursBlendAcrossTheTriangle)
{
    RGBTriangle t;
    ASSERT_TRUE(t.map.Bake());
    // The point is the triangle's UV centroid, (0.1 + 0.9 + 0.1) / 3 = 0.3667 on both axes, where
    // the three corner weights are equal. TexelAt truncates 31 x 0.3667 to 11, giving index 11 x
    // 32 + 11 = 363; the tolerance absorbs that rounding.
    const KPoint3 c = t.map.GetPixels()[TexelAt(0.3667f, 0.3667f, 32, 32)];
    EXPECT_NEAR(c.x, 1.0f / 3, 0.05f);
    EXPECT_NEAR(c.y, 1.0f / 3, 0.05f);
    EXPECT_NEAR(c.z, 1.0f / 3, 0.05f);
    // At (0.11, 0.11) green and blue weigh 0.01 / 0.8 = 0.0125 each, which leaves red 0.975.
    const KPoint3 red = t.map.GetPixels()[TexelAt(0.11f, 0.11f, 32, 32)];
    EXPECT_GT(red.x, 0.9f);
    // Outside the triangle: black.
    EXPECT_EQ(t.map.GetPixels()[TexelAt(0.8f, 0.8f, 32, 32)], KPoint3());
    // Texel 0 sits at the UV origin, short of the nearest corner at (0.1, 0.1).
    EXPECT_EQ(t.map.GetPixels()[0], KPoint3());
}

TEST(VColorMap, PaintedColourOverTheBase)
{
    RGBTriangle t;
    // Painted colour with alpha 1 replaces the base: base x (1 - a) + painted.
    for (int i = 0; i < 3; ++i) {
        t.colors.SetAlpha(i, 1.0f);
        t.colors.SetColor(i, KPoint3(0.5f, 0.25f, 0.0f));
    }
    ASSERT_TRUE(t.map.Bake());
    const KPoint3 c = t.map.GetPixels()[TexelAt(0.3f, 0.3f, 32, 32)];
    // All three corners carry the same paint, so blending changes nothing and the tolerance can be
    // tight.
    EXPECT_NEAR(c.x, 0.5f, 1e-5f);
    EXPECT_NEAR(c.y, 0.25f, 1e-5f);
}

TEST(VColorMap, RefusedInputs)
{
    RGBTriangle t;
    t.map.SetSources(nullptr, &t.mesh);
    EXPECT_FALSE(t.map.Bake());
    // A missing colour source is refused before the progress display starts, whereas the empty UV
    // set below is refused after it, and End must still be called.
    EXPECT_EQ(t.map.progress.begins, 0);
    KUVChannel none;
    RGBTriangle u;
    u.map.SetUVChannel(&none);
    EXPECT_FALSE(u.map.Bake());
    EXPECT_EQ(u.map.GetBakeError(), kMapBakeNoFaces);
    EXPECT_EQ(u.map.progress.ends, 1);
    // A UV set with more faces than the mesh would read faces it lacks.
    KMesh grid;
    KUVChannel more;
    // A 2 x 2 grid has 2 x 2 x 2 = 8 triangles against the single one in w's mesh.
    MakeGrid(grid, more, 2, Flat);
    RGBTriangle w;
    w.map.SetUVChannel(&more);
    EXPECT_FALSE(w.map.Bake());
    EXPECT_EQ(w.map.GetBakeError(), kMapBakeFaceCountMismatch);
}

TEST(VColorMap, SamplesFollowTheWideTable)
{
    TestVColorMap map;
    KPoint2 out[kMapMaxSamples];
    map.SetSampleCount(2);
    ASSERT_EQ(map.GetSamples(0.5f, 0.5f, 0.1f, 0.2f, out), 2);
    // The offset is 0.35355 x 0.1; scaling by the height 0.2 would give 0.0707 instead.
    EXPECT_FLOAT_EQ(out[0].u, 0.5f + 0.03535f);
    EXPECT_FLOAT_EQ(out[0].v, 0.5f + 0.03535f);  // the texel width on both axes
}
