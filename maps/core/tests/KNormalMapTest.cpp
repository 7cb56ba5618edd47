#include <gtest/gtest.h>

#include <cstring>

#include "core/foundation/KAdjFaceList.h"
#include "core/foundation/KCoreSettings.h"
#include "display/core/KDisplayCache.h"
#include "maps/core/KMapRaster.h"
#include "maps/core/tests/MapFixtures.h"
#include "maps/core/tests/TestMaps.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::maptest;

namespace {

void ExpectNear(const KPoint3& a, const KPoint3& b, float tol = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// A flat low surface (the unit square, z = 0, normal +z) and, as the high
// surface, a subdivided mesh of the same square with a delta that lifts
// every vertex: the high normals come from the lifted shape.
struct TwoSurfaces {
    KMesh low;
    KUVChannel lowUVs;
    std::unique_ptr<KSubdivMesh> high, delta;
    TestNormalMap map;

    // shape(u, v): the high surface's height over the square.
    explicit TwoSurfaces(const std::function<float(float, float)>& height, int n = 4)
    {
        MakeGrid(low, lowUVs, n, Flat);
        KMesh base;
        KUVChannel unused;
        MakeGrid(base, unused, n, Flat);
        high.reset(new KSubdivMesh(base));
        delta.reset(new KSubdivMesh(base));
        for (int i = 0; i < base.GetVertCount(); ++i) {
            const KPoint3 p = *base.GetVert(i);
            delta->SetGlobalVert(i, KPoint3(0, 0, height(p.x, p.y)));
        }
        map.Allocate(8, 8);
        map.SetTangentSpace(true);
        map.SetMeshes(high.get(), delta.get());
        map.SetLowMesh(&low);
        map.SetLowUVChannel(&lowUVs);
    }
    KPoint3 At(int row, int col) const { return map.GetNormals()[row * 8 + col]; }
};

// The unit square as a 4 x 4 grid, sculpted into the plane z = x, with the
// map's meshes set.
struct LiftedSquare {
    KMesh base;
    KUVChannel uvs;
    std::unique_ptr<KSubdivMesh> mesh, delta;
    TestNormalMap map;

    LiftedSquare()
    {
        MakeGrid(base, uvs, 4, Flat);
        mesh.reset(new KSubdivMesh(base));
        delta.reset(new KSubdivMesh(base));
        for (int i = 0; i < base.GetVertCount(); ++i) delta->SetGlobalVert(i, KPoint3(0, 0, base.GetVert(i)->x));
        map.SetMeshes(mesh.get(), delta.get());
    }
};

}  // namespace

TEST(NormalMap, ObjectSpaceBlendsTheSculptedNormals)
{
    // Every sculpted normal of the lifted square is (-1, 0, 1) / sqrt 2.
    LiftedSquare sq;
    TestNormalMap& map = sq.map;
    map.Allocate(8, 8);
    map.SetUVChannel(&sq.uvs);
    ASSERT_TRUE(map.Bake());
    const float s = 1.0f / std::sqrt(2.0f);
    for (int i = 0; i < 64; ++i) ExpectNear(map.GetNormals()[i], KPoint3(-s, 0, s));
    // The high mesh is the lifted shape.
    EXPECT_FLOAT_EQ(map.GetHighMesh()->GetVert(3)->z, map.GetHighMesh()->GetVert(3)->x);
}

TEST(NormalMap, FramesFromTheDisplayCacheAndFromTheTangents)
{
    // The lifted square: tangent along (1, 0, 1), bitangent (0, -1, 0) for
    // these counter-clockwise UVs; the normal (-1, 0, 1) / sqrt 2 from the
    // sculpted shape, and the same from the cross product of tangent and
    // bitangent.
    LiftedSquare sq;
    TestNormalMap& map = sq.map;
    map.GetDisplayCache()->CalcAll();
    const auto tangents = KNormalMap::CalcFaceTangents(map.GetHighMesh(), &sq.uvs);
    const auto fromCache = CalcMapVertexFrames(map.GetDisplayCache(), tangents);
    KAdjFaceList adjacency(map.GetHighMesh(), nullptr, nullptr);
    const auto fromTangents = CalcMapVertexFramesFromTangents(&adjacency, tangents);
    ASSERT_EQ(fromCache.size(), 25u);
    ASSERT_EQ(fromTangents.size(), 25u);
    const float s = 1.0f / std::sqrt(2.0f);
    for (const auto* frames : {&fromCache, &fromTangents}) {
        for (const KVertexFrame& f : *frames) {
            ExpectNear(f.normal, KPoint3(-s, 0, s));
            ExpectNear(f.tangent, KPoint3(s, 0, s));
            ExpectNear(f.bitangent, KPoint3(0, -1, 0));
        }
    }
    // A vertex no face uses, and records that do not fit the faces.
    KAdjFaceList loose(map.GetHighMesh()->GetFaces(), map.GetHighMesh()->GetFaceCount(), 26, nullptr, nullptr);
    const auto withLoose = CalcMapVertexFramesFromTangents(&loose, tangents);
    ASSERT_EQ(withLoose.size(), 26u);
    EXPECT_EQ(withLoose[25].normal, KPoint3());
    EXPECT_TRUE(CalcMapVertexFramesFromTangents(&adjacency, {}).empty());
    EXPECT_TRUE(CalcMapVertexFrames(static_cast<const KDisplayCache*>(nullptr), tangents).empty());
}

TEST(NormalMap, HighTangentSpaceOfTheSculptedSphereIsUp)
{
    // The sculpted normals in frames whose normals are those same normals:
    // every covered texel points (nearly) straight up, bump or not.
    SculptedSphere s;
    std::unique_ptr<KUVChannel> uvs(s.uvs.ExtractLevel(2));
    TestNormalMap map;
    map.Allocate(64, 32);
    map.SetMeshes(s.mesh.get(), s.delta.get());
    map.SetUVChannel(uvs.get());
    ASSERT_TRUE(map.BakeHighTangentSpace());
    int covered = 0;
    for (int i = 0; i < 64 * 32; ++i) {
        const KPoint3 n = map.GetNormals()[i];
        if (n == KPoint3()) continue;
        ++covered;
        EXPECT_GT(n.z, 0.99f) << i;
    }
    EXPECT_GT(covered, 64 * 32 * 9 / 10);
    EXPECT_EQ(map.progress.begins, 1);
    EXPECT_EQ(map.progress.ends, 1);

    TestNormalMap bare;
    bare.Allocate(4, 4);
    bare.SetMeshes(s.mesh.get(), s.delta.get());
    EXPECT_FALSE(bare.BakeHighTangentSpace());
    EXPECT_EQ(bare.progress.begins, 0);
    KUVChannel fewer;
    KMesh unused;
    MakeGrid(unused, fewer, 2, Flat);
    bare.SetUVChannel(&fewer);
    EXPECT_FALSE(bare.BakeHighTangentSpace());
    EXPECT_EQ(bare.GetBakeError(), kMapBakeFaceCountMismatch);
}

TEST(NormalMap, TangentSpaceOfAParallelHighSurfaceIsUp)
{
    // Above or below the low surface, tilted or not: rays along +N and -N
    // find it. The frame: tangent (1, 0, 0), bitangent (0, -1, 0) for these
    // counter-clockwise UVs; the plane z = 0.1 + x has the normal
    // (-1, 0, 1) / sqrt 2.
    const float s = 1.0f / std::sqrt(2.0f);
    struct Row {
        const char* name;
        std::function<float(float, float)> height;
        KPoint3 expected;
    } rows[] = {
        {"above", [](float, float) { return 0.25f; }, {0, 0, 1}},
        {"below", [](float, float) { return -0.25f; }, {0, 0, 1}},
        {"tilted", [](float x, float) { return 0.1f + x; }, {-s, 0, s}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TwoSurfaces t(r.height);
        ASSERT_TRUE(t.map.Bake());
        // Texels inside the square: on its rim the rays may pass the high
        // surface's edge.
        for (int i : {9, 27, 45, 54}) ExpectNear(t.map.GetNormals()[i], r.expected);
    }
}

TEST(NormalMap, TangentFramesOfTheNormalMapRunOppositeForCounterClockwiseUVs)
{
    KMesh mesh;
    KUVChannel uvs;
    MakeGrid(mesh, uvs, 1, Flat);
    const auto disp = KDisplacementMap::CalcFaceTangents(&mesh, &uvs);
    const auto norm = KNormalMap::CalcFaceTangents(&mesh, &uvs);
    ASSERT_EQ(norm.size(), 2u);
    // Counter-clockwise UVs have a negative determinant in this formula:
    // both maps then agree.
    ExpectNear(disp[0].tangent, norm[0].tangent);
    ExpectNear(disp[0].bitangent, norm[0].bitangent);
    // Mirror the layout (clockwise): the normal map's frame turns around.
    for (unsigned i = 0; i < uvs.GetUVCount(); ++i) uvs.SetUV(i, KPoint2(1.0f - uvs.GetUV(i).u, uvs.GetUV(i).v));
    const auto disp2 = KDisplacementMap::CalcFaceTangents(&mesh, &uvs);
    const auto norm2 = KNormalMap::CalcFaceTangents(&mesh, &uvs);
    ExpectNear(disp2[0].tangent, -norm2[0].tangent);
    ExpectNear(disp2[0].bitangent, -norm2[0].bitangent);
}

TEST(NormalMap, NearerHitWinsAndTiesGoAlongTheNormal)
{
    // Two high sheets: one 0.2 above tilted towards +x, one below tilted
    // towards -x. Which one is nearer decides; equal distances take the
    // one above (+N). Both distances shrink alike away from the centre.
    const float s = 1.0f / std::sqrt(2.0f);
    struct Row {
        float above, below;
        KPoint3 expected;
    } rows[] = {
        {0.2f, 0.3f, {s, 0, s}},
        {0.3f, 0.2f, {-s, 0, s}},
        {0.25f, 0.25f, {s, 0, s}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.above << " / " << r.below);
        // Each sheet: one quad reaching past the square.
        KMesh low, base;
        KUVChannel lowUVs, unused;
        MakeGrid(low, lowUVs, 1, Flat);
        base.Allocate(8, 4);
        const float zs[2] = {r.above, -r.below};
        for (int k = 0; k < 2; ++k) {
            const float slope = k == 0 ? -1.0f : 1.0f;  // normal tilted towards +x above, -x below
            for (int c = 0; c < 4; ++c) {
                const float x = (c == 1 || c == 2) ? 1.5f : -0.5f, y = (c >= 2) ? 1.5f : -0.5f;
                base.SetVert(4 * k + c, KPoint3(x, y, zs[k] + slope * (x - 0.5f)));
            }
            const int q[2][3] = {{0, 1, 2}, {0, 2, 3}};
            for (int t = 0; t < 2; ++t) {
                KMeshFace f;
                for (int j = 0; j < 3; ++j) f.v[j] = 4 * k + q[t][j];
                f.id = 2 * k + t;
                base.SetFace(2 * k + t, f);
            }
        }
        KSubdivMesh high(base), delta(base);
        delta.ZeroAllLevels();
        TestNormalMap map;
        map.Allocate(9, 9);
        map.SetTangentSpace(true);
        map.SetMeshes(&high, &delta);
        map.SetLowMesh(&low);
        map.SetLowUVChannel(&lowUVs);
        ASSERT_TRUE(map.Bake());
        // The texel at the square's centre.
        ExpectNear(map.GetNormals()[TexelAt(0.5f, 0.5f, 9, 9)], r.expected);
    }
}

TEST(NormalMap, TangentNormalFallsBackBelowPointThree)
{
    KVertexFrame up;
    up.tangent = KPoint3(1, 0, 0);
    up.bitangent = KPoint3(0, 1, 0);
    up.normal = KPoint3(0, 0, 1);
    const KPoint3 z(0, 0, 1), down(0, 0, -1), side(1, 0, 0.2f);
    struct Row {
        const char* name;
        KPoint3 nh, hn0, hn1, hn2, expected;
    } rows[] = {
        {"high normal kept", {0, 0.6f, 0.8f}, down, down, down, {0, 0.6f, 0.8f}},
        {"mean of the hit face", side, z, z, side, (z + z + side) * 0.33333f},
        {"first corner", side, z, down, down, z},
        {"straight up", down, side, down, side, z},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ExpectNear(KNormalMap::TangentNormal(up, r.nh, r.hn0, r.hn1, r.hn2), r.expected, 1e-6f);
    }
}

TEST(NormalMap, RaysMissingTheHighMeshLeaveTheTexelEmpty)
{
    // The high sheet covers only x < 0.5: texels over the rest keep zero.
    TwoSurfaces t([](float, float) { return 0.25f; });
    KMesh base;
    KUVChannel unused;
    MakeGrid(base, unused, 4, [](float u, float v) { return KPoint3(u * 0.5f, v, 0.25f); });
    KSubdivMesh high(base), delta(base);
    delta.ZeroAllLevels();
    t.map.SetMeshes(&high, &delta);
    ASSERT_TRUE(t.map.Bake());
    ExpectNear(t.At(4, 1), KPoint3(0, 0, 1));
    EXPECT_EQ(t.At(4, 6), KPoint3());
    // The process-wide culling flag is left as it was.
    EXPECT_TRUE(GetBackFaceCulling());

    // A ray looks a million units far: a sheet just inside that reach is found, one beyond is not.
    for (const float height : {900000.0f, 2000000.0f}) {
        SCOPED_TRACE(height);
        TwoSurfaces far([height](float, float) { return height; });
        ASSERT_TRUE(far.map.Bake());
        if (height < 1000000.0f)
            ExpectNear(far.At(4, 4), KPoint3(0, 0, 1));
        else
            EXPECT_EQ(far.At(4, 4), KPoint3());
    }
}

TEST(NormalMap, MissingInputsAndSelection)
{
    TestNormalMap bare;
    bare.Allocate(4, 4);
    EXPECT_FALSE(bare.Bake());
    bare.SetTangentSpace(true);
    EXPECT_FALSE(bare.Bake());
    EXPECT_EQ(bare.GetBakeError(), kMapBakeMissingInput);

    TwoSurfaces t([](float, float) { return 0.25f; });
    std::vector<unsigned char> sel(32, 0);
    sel[31] = 1;  // the top-right corner's upper triangle
    t.map.SetSelection(true, sel.data());
    ASSERT_TRUE(t.map.Bake());
    ExpectNear(t.At(7, 7), KPoint3(0, 0, 1));
    EXPECT_EQ(t.At(0, 0), KPoint3());
    EXPECT_EQ(t.At(4, 4), KPoint3());
}

// The tangent-space bake of the sculpted sphere on the pool and on one
// thread: the same bytes.
TEST(NormalMapParallel, SameMapOnAnyNumberOfWorkers)
{
    SculptedSphere s;
    std::unique_ptr<KMesh> low(s.mesh->GetLevelMesh(1));
    for (int i = 0; i < low->GetVertCount(); ++i) low->AddToVert(i, s.delta->GetGlobalVert(i));
    std::unique_ptr<KUVChannel> lowUVs(s.uvs.ExtractLevel(1));
    auto bake = [&](int minRows, std::vector<KPoint3>& out) {
        SetMapBakeMinRows(minRows);
        TestNormalMap map;
        map.Allocate(128, 64);
        map.SetTangentSpace(true);
        map.SetMeshes(s.mesh.get(), s.delta.get());
        map.SetLowMesh(low.get());
        map.SetLowUVChannel(lowUVs.get());
        ASSERT_TRUE(map.Bake());
        out.assign(map.GetNormals(), map.GetNormals() + 128 * 64);
    };
    const int saved = GetMapBakeMinRows();
    std::vector<KPoint3> pooled, single;
    bake(1, pooled);
    bake(1 << 20, single);
    SetMapBakeMinRows(saved);
    EXPECT_EQ(0, std::memcmp(pooled.data(), single.data(), pooled.size() * sizeof(KPoint3)));
}
