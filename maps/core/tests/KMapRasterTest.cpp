/*
 * Checks the map raster helpers on small inputs with known answers: the texel box around a UV
 * triangle, the sample positions within a texel, the verdict on a UV channel and the limits on a
 * map's size. The tests share no state. Within the UV checks the order counts, because one raster
 * keeps pointing at a channel that is edited between calls.
 */
#include <gtest/gtest.h>

#include "maps/core/KMapRaster.h"
#include "maps/core/tests/MapFixtures.h"

using namespace DorvantaSDK;

TEST(MapRaster, BoxSnapsEachAxisToItsOwnTexelGrid)
{
    // 640 x 480: u snaps to 1/640, v to 1/480.
    const float du = 1.0f / 640, dv = 1.0f / 480;
    KPoint2 lo, hi;
    ASSERT_TRUE(GetTexelBox(KPoint2(0.1003f, 0.2003f), KPoint2(0.3f, 0.2501f), KPoint2(0.2f, 0.4999f), du, dv, lo, hi));
    // The low edge rounds down to a texel border: 0.1003 * 640 = 64.19, which gives 64 / 640 =
    // 0.1.
    EXPECT_FLOAT_EQ(lo.u, std::trunc(0.1003f / du) * du);
    EXPECT_FLOAT_EQ(hi.u, (std::trunc(0.3f / du) + 1) * du);
    EXPECT_FLOAT_EQ(lo.v, std::trunc(0.2003f / dv) * dv);
    // The high edge is the border after the texel holding the largest corner: 0.4999 * 480 =
    // 239.95, which gives 240 / 480 = 0.5.
    EXPECT_FLOAT_EQ(hi.v, (std::trunc(0.4999f / dv) + 1) * dv);
    EXPECT_NE(lo.v, std::trunc(0.2003f / du) * du);  // not the u grid
    // Clamped to 0..1; a non-finite corner has no box.
    ASSERT_TRUE(GetTexelBox(KPoint2(-0.5f, 0.5f), KPoint2(1.5f, 0.7f), KPoint2(0.5f, 2.0f), du, dv, lo, hi));
    EXPECT_EQ(lo.u, 0.0f);
    EXPECT_EQ(hi.u, 1.0f);
    EXPECT_EQ(hi.v, 1.0f);
    EXPECT_FALSE(GetTexelBox(KPoint2(NAN, 0), KPoint2(1, 0), KPoint2(0, 1), du, dv, lo, hi));
}

TEST(MapRaster, SampleTables)
{
    const float w = 0.01f, u = 0.5f, v = 0.25f;
    KPoint2 out[kMapMaxSamples];
    struct Row {
        KMapSampleTable table;
        unsigned count;
        int n;
        float du0, dv0;  // first sample's offset in texel widths
        float du1, dv1;  // second sample's
    };
    const Row rows[] = {
        {kMapSamplesWide, 1, 1, 0, 0, 0, 0},          {kMapSamplesWide, 7, 1, 0, 0, 0, 0},
        {kMapSamplesWide, 2, 2, .3535f, .3535f, -.3535f, -.3535f},
        {kMapSamplesWide, 3, 3, .3535f, .3535f, 0, -.25f},
        {kMapSamplesWide, 4, 4, -.25f, 0, 0, -.25f},  {kMapSamplesWide, 5, 5, 0, 0, -.3535f, -.3535f},
        {kMapSamplesNarrow, 2, 2, .15f, .15f, -.15f, -.15f},
        {kMapSamplesNarrow, 3, 3, .25f, .25f, 0, -.25f},
        {kMapSamplesNarrow, 5, 5, 0, 0, -.25f, -.25f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "table " << r.table << " count " << r.count);
        // A wrong count ends the test here, since the entries read below might not have been
        // written.
        ASSERT_EQ(GetMapSamples(r.table, r.count, u, v, w, out), r.n);
        EXPECT_NEAR(out[0].u, u + r.du0 * w, 1e-7f);
        EXPECT_NEAR(out[0].v, v + r.dv0 * w, 1e-7f);
        if (r.n > 1) {
            EXPECT_NEAR(out[1].u, u + r.du1 * w, 1e-7f);
            EXPECT_NEAR(out[1].v, v + r.dv1 * w, 1e-7f);
        }
    }
}

TEST(MapRaster, UVChecks)
{
    KMesh mesh;
    KUVChannel uvs;
    maptest::MakeGrid(mesh, uvs, 2, maptest::Flat);
    const KMapRaster ok(&uvs, 8, 8, 1, kMapSamplesWide, false, nullptr);
    EXPECT_EQ(ok.CheckUVs(8), kMapBakeOk);
    // A face count of -1 skips the comparison that 7 fails below.
    EXPECT_EQ(ok.CheckUVs(-1), kMapBakeOk);
    EXPECT_EQ(ok.CheckUVs(7), kMapBakeFaceCountMismatch);
    const int32_t missing[3] = {0, -1, 2};
    uvs.SetFaceUVIndices(5, missing);
    EXPECT_EQ(ok.CheckUVs(8), kMapBakeMissingUVs);
    KUVChannel empty;
    EXPECT_EQ(KMapRaster(&empty, 8, 8, 1, kMapSamplesWide, false, nullptr).CheckUVs(0), kMapBakeNoFaces);
    // Face 5 still lacks a UV index here, so the zero width has to be reported ahead of it.
    EXPECT_EQ(KMapRaster(&uvs, 0, 8, 1, kMapSamplesWide, false, nullptr).CheckUVs(8), kMapBakeMissingInput);
}

TEST(MapRaster, SizeLimits)
{
    EXPECT_TRUE(IsValidMapSize(1, 1));
    EXPECT_TRUE(IsValidMapSize(16384, 16384));
    EXPECT_FALSE(IsValidMapSize(0, 512));
    EXPECT_FALSE(IsValidMapSize(100000, 100000));
    // 70000 * 70000 is 4.9e9, which 32 bits cannot hold: the product would wrap to 605032704.
    EXPECT_FALSE(IsValidMapSize(70000, 70000));
}
