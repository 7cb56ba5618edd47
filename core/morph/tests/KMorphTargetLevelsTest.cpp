/*
 * Checks that a morph target's offsets, colours and base-cage values survive adding or dropping a
 * subdivision level. Two fixtures grow a 2 x 2 grid step by step and keep a topology cache for
 * each step, which the target is then given. The values are even over the mesh, because smoothing
 * equal values returns the same value and the expected result is known without repeating the
 * arithmetic. To go up, a target is filled first and the level added after; to go down, the levels
 * come first. The framed fixture subdivides UVs beside the mesh and keeps offsets in tangent
 * space.
 */
#include "core/morph/KMorphTarget.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/engine/tests/EngineFixtures.h"
#include "core/foundation/KChunkStream.h"
#include "core/subdiv/KColorDelta.h"
#include "core/morph/tests/StreamBytes.h"
#include "core/morph/tests/TestTarget.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KTopoCaches.h"
#include "core/subdiv/KUVSubdivChannel.h"

using namespace DorvantaSDK;
using DorvantaSDK::testing::TestTarget;

namespace {

// A 2 x 2 grid (9 base vertices) with quad levels made through topology
// caches, as the sculpt object keeps them.
struct QuadLevels : ::testing::Test {
    QuadLevels() : object(DorvantaSDK::testing::GridMesh(2)) {}

    void AddLevel()
    {
        // The cache is made for the level that is finest now and appended once the object has
        // grown by it, so cache k describes the step from level k to k + 1.
        KQuadLevelTopoCache* cache = new KQuadLevelTopoCache(object.GetLevelCount() - 1, true, false);
        ASSERT_TRUE(object.SubdivideQuadsCached(true, false, cache));
        caches.Append(cache);
    }

    // The target holds `value` on every vertex up to the current finest level.
    void Fill(TestTarget& t, const KPoint3& value)
    {
        KSubdivMesh offsets(object, false);
        // Global indices run through the coarser levels first, so the finest level's count covers
        // the whole mesh: 9 for the bare grid, 25 after one quad step (9 vertices, 12 edges, 4
        // faces).
        int n = offsets.GetLevelVertCount(offsets.GetLevelCount() - 1);
        for (int i = 0; i < n; ++i) offsets.SetGlobalVert(i, value);
        ASSERT_TRUE(t.SetFromSubdivMesh(&offsets));
    }

    int Finest() const { return object.GetLevelVertCount(object.GetLevelCount() - 1); }

    KSubdivMesh object;
    KTopoCaches caches;
};

void ExpectAll(const TestTarget& t, int n, const KPoint3& value)
{
    ASSERT_EQ(static_cast<int>(t.GetDeltaMap().size()), n);
    for (int i = 0; i < n; ++i) {
        ASSERT_NE(t.GetDeltaMap()[i], -1) << i;
        EXPECT_NEAR(t.GetDelta(i).x, value.x, 1e-6f) << i;
        EXPECT_NEAR(t.GetDelta(i).y, value.y, 1e-6f) << i;
        EXPECT_NEAR(t.GetDelta(i).z, value.z, 1e-6f) << i;
    }
}

} // namespace

// Subdividing offsets like positions keeps an even offset even on the new
// level, smoothing included.
TEST_F(QuadLevels, AnEvenOffsetStaysEvenOnANewLevel)
{
    TestTarget t(nullptr, 9);
    // The target is filled while the grid has one level, so Subdivide has nine offsets to carry to
    // the level that AddLevel then makes.
    Fill(t, KPoint3(1, 2, 3));
    AddLevel();
    KSubdivMesh scratch(object, false);
    ASSERT_TRUE(t.Subdivide(&scratch, &caches));
    ExpectAll(t, Finest(), KPoint3(1, 2, 3));

    TestTarget framed(nullptr, 9);
    // The object already has its new level here, so a copy with that level removed supplies the
    // shape for the nine base offsets.
    KSubdivMesh before(object, false);
    before.RemoveTopLevel();
    KSubdivMesh offsets(before, false);
    for (int i = 0; i < 9; ++i) offsets.SetGlobalVert(i, KPoint3(1, 2, 3));
    framed.SetFromSubdivMesh(&offsets);
    KSubdivMesh scratch2(object, false);
    KSubdivMesh* shape = nullptr;
    // With null bases no tangent frames take part, so the result equals that of the plain form.
    // The shape handed back has the level count from before the step and belongs to the caller.
    ASSERT_TRUE(framed.SubdivideXfn(&scratch2, nullptr, &caches, &shape));
    ExpectAll(framed, Finest(), KPoint3(1, 2, 3));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->GetLevelCount(), 1);
    delete shape;

    // A target without deltas succeeds and stays without them, rather than gaining a set of zeros.
    TestTarget none(nullptr, 9);
    KSubdivMesh scratch3(object, false);
    EXPECT_TRUE(none.Subdivide(&scratch3, &caches));
    EXPECT_FALSE(none.HasDeltas());
}

TEST_F(QuadLevels, DroppingTheFinestLevelKeepsTheCoarserOffsets)
{
    AddLevel();
    AddLevel();
    int coarse = object.GetLevelVertCount(1);
    TestTarget cropped(nullptr, 9);
    Fill(cropped, KPoint3(0, 0, 1));
    ASSERT_TRUE(cropped.DeleteTopLevel(&object, nullptr, &caches));
    ExpectAll(cropped, coarse, KPoint3(0, 0, 1));

    // With base positions the offsets go through the target's own shape.
    TestTarget shaped(nullptr, 9);
    Fill(shaped, KPoint3(0, 0, 1));
    // All nine base positions lie at one point away from the grid, and the even offset must still
    // come back unchanged.
    std::vector<KPoint3> base(9, KPoint3(5, 5, 5));
    shaped.SetBaseVerts(base.data(), 9);
    ASSERT_TRUE(shaped.DeleteTopLevel(&object, nullptr, &caches));
    ExpectAll(shaped, coarse, KPoint3(0, 0, 1));

    KSubdivMesh neutral(object, false);
    neutral.ZeroAllLevels();
    TestTarget xfn(nullptr, 9);
    Fill(xfn, KPoint3(0, 0, 1));
    xfn.SetBaseVerts(base.data(), 9);
    ASSERT_TRUE(xfn.DeleteTopLevelXfn(&neutral, &object, nullptr, &caches));
    ExpectAll(xfn, coarse, KPoint3(0, 0, 1));
}

TEST_F(QuadLevels, PosedSubdivisionNeedsBasePositions)
{
    TestTarget t(nullptr, 9);
    Fill(t, KPoint3(1, 0, 0));
    AddLevel();
    // The old neutral has the target's level count and the new one the object's. The first call
    // fails for want of base positions, yet the target keeps its offsets, so the same one can be
    // used again below.
    KSubdivMesh oldNeutral(object, false);
    oldNeutral.RemoveTopLevel();
    oldNeutral.ZeroAllLevels();
    KSubdivMesh newNeutral(object, false);
    newNeutral.ZeroAllLevels();
    EXPECT_FALSE(t.SubdivideXfnPosed(&oldNeutral, &newNeutral, nullptr, &caches));

    std::vector<KPoint3> base(9);
    for (int i = 0; i < 9; ++i) base[i] = *object.GetLevelVert(i, 0);
    t.SetBaseVerts(base.data(), 9);
    ASSERT_TRUE(t.SubdivideXfnPosed(&oldNeutral, &newNeutral, nullptr, &caches));
    ExpectAll(t, Finest(), KPoint3(1, 0, 0));
}

// ------------------------------------------------------------ through frames

namespace {

// A flat 2 x 2 grid whose UV set is the grid turned in its plane: every
// corner has the same tangent frame, and it is not the identity, so an offset
// kept in tangent space differs from its object-space form but an even
// tangent-space offset stays even through every conversion.
struct FramedLevels : ::testing::Test {
    FramedLevels() : object(9, 8), uvs(new KUVSubdivChannel())
    {
        const int n = 2;
        uvs->Allocate(8, 9);
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                float x = float(i) / n, y = float(j) / n;
                object.SetVert(j * (n + 1) + i, KPoint3(x, y, 0.0f));
                // The matrix is a rotation, since 0.6 * 0.6 + 0.8 * 0.8 = 1. The grid corner (1,
                // 0) maps to (0.6, 0.8).
                uvs->SetUV(j * (n + 1) + i, KPoint2(0.6f * x - 0.8f * y, 0.8f * x + 0.6f * y));
            }
        int f = 0;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                // For i = j = 0 this gives a = 0, b = 1, c = 4, d = 3, so the triangles (0, 1, 4)
                // and (0, 4, 3) share the diagonal from 0 to 4.
                const int a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
                const int32_t t0[3] = {a, b, c}, t1[3] = {a, c, d};
                KMeshFace f0(a, b, c, f);
                // The diagonal is edge 2 of this triangle and edge 0 of the next, and it is left
                // unflagged in both, so that the pair reads as one quad when quads are subdivided.
                f0.flags = KMeshFace::kEdge0 | KMeshFace::kEdge1;
                object.SetFace(f, f0);
                uvs->SetFaceUVIndices(f++, t0);
                KMeshFace f1(a, c, d, f);
                f1.flags = KMeshFace::kEdge1 | KMeshFace::kEdge2;
                object.SetFace(f, f1);
                uvs->SetFaceUVIndices(f++, t1);
            }
        uvs->MakeLevels();
    }

    void AddLevel()
    {
        KQuadLevelTopoCache* cache = new KQuadLevelTopoCache(object.GetLevelCount() - 1, true, false);
        ASSERT_TRUE(object.SubdivideQuadsCached(true, false, cache));
        // The UV channel takes the same cache as the object, which keeps the levels of both in
        // step.
        ASSERT_TRUE(uvs->SubdivideQuadsCached(cache, false));
        caches.Append(cache);
    }

    std::unique_ptr<KMeshBasesUV2> Bases() { return std::make_unique<KMeshBasesUV2>(&object, uvs.get(), 0); }

    int Finest() const { return object.GetLevelVertCount(object.GetLevelCount() - 1); }

    KSubdivMesh object;
    std::unique_ptr<KUVSubdivChannel> uvs;
    KTopoCaches caches;
};

void FillTo(TestTarget& t, const KSubdivMesh& like, int n, const KPoint3& value)
{
    KSubdivMesh offsets(like, false);
    for (int i = 0; i < n; ++i) offsets.SetGlobalVert(i, value);
    ASSERT_TRUE(t.SetFromSubdivMesh(&offsets));
}

} // namespace

TEST_F(FramedLevels, EvenTangentOffsetsStayEvenThroughLevelChanges)
{
    const KPoint3 c(0.25f, -0.5f, 1.0f);
    TestTarget t(nullptr, 9);
    FillTo(t, object, 9, c);
    AddLevel();
    auto bases = Bases();
    KSubdivMesh scratch(object, false);
    ASSERT_TRUE(t.SubdivideXfn(&scratch, bases.get(), &caches));
    ExpectAll(t, Finest(), c);
    // The target took the object's base positions as its own.
    ASSERT_NE(t.GetBaseVerts(), nullptr);
    EXPECT_EQ(t.GetBaseVerts()[4], *object.GetLevelVert(4, 0));

    AddLevel();
    // The bases are made again because the object and the UVs have gained a level since the last
    // set.
    bases = Bases();
    KSubdivMesh scratch2(object, false);
    ASSERT_TRUE(t.SubdivideXfn(&scratch2, bases.get(), &caches));
    ExpectAll(t, Finest(), c);

    int coarse = object.GetLevelVertCount(1);
    ASSERT_TRUE(t.DeleteTopLevel(&object, bases.get(), &caches));
    ExpectAll(t, coarse, c);
}

TEST_F(FramedLevels, CageTakesTheTangentFormOfTheBaseOffsets)
{
    AddLevel();
    auto fine = Bases();
    KSubdivMesh base(object, false);
    while (base.GetLevelCount() > 1) base.RemoveTopLevel();
    KMeshBasesUV2 cage(&base, uvs.get(), 0);
    // Mode 1 here differs from the cage's 0, so the checks at the end show that RebuildProxy
    // leaves both modes as it found them.
    fine->SetInverseMode(1);

    const KPoint3 c(1, 0, 0);
    TestTarget t(nullptr, 9);
    FillTo(t, object, Finest(), c);
    // A cage from another mesh, with (7, 7, 7) at vertex 0 and zeros elsewhere, replaces the one
    // that FillTo derived. None of it may be left after the rebuild.
    auto wrong = DorvantaSDK::testing::GridMesh(2);
    KSubdivMesh zero(wrong);
    zero.ZeroAllLevels();
    zero.SetGlobalVert(0, KPoint3(7, 7, 7));
    t.SetProxyFromSubdivMesh(&zero);

    t.RebuildProxy(fine.get(), &cage);
    ASSERT_EQ(t.GetProxyDeltas().size(), 9u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(t.GetProxyDelta(i).x, c.x, 1e-5f) << i;
        EXPECT_NEAR(t.GetProxyDelta(i).y, c.y, 1e-5f) << i;
        EXPECT_NEAR(t.GetProxyDelta(i).z, c.z, 1e-5f) << i;
    }
    EXPECT_EQ(fine->GetInverseMode(), 1);
    EXPECT_EQ(cage.GetInverseMode(), 0);
}

TEST_F(QuadLevels, ColoursFollowANewLevel)
{
    TestTarget t(nullptr, 9);
    KChunkStream s;
    DorvantaSDK::testing::Bytes body;
    body.Begin(16);
    for (int i = 0; i < 9; ++i)
        body.Begin(22).Begin(18).Int(i).End().Begin(23).Float4(0.5f, 0.25f, 0.0f, 1.0f).End().End();
    body.End();
    DorvantaSDK::testing::LoadForRead(s, body);
    ASSERT_EQ(t.Read(s), 0);

    KColorDelta colors(nullptr, 9, 8);
    // The colour store copies the faces while the object still has one level, and then takes the
    // same step as the object through cache 0.
    colors.CopyFacesFrom(object);
    AddLevel();
    ASSERT_TRUE(colors.SubdivideQuads(static_cast<KQuadLevelTopoCache*>(caches.GetCache(0)), false));
    // The engine hands over its store, painted, at the level below the new
    // one; what the target carries replaces that paint.
    ASSERT_TRUE(colors.SetLevel(0));
    for (int i = 0; i < 9; ++i) colors.PaintColor(i, 1.0f, KPoint3(0.9f, 0.9f, 0.9f));
    colors.Propagate();
    ASSERT_TRUE(t.SubdivideColors(&colors));
    ASSERT_EQ(static_cast<int>(t.GetColorMap().size()), Finest());
    for (int i = 0; i < Finest(); ++i) {
        ASSERT_NE(t.GetColorMap()[i], -1) << i;
        EXPECT_NEAR(t.GetColorDelta(i).r, 0.5f, 1e-6f) << i;
        EXPECT_NEAR(t.GetColorDelta(i).g, 0.25f, 1e-6f) << i;
        EXPECT_NEAR(t.GetColorDelta(i).a, 1.0f, 1e-6f) << i;
    }

    // Without colours of its own a target succeeds and takes nothing from the store, painted or
    // not.
    TestTarget plain(nullptr, 9);
    EXPECT_TRUE(plain.SubdivideColors(&colors));
    EXPECT_TRUE(plain.GetColorMap().empty());
}
