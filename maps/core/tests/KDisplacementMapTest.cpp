#include <gtest/gtest.h>

#include <cstring>

#include "maps/core/KMapRaster.h"
#include "maps/core/tests/MapFixtures.h"
#include "maps/core/tests/TestMaps.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::maptest;

namespace {

// The unit square as a 4 x 4 grid in z = 0 with UVs equal to (x, y), every
// vertex displaced by the same vector, baked into a 16 x 16 map.
struct FlatBake {
    KMesh mesh, delta;
    KUVChannel uvs;
    TestDisplacementMap map;

    explicit FlatBake(const KPoint3& d, float scale = 1.0f, int n = 4)
    {
        MakeGrid(mesh, uvs, n, Flat);
        delta.Allocate(mesh.GetVertCount(), 0);
        for (int i = 0; i < delta.GetVertCount(); ++i) delta.SetVert(i, d);
        map.Allocate(16, 16);
        map.SetStrength(true, false, scale);
        map.SetDirections(true);
        map.SetUVChannel(&uvs);
        map.SetMeshes(&mesh, &delta);
    }
    float Strength(int row, int col) const { return map.GetStrengths()[row * 16 + col]; }
    KPoint3 Direction(int row, int col) const { return map.GetDirections()[row * 16 + col]; }
};

void ExpectNear(const KPoint3& a, const KPoint3& b, float tol = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

}  // namespace

TEST(DisplacementMap, StrengthIsTheSignedLengthOverTheScale)
{
    // Length 0.5 at scale 1 along the normal: 0.5 and the frame's up.
    // Against the normal: -0.5, unless unsigned. Past the scale: +-1.
    struct Row {
        KPoint3 d;
        bool unsignedStrength;
        float strength;
        KPoint3 dir;
    } rows[] = {
        {{0, 0, 0.5f}, false, 0.5f, {0, 0, 1}},
        {{0, 0, -0.5f}, false, -0.5f, {0, 0, -1}},
        {{0, 0, -0.5f}, true, 0.5f, {0, 0, -1}},
        {{0, 0, 2.0f}, false, 1.0f, {0, 0, 1}},
        {{0, 0, -3.0f}, false, -1.0f, {0, 0, -1}},
        // Tangent (1, 0, 0), bitangent (0, -1, 0) for these UVs.
        {{0.3f, 0.0f, 0.4f}, false, 0.5f, {0.6f, 0, 0.8f}},
        {{0.0f, 0.3f, 0.4f}, false, 0.5f, {0, -0.6f, 0.8f}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.d.x << " " << r.d.y << " " << r.d.z);
        FlatBake b(r.d);
        b.map.SetStrength(true, r.unsignedStrength, 1.0f);
        ASSERT_TRUE(b.map.Bake());
        for (int t : {0, 5, 15}) {
            EXPECT_NEAR(b.Strength(t, t), r.strength, 1e-5f);
            ExpectNear(b.Direction(t, 15 - t), r.dir);
        }
    }
}

TEST(DisplacementMap, OnlyWhatTheTrianglesCoverIsWritten)
{
    FlatBake b(KPoint3(0, 0, 0.5f));
    // Shrink the layout into the lower-left quarter.
    for (unsigned i = 0; i < b.uvs.GetUVCount(); ++i) {
        KPoint2 t = b.uvs.GetUV(i);
        b.uvs.SetUV(i, KPoint2(t.u * 0.5f, t.v * 0.5f));
    }
    ASSERT_TRUE(b.map.Bake());
    EXPECT_NEAR(b.Strength(2, 2), 0.5f, 1e-6f);
    for (int row : {9, 12, 15})
        for (int col = 0; col < 16; ++col) {
            EXPECT_EQ(b.Strength(row, col), 0.0f);
            EXPECT_EQ(b.Direction(row, col), KPoint3());
        }
}

TEST(DisplacementMap, ZeroAreaUVTriangleWritesNothing)
{
    FlatBake b(KPoint3(0, 0, 0.5f), 1.0f, 1);
    const int32_t same[3] = {0, 0, 0};
    b.uvs.SetFaceUVIndices(0, same);
    b.uvs.SetFaceUVIndices(1, same);
    ASSERT_TRUE(b.map.Bake());
    for (int i = 0; i < 256; ++i) EXPECT_EQ(b.map.GetStrengths()[i], 0.0f);
}

TEST(DisplacementMap, SelectedOnlySkipsFacesAndTheirProgress)
{
    FlatBake b(KPoint3(0, 0, 0.5f));
    std::vector<unsigned char> sel(32, 0);
    sel[0] = 1;  // the lower triangle of the first quad: below the diagonal
    b.map.SetSelection(true, sel.data());
    ASSERT_TRUE(b.map.Bake());
    EXPECT_NEAR(b.Strength(0, 2), 0.5f, 1e-6f);
    EXPECT_EQ(b.Strength(3, 0), 0.0f);  // above the diagonal: face 1
    EXPECT_EQ(b.Strength(8, 8), 0.0f);
    // 32 faces, a report every face; only face 0 reports.
    EXPECT_EQ(b.map.progress.fractions, std::vector<float>{0.0f});
    EXPECT_EQ(b.map.progress.begins, 1);
    EXPECT_EQ(b.map.progress.ends, 1);
}

TEST(DisplacementMap, ProgressAboutTwentyTimes)
{
    FlatBake b(KPoint3(0, 0, 0.5f), 1.0f, 8);  // 128 faces, step 6
    ASSERT_TRUE(b.map.Bake());
    ASSERT_EQ(b.map.progress.fractions.size(), 22u);
    EXPECT_EQ(b.map.progress.fractions[1], 6.0f / 128.0f);
}

TEST(DisplacementMap, RefusedInputsChangeNoTexel)
{
    {
        FlatBake b(KPoint3(0, 0, 0.5f));
        b.map.SetUVChannel(nullptr);
        EXPECT_FALSE(b.map.Bake());
        EXPECT_EQ(b.map.GetBakeError(), kMapBakeMissingInput);
        EXPECT_EQ(b.map.progress.begins, 0);  // nothing started
    }
    {
        FlatBake b(KPoint3(0, 0, 0.5f));
        KMesh fewer;
        KUVChannel uvs;
        MakeGrid(fewer, uvs, 3, Flat);
        b.map.SetUVChannel(&uvs);
        EXPECT_FALSE(b.map.Bake());
        EXPECT_EQ(b.map.GetBakeError(), kMapBakeFaceCountMismatch);
        EXPECT_EQ(b.map.progress.ends, 1);
        EXPECT_EQ(b.Strength(5, 5), 0.0f);
    }
    {
        FlatBake b(KPoint3(0, 0, 0.5f));
        const int32_t missing[3] = {0, 1, -1};
        b.uvs.SetFaceUVIndices(3, missing);
        EXPECT_FALSE(b.map.Bake());
        EXPECT_EQ(b.map.GetBakeError(), kMapBakeMissingUVs);
        EXPECT_EQ(b.Strength(5, 5), 0.0f);
    }
    {
        FlatBake b(KPoint3(0, 0, 0.5f));
        KMesh shortDelta(3, 0);
        b.map.SetMeshes(&b.mesh, &shortDelta);
        EXPECT_FALSE(b.map.Bake());
        EXPECT_EQ(b.map.GetBakeError(), kMapBakeMissingInput);
    }
}

TEST(DisplacementMap, OverlappingUVTrianglesAreRefused)
{
    // With any number of samples: a texel whose samples fall into two
    // neighbours is no overlap, one sample point inside two faces is.
    for (unsigned samples : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(samples);
        FlatBake b(KPoint3(0, 0, 0.5f));
        b.map.SetSampleCount(samples);
        // Face 9 takes the UVs of face 0: both cover the same texels.
        b.uvs.SetFaceUVIndices(9, b.uvs.GetFaceUVIndices(0));
        EXPECT_FALSE(b.map.Bake());
        EXPECT_EQ(b.map.GetBakeError(), kMapBakeOverlappingUVs);
        // Faces that only share edges do not overlap.
        FlatBake fine(KPoint3(0, 0, 0.5f));
        fine.map.SetSampleCount(samples);
        EXPECT_TRUE(fine.map.Bake());
    }
}

TEST(DisplacementMap, AllocateSizes)
{
    TestDisplacementMap map;
    map.Allocate(0, 64);
    EXPECT_EQ(map.GetWidth(), 0u);
    EXPECT_EQ(map.GetStrengths(), nullptr);
    map.Allocate(100000, 100000);
    EXPECT_EQ(map.GetWidth(), 0u);
    EXPECT_EQ(map.GetDirections(), nullptr);
    map.Allocate(32, 8);
    EXPECT_EQ(map.GetWidth(), 32u);
    EXPECT_EQ(map.GetHeight(), 8u);
    ASSERT_NE(map.GetStrengths(), nullptr);
}

// The same bake on the worker pool and on one thread gives the same bytes.
TEST(DisplacementMapParallel, SameMapOnAnyNumberOfWorkers)
{
    SculptedSphere s;
    auto bake = [&](int minRows, std::vector<float>& strengths, std::vector<KPoint3>& dirs) {
        SetMapBakeMinRows(minRows);
        TestDisplacementMap map;
        map.Allocate(256, 128);
        map.SetStrength(true, false, SculptedSphere::kBump);
        map.SetDirections(true);
        map.SetUVChannel(&s.uvs);
        map.SetMeshes(s.mesh.get(), s.delta.get());
        ASSERT_TRUE(map.Bake());
        strengths.assign(map.GetStrengths(), map.GetStrengths() + 256 * 128);
        dirs.assign(map.GetDirections(), map.GetDirections() + 256 * 128);
    };
    std::vector<float> s1, sN;
    std::vector<KPoint3> d1, dN;
    const int saved = GetMapBakeMinRows();
    bake(1, sN, dN);
    bake(1 << 20, s1, d1);
    SetMapBakeMinRows(saved);
    EXPECT_EQ(0, std::memcmp(s1.data(), sN.data(), s1.size() * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(d1.data(), dN.data(), d1.size() * sizeof(KPoint3)));
    // And the bump shows: the largest strength is near 1.
    EXPECT_GT(*std::max_element(s1.begin(), s1.end()), 0.95f);
}
