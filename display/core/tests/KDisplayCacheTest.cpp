#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <memory>
#include <vector>

#include "core/engine/tests/EngineFixtures.h"
#include "core/foundation/KAdjFaceList.h"
#include "core/foundation/KCoreSettings.h"
#include "core/foundation/KFlatVertAdjacency.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KParallelFor.h"
#include "core/subdiv/KColorDelta.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KSubdivMeshComp.h"
#include "maps/core/KCalcVertNormalsCallback.h"
#include "display/core/KDisplayCache.h"
#include "display/core/tests/TestLevelMesh.h"

using namespace DorvantaSDK;

namespace {

typedef TestLevelMesh::Level Level;

// Level 0: a unit square of two faces in the z = 0 plane and a fifth vertex
// on no face. Level 1: the same vertices and a raised centre vertex 5, four
// faces around it.
std::vector<Level> SquareLevels()
{
    Level l0;
    l0.verts = {KPoint3(0, 0, 0), KPoint3(1, 0, 0), KPoint3(1, 1, 0), KPoint3(0, 1, 0), KPoint3(2, 2, 2)};
    l0.faces = {KMeshFace(0, 1, 2, 0), KMeshFace(0, 2, 3, 1)};
    Level l1;
    l1.verts = l0.verts;
    l1.verts.push_back(KPoint3(0.5f, 0.5f, 1));
    l1.faces = {KMeshFace(0, 1, 5, 0), KMeshFace(1, 2, 5, 1), KMeshFace(2, 3, 5, 2), KMeshFace(3, 0, 5, 3)};
    return {l0, l1};
}

// The same topology with every offset zero.
std::vector<Level> ZeroLevels()
{
    std::vector<Level> ls = SquareLevels();
    for (Level& l : ls)
        for (KPoint3& p : l.verts) p = KPoint3();
    return ls;
}

void ExpectNear(const KPoint3& a, const KPoint3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-6f);
    EXPECT_NEAR(a.y, b.y, 1e-6f);
    EXPECT_NEAR(a.z, b.z, 1e-6f);
}

// An n x n grid of vertices (x, y, height(x, y)), each square split into
// two triangles.
template <class Height>
Level Grid(int n, Height height)
{
    Level l;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) l.verts.push_back(KPoint3(float(c), float(r), height(c, r)));
    for (int r = 0; r + 1 < n; ++r)
        for (int c = 0; c + 1 < n; ++c) {
            const int a = r * n + c, b = a + 1, d = a + n, e = d + 1;
            l.faces.push_back(KMeshFace(a, b, e, static_cast<int>(l.faces.size())));
            l.faces.push_back(KMeshFace(a, e, d, static_cast<int>(l.faces.size())));
        }
    return l;
}

KPoint3 Unit(float x, float y, float z)
{
    KPoint3 p(x, y, z);
    p.Normalize();
    return p;
}

}  // namespace

TEST(DisplayCache, FullRecomputeAddsTheDeltaAndAveragesFaceNormals)
{
    TestLevelMesh source(SquareLevels()), delta(ZeroLevels());
    delta.Move(1, KPoint3(0, 0, 1));
    KDisplayCache cache(nullptr, &source, &delta, static_cast<KColorDelta*>(nullptr));
    EXPECT_EQ(cache.GetVertCount(), 5);
    EXPECT_EQ(cache.GetFaceCount(), 2);
    EXPECT_EQ(cache.GetLevel(), -1);
    EXPECT_FALSE(cache.HasColors());
    EXPECT_EQ(cache.GetValue(0), 0.0f);
    *cache.GetVertNormal(4) = KPoint3(0, 1, 0);  // vertex 4 lies on no face
    cache.SetLevel(0);
    cache.CalcAll();

    ExpectNear(*cache.GetPosition(1), KPoint3(1, 0, 1));
    ExpectNear(*cache.GetPosition(2), KPoint3(1, 1, 0));
    const KPoint3 f0 = Unit(-1, 1, 1), f1(0, 0, 1);
    ExpectNear(*cache.GetFaceNormal(0), f0);
    ExpectNear(*cache.GetFaceNormal(1), f1);
    // Each face counts once, whatever its size.
    ExpectNear(*cache.GetVertNormal(0), (f0 + f1).Normalized());
    ExpectNear(*cache.GetVertNormal(1), f0);
    ExpectNear(*cache.GetVertNormal(4), KPoint3(0, 1, 0));
    EXPECT_EQ(cache.GetPosition(5), nullptr);
    EXPECT_EQ(cache.GetFaceNormal(2), nullptr);
}

TEST(DisplayCache, DirtyBoxTakesEachRecordedVertexOnce)
{
    TestLevelMesh source(SquareLevels()), delta(ZeroLevels());
    KDisplayCache cache(nullptr, &source, &delta, static_cast<KColorDelta*>(nullptr));
    cache.SetLevel(0);
    cache.CalcAll();
    KPoint3 mn, mx;
    cache.VertChanged(2);
    cache.VertChanged(2);
    cache.VertChanged(5);   // == vertex count: ignored
    cache.VertChanged(-1);
    cache.GetDirtyBox(0, mn, mx);
    EXPECT_EQ(mn, KPoint3(1, 1, 0));
    EXPECT_EQ(mx, KPoint3(1, 1, 0));
    cache.VertChanged(4);
    cache.GetDirtyBox(0, mn, mx);
    EXPECT_EQ(mn, KPoint3(1, 1, 0));
    EXPECT_EQ(mx, KPoint3(2, 2, 2));
    int recorded = 0;
    for (int i = 0; i < cache.GetThreadCount(); ++i) {
        struct Count : KIndexCache::NodeCallback {
            int n = 0;
            bool Visit(int32_t*) override { return ++n, true; }
        } count;
        cache.GetThreadData(i)->changedVerts.ForEach(&count);
        recorded += count.n;
    }
    EXPECT_EQ(recorded, 2);
}

TEST(DisplayCache, AVertexAtTheOriginThatStaysLeavesTheBoxEmpty)
{
    TestLevelMesh source(SquareLevels()), delta(ZeroLevels());
    KDisplayCache cache(nullptr, &source, &delta, static_cast<KColorDelta*>(nullptr));
    cache.SetLevel(0);
    cache.CalcAll();
    cache.VertChanged(0);
    cache.CalcChanged(true);
    KPoint3 mn(9, 9, 9), mx(9, 9, 9);
    cache.GetDirtyBox(0, mn, mx);
    EXPECT_EQ(mn, KPoint3());
    EXPECT_EQ(mx, KPoint3());
}

TEST(DisplayCache, ResetRotatesTheBoxesOnlyAfterADirtyDraw)
{
    TestLevelMesh source(SquareLevels()), delta(ZeroLevels());
    KDisplayCache cache(nullptr, &source, &delta, static_cast<KColorDelta*>(nullptr));
    cache.SetLevel(0);
    cache.CalcAll();
    cache.VertChanged(4);
    cache.ResetChanged();
    KPoint3 mn, mx;
    cache.GetDirtyBox(0, mn, mx);
    EXPECT_EQ(mx, KPoint3(2, 2, 2));  // kept: nothing was drawn
    cache.GetDirtyBox(1, mn, mx);
    EXPECT_EQ(mx, KPoint3());
    cache.VertChanged(4);  // recorded anew: the sets were emptied
    cache.SetDirtyDrawn(true);
    cache.ResetChanged();
    EXPECT_FALSE(cache.IsDirtyDrawn());
    cache.GetDirtyBox(0, mn, mx);
    EXPECT_EQ(mn, KPoint3());
    EXPECT_EQ(mx, KPoint3());
    cache.GetDirtyBox(1, mn, mx);
    EXPECT_EQ(mn, KPoint3(2, 2, 2));
    EXPECT_EQ(mx, KPoint3(2, 2, 2));
}

TEST(DisplayCache, NewMeshCountsAndSavedNormals)
{
    TestLevelMesh source(SquareLevels()), delta(ZeroLevels());
    KDisplayCache cache(nullptr, &source, &delta, static_cast<KColorDelta*>(nullptr));
    cache.SetLevel(0);
    cache.CalcAll();
    ASSERT_TRUE(cache.SaveNormals());
    ExpectNear(*cache.GetSavedNormal(2), KPoint3(0, 0, 1));

    TestLevelMesh bigger(SquareLevels()), biggerDelta(ZeroLevels());
    bigger.SetCurrentLevel(1);
    biggerDelta.SetCurrentLevel(1);
    cache.SetMesh(&bigger, &biggerDelta);
    EXPECT_EQ(cache.GetVertCount(), 6);
    EXPECT_EQ(cache.GetFaceCount(), 4);
    EXPECT_EQ(cache.GetSavedNormal(2), nullptr);  // dropped with the old mesh
    EXPECT_EQ(cache.GetLevel(), 0);               // the level is kept
    cache.SetLevel(1);
    cache.CalcAll();
    ExpectNear(*cache.GetPosition(5), KPoint3(0.5f, 0.5f, 1));
    // Vertex 0 touches faces 0 and 3 of level 1.
    const KPoint3 f0 = KPoint3(1, 0, 0).Cross(KPoint3(-0.5f, 0.5f, 1)).Normalized();
    const KPoint3 f3 = KPoint3(0, -1, 0).Cross(KPoint3(0.5f, 0.5f, 1)).Normalized();
    ExpectNear(*cache.GetVertNormal(0), (f0 + f3).Normalized());

    KDisplayCache baker(nullptr, &bigger, &biggerDelta, true);
    EXPECT_EQ(baker.GetLevel(), 1);
    EXPECT_TRUE(baker.HasColors());
    ASSERT_NE(baker.GetColor(5), nullptr);
    EXPECT_EQ(*baker.GetColor(5), KPoint3());
    baker.SetVertColor(5, KPoint3(1, 0, 0));
    baker.SetVertValue(5, 0.5f);
    EXPECT_EQ(*baker.GetColor(5), KPoint3(1, 0, 0));
    EXPECT_EQ(baker.GetValue(5), 0.5f);
    baker.SetVertColor(6, KPoint3(1, 0, 0));  // out of range: ignored
}

TEST(DisplayCacheParallel, ChangedRecomputesOnlyWhatWasRecorded)
{
    TestLevelMesh source(SquareLevels()), delta(ZeroLevels());
    KDisplayCache cache(nullptr, &source, &delta, static_cast<KColorDelta*>(nullptr));
    cache.SetLevel(0);
    cache.CalcAll();
    source.Move(1, KPoint3(1, 0, 1));
    source.Move(3, KPoint3(0, 1, 5));  // moved but not recorded
    cache.ResetChanged();
    cache.VertChanged(1);
    cache.FaceChanged(0);
    cache.FaceChanged(2);  // past the face count: ignored
    cache.CalcChanged(true);
    ExpectNear(*cache.GetPosition(1), KPoint3(1, 0, 1));
    ExpectNear(*cache.GetPosition(3), KPoint3(0, 1, 0));
    ExpectNear(*cache.GetFaceNormal(0), Unit(-1, 1, 1));
    ExpectNear(*cache.GetFaceNormal(1), KPoint3(0, 0, 1));
    ExpectNear(*cache.GetVertNormal(1), Unit(-1, 1, 1));
    ExpectNear(*cache.GetVertNormal(0), KPoint3(0, 0, 1));  // not recorded
    KPoint3 mn, mx;
    cache.GetDirtyBox(0, mn, mx);
    EXPECT_EQ(mn, KPoint3(1, 0, 0));  // the old position of vertex 1 ...
    EXPECT_EQ(mx, KPoint3(1, 0, 1));  // ... and its new one

    // Without vertex normals only positions and face normals move.
    source.Move(2, KPoint3(1, 1, -1));
    cache.ResetChanged();
    cache.VertChanged(2);
    cache.FaceChanged(1);
    cache.CalcChanged(false);
    ExpectNear(*cache.GetPosition(2), KPoint3(1, 1, -1));
    ExpectNear(*cache.GetVertNormal(2), KPoint3(0, 0, 1));
}

TEST(DisplayCacheParallel, ChangedComputesTheCacheLevelAndRestoresTheMeshes)
{
    TestLevelMesh source(SquareLevels()), delta(ZeroLevels());
    source.SetCurrentLevel(1);
    delta.SetCurrentLevel(1);
    KDisplayCache cache(nullptr, &source, &delta, static_cast<KColorDelta*>(nullptr));
    cache.SetLevel(1);
    cache.CalcAll();
    source.SetCurrentLevel(0);
    delta.SetCurrentLevel(0);
    source.Move(5, KPoint3(0.5f, 0.5f, 3));
    delta.levels[1].verts[5] = KPoint3(0, 0, 1);
    cache.VertChanged(5);
    cache.FaceChanged(3);
    cache.CalcChanged(true);
    ExpectNear(*cache.GetPosition(5), KPoint3(0.5f, 0.5f, 4));
    ExpectNear(*cache.GetFaceNormal(3), KPoint3(0, -1, 0).Cross(KPoint3(0.5f, 0.5f, 4)).Normalized());
    EXPECT_EQ(source.GetCurrentLevel(), 0);
    EXPECT_EQ(delta.GetCurrentLevel(), 0);
}

TEST(DisplayCacheParallel, RecomputingEveryIndexMatchesTheFullRecompute)
{
    // A 60 x 60 grid of quads split into triangles, bumped.
    const int n = 60;
    Level l = Grid(n, [](int c, int r) { return std::sin(c * 0.3f) * std::cos(r * 0.2f); });
    Level z = l;
    for (KPoint3& p : z.verts) p = KPoint3(0, 0, 0.25f);
    TestLevelMesh source({l}), delta({z});
    KDisplayCache incremental(nullptr, &source, &delta, static_cast<KColorDelta*>(nullptr));
    incremental.SetLevel(0);
    incremental.CalcAll();
    for (int i = 0; i < n * n; ++i) source.Move(i, *source.GetVert(i) + KPoint3(0, 0, 0.01f * (i % 7)));
    for (int i = 0; i < n * n; ++i) incremental.VertChanged(i);
    for (int f = 0; f < source.GetFaceCount(); ++f) incremental.FaceChanged(f);
    incremental.CalcChanged(true);

    KDisplayCache full(nullptr, &source, &delta, static_cast<KColorDelta*>(nullptr));
    full.SetLevel(0);
    full.CalcAll();
    int wrong = 0;
    for (int i = 0; i < n * n; ++i) {
        if (!(*incremental.GetPosition(i) == *full.GetPosition(i))) ++wrong;
        if ((*incremental.GetVertNormal(i) - *full.GetVertNormal(i)).Length() > 1e-6f) ++wrong;
    }
    for (int f = 0; f < source.GetFaceCount(); ++f)
        if (!(*incremental.GetFaceNormal(f) == *full.GetFaceNormal(f))) ++wrong;
    EXPECT_EQ(wrong, 0);
    KPoint3 mn, mx;
    incremental.GetDirtyBox(0, mn, mx);
    EXPECT_EQ(mn.x, 0.0f);
    EXPECT_EQ(mx.x, n - 1.0f);
}

TEST(DisplayCacheParallel, ChangesRecordedInAnyOrderGiveTheFullRecomputeExactly)
{
    const KSettingScope<GetStepSharingProcessors, SetStepSharingProcessors> sharing(1);
    // Two steps: a scattered subset first, then everything, each recorded
    // in an order unrelated to the indices and with repeats; the second
    // step's result must equal a full recompute bit for bit. The large grid
    // puts its changes in increasing order on the workers.
    for (const int n : {40, 458}) {
        SCOPED_TRACE(n);
        Level l = Grid(n, [](int c, int r) { return std::sin(c * 0.4f) * std::cos(r * 0.3f); });
        Level z = l;
        for (KPoint3& p : z.verts) p = KPoint3(0.125f, 0, 0.25f);
        TestLevelMesh source({l}), delta({z});
        const int nv = n * n;
        const int nf = source.GetFaceCount();
        KDisplayCache incremental(nullptr, &source, &delta, static_cast<KColorDelta*>(nullptr));
        incremental.SetLevel(0);
        incremental.CalcAll();
        // The dirty box takes every recorded vertex where it was and where it
        // went; the box is never drawn here, so it spans both steps.
        KPoint3 lo = *incremental.GetPosition(0), hi = lo;
        auto take = [&](int i) {
            const KPoint3& p = *incremental.GetPosition(i);
            lo = KPoint3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = KPoint3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        };
        for (int k = 0; k < nv; k += 3) source.Move(k, *source.GetVert(k) + KPoint3(0.01f, 0, 0.02f * (k % 5)));
        for (int k = nv - 1; k >= 0; k -= 3) {
            incremental.VertChanged((k * 7) % nv);
            take((k * 7) % nv);
        }
        for (int k = 0; k < nf; k += 2) incremental.FaceChanged((k * 11) % nf);
        incremental.CalcChanged(true);
        for (int k = nv - 1; k >= 0; k -= 3) take((k * 7) % nv);
        incremental.ResetChanged();
        for (int k = 0; k < nv; ++k) source.Move(k, *source.GetVert(k) + KPoint3(0, 0.003f * (k % 4), 0.01f));
        for (int k = 0; k < 2 * nv; ++k) incremental.VertChanged((k * 13 + 5) % nv);
        for (int k = 0; k < nv; ++k) take(k);
        for (int k = 0; k < 2 * nf; ++k) incremental.FaceChanged((k * 17 + 3) % nf);
        incremental.CalcChanged(true);
        for (int k = 0; k < nv; ++k) take(k);
        KPoint3 mn, mx;
        incremental.GetDirtyBox(0, mn, mx);
        EXPECT_TRUE(mn == lo && mx == hi);

        KDisplayCache full(nullptr, &source, &delta, static_cast<KColorDelta*>(nullptr));
        full.SetLevel(0);
        full.CalcAll();
        int wrong = 0;
        for (int i = 0; i < nv; ++i) {
            if (!(*incremental.GetPosition(i) == *full.GetPosition(i))) ++wrong;
            if (!(*incremental.GetVertNormal(i) == *full.GetVertNormal(i))) ++wrong;
        }
        for (int f = 0; f < nf; ++f)
            if (!(*incremental.GetFaceNormal(f) == *full.GetFaceNormal(f))) ++wrong;
        EXPECT_EQ(wrong, 0);
    }
}

TEST(DisplayCacheParallel, ChangesInOneRegionPlaceTheirPositionsAndBoxExactly)
{
    const KSettingScope<GetStepSharingProcessors, SetStepSharingProcessors> sharing(1);
    // A brush's changes: one run of vertices somewhere in a large mesh, most
    // of the mesh's words without a change, the run's ends inside words.
    // Each vertex's place is its base position plus its delta, and the box
    // is the box of exactly the moved vertices' places.
    const int n = 458, nv = n * n;
    struct Region {
        int first, count;
    };
    const Region regions[] = {{70001, 21000}, {nv - 9999, 9999}, {130, 1500}, {64 * 900 + 63, 64 * 33 + 2}};
    for (const Region& region : regions) {
        SCOPED_TRACE(region.first);
        Level l = Grid(n, [](int c, int r) { return std::sin(c * 0.3f) * std::cos(r * 0.2f); });
        Level z = l;
        for (KPoint3& p : z.verts) p = KPoint3(0.125f, -0.5f, 0.25f);
        TestLevelMesh source({l}), delta({z});
        KDisplayCache cache(nullptr, &source, &delta, static_cast<KColorDelta*>(nullptr));
        cache.SetLevel(0);
        cache.CalcAll();
        cache.ClearDirtyBoxes();
        cache.ResetChanged();
        std::vector<KPoint3> expected(static_cast<size_t>(nv));
        for (int i = 0; i < nv; ++i) expected[size_t(i)] = l.verts[size_t(i)] + KPoint3(0.125f, -0.5f, 0.25f);
        // The box takes every recorded vertex where it was and where it went.
        KPoint3 lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
        auto take = [&](const KPoint3& p) {
            lo = KPoint3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = KPoint3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        };
        // Recorded backwards, each twice.
        for (int k = region.count - 1; k >= 0; --k) {
            const int i = region.first + k;
            take(expected[size_t(i)]);
            const KPoint3 moved = l.verts[size_t(i)] + KPoint3(0.5f, 0.25f * float(k % 3), 1.0f + float(k % 7));
            source.Move(i, moved);
            expected[size_t(i)] = moved + KPoint3(0.125f, -0.5f, 0.25f);
            take(expected[size_t(i)]);
            cache.VertChanged(i);
            cache.VertChanged(i);
        }
        cache.CalcChanged(false);
        int wrong = 0;
        for (int i = 0; i < nv; ++i)
            if (!(*cache.GetPosition(i) == expected[size_t(i)])) ++wrong;
        EXPECT_EQ(wrong, 0);
        KPoint3 mn, mx;
        cache.GetDirtyBox(0, mn, mx);
        EXPECT_TRUE(mn == lo && mx == hi);
    }
}

TEST(DisplayCache, ColoursAndValuesFollowTheColourDelta)
{
    TestLevelMesh source(SquareLevels()), delta(ZeroLevels());
    KColorDelta colors(nullptr, 5, 2, KPoint3(0.5f, 0.5f, 0.5f));
    colors.SetColor(1, KPoint3(0.25f, 0, 0));
    colors.SetAlpha(1, 0.5f);
    colors.SetStencil(2, 0.75f);
    KDisplayCache cache(nullptr, &source, &delta, &colors);
    ASSERT_TRUE(cache.HasColors());
    ExpectNear(*cache.GetColor(1), KPoint3(0.5f, 0.25f, 0.25f));  // base * (1 - alpha) + paint
    ExpectNear(*cache.GetColor(0), KPoint3(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(cache.GetValue(2), 0.75f);

    colors.SetBaseColor(0, KPoint3(0, 1, 0));
    colors.SetStencil(2, 0.25f);
    cache.SetLevel(0);
    cache.CalcAll();
    ExpectNear(*cache.GetColor(0), KPoint3(0, 1, 0));
    EXPECT_EQ(cache.GetValue(2), 0.25f);

    cache.SetColorsFromBase();
    ExpectNear(*cache.GetColor(1), KPoint3(0.5f, 0.5f, 0.5f));
    cache.FillColors(KPoint3(0, 0, 1));
    ExpectNear(*cache.GetColor(4), KPoint3(0, 0, 1));
}

namespace {

// A bumpy n x n grid split into triangles, shifted by x0.
std::unique_ptr<KSubdivMesh> GridMesh(int n, float x0, float bump)
{
    KMesh m(n * n, 2 * (n - 1) * (n - 1));
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            m.SetVert(r * n + c, KPoint3(x0 + c, r, bump * std::sin(c * 0.7f + x0) * std::cos(r * 0.4f)));
    int f = 0;
    for (int r = 0; r + 1 < n; ++r)
        for (int c = 0; c + 1 < n; ++c) {
            const int a = r * n + c;
            m.SetFace(f, KMeshFace(a, a + 1, a + n + 1, f));
            ++f;
            m.SetFace(f, KMeshFace(a, a + n + 1, a + n, f));
            ++f;
        }
    return std::unique_ptr<KSubdivMesh>(new KSubdivMesh(m));
}

}  // namespace

TEST(DisplayCacheParallel, ACompositeShowsEachMemberAsItsOwnMesh)
{
    auto a = GridMesh(6, 0.0f, 1.0f), b = GridMesh(4, 10.0f, 2.0f);
    auto za = GridMesh(6, 0.0f, 0.0f), zb = GridMesh(4, 10.0f, 0.0f);
    za->ZeroAllLevels();
    zb->ZeroAllLevels();
    KSubdivMeshComp comp(a.get()), deltaComp(za.get());
    ASSERT_TRUE(comp.AddMesh(b.get()));
    ASSERT_TRUE(deltaComp.AddMesh(zb.get()));
    KColorDelta colors(nullptr, 52, 68, KPoint3(1, 0, 0));
    KDisplayCache cache(nullptr, &comp, &deltaComp, &colors);
    EXPECT_FALSE(cache.HasColors());  // a composite never takes colours
    EXPECT_EQ(cache.GetColor(0), nullptr);
    ASSERT_EQ(cache.GetVertCount(), 36 + 16);
    ASSERT_EQ(cache.GetFaceCount(), 50 + 18);
    cache.SetLevel(0);
    cache.CalcAll();

    // Each member on its own, as a plain cache.
    KDisplayCache ownA(nullptr, a.get(), za.get(), static_cast<KColorDelta*>(nullptr));
    KDisplayCache ownB(nullptr, b.get(), zb.get(), static_cast<KColorDelta*>(nullptr));
    auto compare = [&](KDisplayCache& whole) {
        int wrong = 0;
        KDisplayCache* own[2] = {&ownA, &ownB};
        for (int m = 0; m < 2; ++m) {
            own[m]->SetLevel(0);
            own[m]->CalcAll();
            for (int v = 0; v < own[m]->GetVertCount(); ++v) {
                const int cv = comp.GetCompositeVert(v, m);
                if (!(*whole.GetPosition(cv) == *own[m]->GetPosition(v))) ++wrong;
                if ((*whole.GetVertNormal(cv) - *own[m]->GetVertNormal(v)).Length() > 1e-6f) ++wrong;
            }
            for (int f = 0; f < own[m]->GetFaceCount(); ++f)
                if (!(*whole.GetFaceNormal(comp.GetCompositeFace(f, m)) == *own[m]->GetFaceNormal(f))) ++wrong;
        }
        return wrong;
    };
    EXPECT_EQ(compare(cache), 0);

    // Move every vertex of both members (the composite holds copies) and
    // recompute index by index.
    for (int m = 0; m < 2; ++m) {
        KSubdivMesh* member = comp.GetMesh(m);
        KSubdivMesh* own = m == 0 ? a.get() : b.get();
        for (int v = 0; v < member->GetVertCount(); ++v) {
            const KPoint3 p = *member->GetVert(v) + KPoint3(0, 0, 0.1f * ((v * 3 + m) % 5));
            member->SetVert(v, p);
            own->SetVert(v, p);
        }
    }
    for (int i = 0; i < cache.GetVertCount(); ++i) cache.VertChanged(i);
    for (int f = 0; f < cache.GetFaceCount(); ++f) cache.FaceChanged(f);
    cache.CalcChanged(true);
    EXPECT_EQ(compare(cache), 0);
}

// A whole recompute of a large mesh runs its passes on the workers: positions, face and vertex
// normals, colours and values are those of one thread to the bit, for a plain mesh with a colour
// delta (a face naming a vertex out of range left as it was) and for a composite of two members.
TEST(DisplayCacheParallel, AWholeRecomputeOnTheWorkersIsOneThreadsToTheBit)
{
    const int n = 150;  // enough vertices and faces for every pass to be split among the workers
    Level l = Grid(n, [](int c, int r) { return std::sin(c * 0.31f) * std::cos(r * 0.17f); });
    l.faces[7].v[2] = n * n + 3;
    Level z = l;
    for (size_t i = 0; i < z.verts.size(); ++i) z.verts[i] = KPoint3(0, 0, 0.001f * float(i % 11));
    TestLevelMesh source({l}), delta({z});
    const int nv = n * n, nf = static_cast<int>(l.faces.size());
    KColorDelta colors(nullptr, nv, nf, KPoint3(0.5f, 0.25f, 1));
    for (int v = 0; v < nv; v += 3) {
        colors.SetColor(v, KPoint3(0.1f * float(v % 10), 0, 1));
        colors.SetAlpha(v, 0.25f + 0.5f * float(v % 2));
        colors.SetStencil(v, 0.01f * float(v % 100));
    }
    auto a = GridMesh(130, 0.0f, 1.0f), b = GridMesh(90, 200.0f, 2.0f);
    auto za = GridMesh(130, 0.0f, 0.5f), zb = GridMesh(90, 200.0f, 0.25f);
    KSubdivMeshComp comp(a.get()), deltaComp(za.get());
    ASSERT_TRUE(comp.AddMesh(b.get()));
    ASSERT_TRUE(deltaComp.AddMesh(zb.get()));

    struct Case {
        const char* name;
        KSubdivMeshI* mesh;
        KSubdivMeshI* delta;
        KColorDelta* colors;
    };
    const Case cases[] = {{"plain with colours", &source, &delta, &colors},
                          {"composite", &comp, &deltaComp, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KDisplayCache workers(nullptr, c.mesh, c.delta, c.colors), one(nullptr, c.mesh, c.delta, c.colors);
        ASSERT_EQ(workers.HasColors(), c.colors != nullptr);
        for (KDisplayCache* cache : {&workers, &one}) {
            cache->SetLevel(0);
            // Unwritten entries (the out-of-range face's normal) hold the same marks in both.
            for (int f = 0; f < cache->GetFaceCount(); ++f) *cache->GetFaceNormal(f) = KPoint3(7, 7, 7);
        }
        workers.CalcAll();
        // Inside a pass every pass runs on its calling thread.
        KParallelFor(2, 1, [&](int begin, int) {
            if (begin == 0) one.CalcAll();
        });
        int wrong = 0;
        for (int v = 0; v < workers.GetVertCount(); ++v) {
            wrong += std::memcmp(workers.GetPosition(v), one.GetPosition(v), sizeof(KPoint3)) != 0;
            wrong += std::memcmp(workers.GetVertNormal(v), one.GetVertNormal(v), sizeof(KPoint3)) != 0;
            if (c.colors) {
                wrong += std::memcmp(workers.GetColor(v), one.GetColor(v), sizeof(KPoint3)) != 0;
                wrong += workers.GetValue(v) != one.GetValue(v);
            }
        }
        for (int f = 0; f < workers.GetFaceCount(); ++f)
            wrong += std::memcmp(workers.GetFaceNormal(f), one.GetFaceNormal(f), sizeof(KPoint3)) != 0;
        EXPECT_EQ(wrong, 0);
        if (c.mesh == &source) {
            // The face out of range kept its mark; its neighbour has the grid's normal.
            EXPECT_EQ(*workers.GetFaceNormal(7), KPoint3(7, 7, 7));
            EXPECT_NE(*workers.GetFaceNormal(8), KPoint3(7, 7, 7));
            ExpectNear(*workers.GetPosition(n + 1),
                       *source.GetVert(n + 1) + KPoint3(0, 0, 0.001f * float((n + 1) % 11)));
            // The base under a quarter of its weight, the paint over it.
            ExpectNear(*workers.GetColor(3), KPoint3(0.5f * 0.25f + 0.3f, 0.25f * 0.25f, 0.25f + 1.0f));
        }
    }
}

TEST(DisplayCacheNode, NeutralizeShowsTheNeutralShapePlusTheDelta)
{
    DorvantaSDK::testing::EngineNode node;
    node.SetMeshObject(DorvantaSDK::testing::GridObject(&node, 2).release());
    ASSERT_TRUE(node.CreateMorphDelta());
    KMeshObject* object = node.GetMeshObject();
    ASSERT_TRUE(object->RebuildBases());
    KSubdivMesh* shape = node.GetNeutralSubdivMesh();
    ASSERT_NE(shape, nullptr);
    shape->SetGlobalVert(4, KPoint3(5, 5, 5));
    node.GetDeltaMesh()->SetGlobalVert(4, KPoint3(0, 0, 1));

    KDisplayCache cache(&node, object->GetMesh(), node.GetDeltaMesh(), static_cast<KColorDelta*>(nullptr));
    cache.SetLevel(0);
    cache.CalcAll();
    ExpectNear(*cache.GetPosition(4), KPoint3(1, 1, 1));  // the sculpt object's vertex plus the delta
    node.settings.neutralize = true;
    cache.CalcAll();
    ExpectNear(*cache.GetPosition(4), KPoint3(5, 5, 6));
    shape->SetGlobalVert(4, KPoint3(7, 5, 5));
    cache.VertChanged(4);
    cache.CalcChanged(true);
    ExpectNear(*cache.GetPosition(4), KPoint3(7, 5, 6));
}

// The dirty box of a recomputation is each worker's set of recorded
// vertices grown from empty in the set's own visiting order (a box at the
// origin counts as empty), merged worker by worker into the box of the old
// positions. The order shows where a worker's first vertex comes out
// exactly at the origin: the origin is then not in the box.
TEST(DisplayCacheParallel, DirtyBoxFollowsEachWorkersSet)
{
    struct Box {
        KPoint3 min, max;
        void Grow(const KPoint3& p)
        {
            auto zero = [](const KPoint3& q) { return q.x == 0.0f && q.y == 0.0f && q.z == 0.0f; };
            if (zero(min) && zero(max)) {
                min = max = p;
                return;
            }
            min = KPoint3(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
            max = KPoint3(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
        }
    };
    const int n = 12;
    Level l = Grid(n, [](int c, int r) { return float((c * r) % 3); });
    Level z = l;
    for (KPoint3& p : z.verts) p = KPoint3();
    struct Case {
        std::vector<int> changed;  // in recording order
        std::vector<int> moved;
        std::vector<int> toOrigin;
    } cases[] = {
        {{5, 77, 12, 0, 13, 1, 40, 143, 24, 2}, {5, 77, 12, 0, 13, 1, 40, 143, 24, 2}, {}},
        {{5, 77, 12, 0, 13, 1, 40, 143, 24, 2}, {5, 12, 13}, {77, 0}},
        {{30, 0, 31, 12, 1, 90, 3}, {}, {30}},
        {{77 + 0, 77}, {77 + 0}, {77}},  // the first entry: 77 plus the worker count
    };
    for (Case& k : cases) {
        TestLevelMesh source({l}), delta({z});
        KDisplayCache cache(nullptr, &source, &delta, static_cast<KColorDelta*>(nullptr));
        if (k.changed.size() == 2) {
            k.changed[0] = k.moved[0] = 77 + cache.GetThreadCount();
            ASSERT_LT(k.changed[0], n * n);
        }
        cache.SetLevel(0);
        cache.CalcAll();
        Box expected;
        for (int v : k.changed) expected.Grow(*cache.GetPosition(v));
        for (int v : k.moved) source.Move(v, *source.GetVert(v) + KPoint3(0.5f, -0.25f, 1.0f));
        for (int v : k.toOrigin) source.Move(v, KPoint3());
        for (int v : k.changed) cache.VertChanged(v);
        for (int v : k.toOrigin) cache.VertChanged(v);
        cache.CalcChanged(true);
        for (int w = 0; w < cache.GetThreadCount(); ++w) {
            struct Grow : KIndexCache::NodeCallback {
                Box box;
                const KDisplayCache* cache = nullptr;
                bool Visit(int32_t* i) override
                {
                    box.Grow(*cache->GetPosition(*i));
                    return true;
                }
            } grow;
            grow.cache = &cache;
            cache.GetThreadData(w)->changedVerts.ForEach(&grow);
            const Box& b = grow.box;
            if (b.min == KPoint3() && b.max == KPoint3()) continue;
            if (expected.min == KPoint3() && expected.max == KPoint3()) {
                expected = b;
            } else {
                expected.Grow(b.min);
                expected.Grow(b.max);
            }
        }
        KPoint3 mn, mx;
        cache.GetDirtyBox(0, mn, mx);
        EXPECT_EQ(mn, expected.min) << k.changed.size() << " " << k.toOrigin.size();
        EXPECT_EQ(mx, expected.max) << k.changed.size() << " " << k.toOrigin.size();
        for (int v : k.toOrigin) EXPECT_EQ(*cache.GetPosition(v), KPoint3());
    }
}

// Marking a list at once, looked up on the workers in stretches of any size,
// records what marking its items one by one records: the same changed
// vertices and faces in the same order and the same dirty box to the bit,
// also with duplicates, indices out of range, a box already grown, and
// points that make a box depend on the order it sees them in (the origin,
// NaN, zeros of both signs), lists of items each listed once (also with one
// index out of range, which is skipped), and after a reset.
TEST(DisplayCacheParallel, ListedMarksAreTheMarksOneByOne)
{
    // Shared with the workers on any number of processors.
    const KSettingScope<GetStepSharingProcessors, SetStepSharingProcessors> sharing(1);
    const int n = 30;
    const Level l = Grid(n, [](int c, int r) { return float((c * 7 + r * 3) % 5) - 2.0f; });
    Level z = l;
    for (KPoint3& p : z.verts) p = KPoint3();
    const float nan = std::nanf("");
    std::mt19937 rng(5);
    std::vector<int> randomList;
    for (int i = 0; i < 1500; ++i) randomList.push_back(int(rng() % (n * n + 40)) - 20);
    randomList.insert(randomList.begin() + 100, {417, 233, 601, 12, 700});
    struct Case {
        const char* name;
        std::vector<std::pair<int, KPoint3>> shown;  // display positions set by hand
        bool grownFirst;                             // a box grown one by one before the list
        std::vector<int> verts;                      // empty: the random list
    } cases[] = {
        {"plain", {}, false, {}},
        {"box already grown", {}, true, {}},
        {"origin", {{417, KPoint3()}}, false, {}},
        {"origin after a box", {{417, KPoint3()}}, true, {}},
        // Opening the second stretch (of two), the origin would start an
        // empty box of its own there, which the next point replaces.
        {"origin opening a stretch", {{417, KPoint3()}}, false, {31, 62, 417, 899}},
        {"NaN", {{233, KPoint3(nan, 1.0f, 2.0f)}, {601, KPoint3(3.0f, nan, nan)}}, false, {}},
        // A NaN opening the second stretch (of two) must not hide the rest.
        {"NaN opening a stretch", {{233, KPoint3(nan, 1.0f, 2.0f)}}, false, {31, 62, 233, 899}},
        {"signed zeros", {{12, KPoint3(-0.0f, 5.0f, 0.0f)}, {700, KPoint3(0.0f, -0.0f, -0.0f)}}, false, {}},
        {"each listed once", {}, true, {}},
        // No repeats but one index out of range: the list is each valid
        // vertex once, in list order, without the bad one.
        {"each listed once and one out of range", {}, false, {}},
    };
    std::vector<int> randomFaces, eachFaceOnce, eachVertOnce;
    for (int i = 0; i < 2500; ++i) randomFaces.push_back(int(rng() % (l.faces.size() + 40)) - 20);
    for (int i = 0; i < int(l.faces.size()); ++i) eachFaceOnce.push_back(i);
    for (int i = 0; i < n * n; i += 2) eachVertOnce.push_back(i);
    std::shuffle(eachFaceOnce.begin(), eachFaceOnce.end(), rng);
    std::shuffle(eachVertOnce.begin(), eachVertOnce.end(), rng);
    std::vector<int> eachFaceOnceAndBad = eachFaceOnce, eachVertOnceAndBad = eachVertOnce;
    eachFaceOnceAndBad.insert(eachFaceOnceAndBad.begin() + 300, -3);
    eachVertOnceAndBad.insert(eachVertOnceAndBad.begin() + 150, n * n + 3);
    const int oldRange = GetStepBookkeepingRange();
    for (const Case& c : cases)
        for (int range : {1, 2, 37, 400, 1 << 30}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", stretches of " << range);
            const bool once = std::string(c.name) == "each listed once";
            const bool bad = std::string(c.name) == "each listed once and one out of range";
            const std::vector<int>& listedVerts = c.verts.empty() ? randomList : c.verts;
            const std::vector<int>& verts = once ? eachVertOnce : bad ? eachVertOnceAndBad : listedVerts;
            const std::vector<int>& faceIndices = once ? eachFaceOnce : bad ? eachFaceOnceAndBad : randomFaces;
            TestLevelMesh source({l}), delta({z});
            KDisplayCache single(nullptr, &source, &delta, static_cast<KColorDelta*>(nullptr));
            KDisplayCache listed(nullptr, &source, &delta, static_cast<KColorDelta*>(nullptr));
            std::vector<KMeshFace*> faces;
            KMeshFace* base = source.GetFace(0);
            for (int f : faceIndices) faces.push_back(base + f);
            for (KDisplayCache* cache : {&single, &listed}) {
                cache->SetLevel(0);
                cache->CalcAll();
                for (const auto& s : c.shown) *cache->GetPosition(s.first) = s.second;
                if (c.grownFirst) {
                    cache->VertChanged(5);
                    cache->VertChanged(n * n - 1);
                }
            }
            // One by one into single, as lists (in stretches of range) into listed.
            auto record = [&] {
                for (int v : verts) single.VertChanged(v);
                for (int f : faceIndices) single.FaceChanged(f >= 0 && f < int(l.faces.size()) ? f : -1);
                SetStepBookkeepingRange(range);
                listed.VertsChanged(verts);
                listed.FacesChanged(faces, base, int(l.faces.size()));
                SetStepBookkeepingRange(oldRange);
                EXPECT_EQ(listed.GetChangedVerts(), single.GetChangedVerts());
                // Each valid vertex marked once in list order, the bad one skipped.
                if (bad) {
                    EXPECT_EQ(listed.GetChangedVerts(), eachVertOnce);
                }
            };
            record();
            // After a reset the same lists are recorded again from nothing.
            for (KDisplayCache* cache : {&single, &listed}) cache->ResetChanged();
            record();
            for (int which = 0; which < 2; ++which) {
                KPoint3 a[2], b[2];
                single.GetDirtyBox(which, a[0], a[1]);
                listed.GetDirtyBox(which, b[0], b[1]);
                EXPECT_EQ(std::memcmp(a, b, sizeof(a)), 0) << which;
            }
            for (int w = 0; w < single.GetThreadCount(); ++w) {
                auto order = [&](KDisplayCache& cache) {
                    struct Collect : KIndexCache::NodeCallback {
                        std::vector<int> seen;
                        bool Visit(int32_t* i) override { return seen.push_back(*i), true; }
                    } faces;
                    cache.GetThreadData(w)->changedFaces.ForEach(&faces);
                    return faces.seen;
                };
                EXPECT_EQ(order(listed), order(single)) << w;
            }
        }
}

// The recomputation takes face normals four at a time; each must be the
// normal one face at a time gives, to the bit, also where the length is
// special: a collapsed face (zero cross product), a face so small that the
// squared length underflows (the cross product kept as it is), one so large
// that it overflows, and a corner that is not a number; and for the faces
// left over past the last four. A component that is not a number must be one
// in both, but its sign and payload may differ: which operand's NaN an
// instruction passes on depends on the order the compiler gave the operands.
TEST(DisplayCacheParallel, FaceNormalsInFoursAreTheNormalsOneByOneToTheBit)
{
    const int n = 9;
    Level l = Grid(n, [](int c, int r) { return 0.25f * float((c * 3 + r * 5) % 7); });
    l.verts[1] = l.verts[0];  // faces 0 and 1 have two equal corners
    for (int i : {20, 21, 29, 30}) l.verts[size_t(i)] = l.verts[size_t(i)] * 1e-22f;
    for (int i : {40, 41, 49}) l.verts[size_t(i)] = l.verts[size_t(i)] * 1e21f;
    l.verts[60].y = std::nanf("");
    Level z = l;
    for (KPoint3& p : z.verts) p = KPoint3();
    TestLevelMesh source({l}), delta({z});
    const int nf = source.GetFaceCount();
    for (int count : {nf, nf - 1, nf - 2, nf - 3, 5, 1}) {
        SCOPED_TRACE(count);
        KDisplayCache changed(nullptr, &source, &delta, static_cast<KColorDelta*>(nullptr));
        KDisplayCache full(nullptr, &source, &delta, static_cast<KColorDelta*>(nullptr));
        for (KDisplayCache* cache : {&changed, &full}) cache->SetLevel(0);
        full.CalcAll();
        for (int i = 0; i < n * n; ++i) changed.VertChanged(i);
        for (int f = 0; f < count; ++f) changed.FaceChanged((f * 7) % nf);
        changed.CalcChanged(false);
        std::vector<int> recorded;
        for (int f = 0; f < count; ++f) recorded.push_back((f * 7) % nf);
        for (int f : recorded) {
            const float* a = &changed.GetFaceNormal(f)->x;
            const float* b = &full.GetFaceNormal(f)->x;
            for (int k = 0; k < 3; ++k) {
                if (std::isnan(a[k]) || std::isnan(b[k]))
                    EXPECT_TRUE(std::isnan(a[k]) && std::isnan(b[k])) << f << " " << k;
                else
                    EXPECT_EQ(std::memcmp(a + k, b + k, sizeof(float)), 0) << f << " " << k;
            }
        }
    }
}

// The flat copy of the vertex-face lists (made on the worker pool) holds the
// lists of the adjacency face for face, follows a mesh of other counts, and
// the vertex normals read from it are those of the lists to the bit.
TEST(DisplayCacheParallel, FlatListsAreTheAdjacencyListsAndGiveTheSameNormals)
{
    const int n = 110;  // enough vertices for the copy to be split among the workers
    Level l = Grid(n, [](int c, int r) { return std::sin(c * 0.37f) * std::cos(r * 0.23f); });
    Level z = l;
    for (KPoint3& p : z.verts) p = KPoint3(0, 0, 0.5f);
    TestLevelMesh source({l}), delta({z});
    TestLevelMesh square(SquareLevels()), squareDelta(ZeroLevels());
    KDisplayCache cache(nullptr, &square, &squareDelta, static_cast<KColorDelta*>(nullptr));
    for (TestLevelMesh* mesh : {&source, &square}) {
        SCOPED_TRACE(mesh->GetVertCount());
        cache.SetMesh(mesh, mesh == &source ? &delta : &squareDelta);
        cache.SetLevel(0);
        const KAdjFaceList* lists = cache.GetAdjacency();
        const KFlatVertAdjacency* flat = cache.GetFlatAdjacency();
        ASSERT_NE(lists, nullptr);
        ASSERT_NE(flat, nullptr);
        ASSERT_EQ(flat->GetVertCount(), mesh->GetVertCount());
        int differing = 0;
        for (int v = 0; v < mesh->GetVertCount(); ++v) {
            const int_array* a = lists->GetItem(v);
            int count = 0;
            const int* faces = flat->GetFaces(v, count);
            const std::vector<int> want(a->data, a->data + a->GetCount());
            differing += want != std::vector<int>(faces, faces + count);
        }
        EXPECT_EQ(differing, 0);

        cache.CalcAll();
        const int nv = cache.GetVertCount();
        std::vector<KPoint3> normals(static_cast<size_t>(nv));
        KCalcVertNormalsCallback fromLists(lists, normals.data(), cache.GetFaceNormal(0), nv, cache.GetFaceCount());
        for (int v = 0; v < nv; ++v) {
            normals[v] = *cache.GetVertNormal(v);
            fromLists.Compute(v);
        }
        int wrong = 0;
        for (int v = 0; v < nv; ++v) wrong += !(normals[v] == *cache.GetVertNormal(v));
        EXPECT_EQ(wrong, 0);
    }
}

namespace {

// The levels of a subdivided mesh as hand-made levels: the same vertices
// and faces in level numbering.
std::vector<Level> LevelsOf(const KSubdivMesh& m)
{
    std::vector<Level> levels(static_cast<size_t>(m.GetLevelCount()));
    for (int l = 0; l < m.GetLevelCount(); ++l) {
        Level& out = levels[size_t(l)];
        for (int i = 0; i < m.GetLevelVertCount(l); ++i) out.verts.push_back(*m.GetLevelVert(i, l));
        for (int i = 0; i < m.GetLevelFaceCount(l); ++i) {
            KMeshFace f = *m.GetLevelFace(i, l);
            f.id = i;
            out.faces.push_back(f);
        }
    }
    return levels;
}

}  // namespace

// A subdivided mesh's display is read straight from its level arrays, in
// stretches on the workers: every position, normal and the dirty box are
// those the same levels give read through the level interface, and those of
// one thread, to the bit; on triangle and quad levels, with the cache's
// level current or not, over two steps, the second with a vertex shown at
// the origin (the box then follows each worker's set).
TEST(DisplayCacheParallel, SubdividedLevelsReadFromTheirArraysShowWhatTheLevelsShow)
{
    struct Case {
        const char* name;
        bool quads;
        int levels;
        int shown;    // the cache's level
        int current;  // the meshes' current level during the steps
    } cases[] = {
        {"triangle level 2", false, 2, 2, 2},
        {"triangle level 1, level 2 current", false, 2, 1, 2},
        {"quad level", true, 1, 1, 1},
        {"base, level 1 current", false, 1, 0, 1},
    };
    const Level grid = Grid(40, [](int c, int r) { return std::sin(c * 0.31f) * std::cos(r * 0.17f); });
    KMesh base(static_cast<int>(grid.verts.size()), static_cast<int>(grid.faces.size()));
    for (size_t i = 0; i < grid.verts.size(); ++i) base.SetVert(int(i), grid.verts[i]);
    for (size_t i = 0; i < grid.faces.size(); ++i) base.SetFace(int(i), grid.faces[i]);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        KSubdivMesh source(base);
        for (int l = 0; l < k.levels; ++l)
            ASSERT_TRUE(k.quads ? source.SubdivideQuads(true, false, nullptr) : source.Subdivide(true, false));
        KSubdivMesh delta(source);
        const int total = source.GetLevelVertCount(k.levels);
        for (int i = 0; i < total; ++i)
            delta.SetGlobalVert(i, KPoint3(0.01f * (i % 5), -0.02f * (i % 3), 0.005f * (i % 7)));
        TestLevelMesh viewSource(LevelsOf(source)), viewDelta(LevelsOf(delta));
        KSubdivMeshI* meshes[] = {&source, &delta, &viewSource, &viewDelta};
        for (KSubdivMeshI* m : meshes) m->SetCurrentLevel(k.shown);
        KDisplayCache arrays(nullptr, &source, &delta, static_cast<KColorDelta*>(nullptr));
        KDisplayCache one(nullptr, &source, &delta, static_cast<KColorDelta*>(nullptr));
        KDisplayCache view(nullptr, &viewSource, &viewDelta, static_cast<KColorDelta*>(nullptr));
        KDisplayCache* caches[] = {&arrays, &one, &view};
        for (KDisplayCache* c : caches) {
            c->SetLevel(k.shown);
            c->CalcAll();
        }
        for (KSubdivMeshI* m : meshes) m->SetCurrentLevel(k.current);
        const int nv = arrays.GetVertCount(), nf = arrays.GetFaceCount();
        for (int step = 0; step < 2; ++step) {
            SCOPED_TRACE(step);
            // Every third vertex moves (one of them, in the second step, to
            // where the delta puts it at the origin); the marks come in an
            // order unrelated to the indices, with repeats.
            std::vector<char> moved(size_t(nv), 0);
            for (int i = step; i < nv; i += 3) {
                KPoint3 p = *source.GetLevelVert(i, k.shown) + KPoint3(0.003f * (i % 4), 0.0f, 0.01f * (i % 9));
                if (step == 1 && i == 3 * (nv / 6) + 1) p = -*delta.GetLevelVert(i, k.shown);
                source.SetGlobalVert(i, p);
                viewSource.Move(i, p);
                moved[size_t(i)] = 1;
            }
            for (KDisplayCache* c : caches) {
                c->ResetChanged();
                for (int j = 0; j < nv; ++j) {
                    const int i = int((int64_t(j) * 7919 + 13) % nv);
                    if (moved[size_t(i)]) c->VertChanged(i);
                    if (j % 5 == 0 && moved[size_t(i)]) c->VertChanged(i);
                }
                for (int j = 0; j < nf; ++j) {
                    const int f = int((int64_t(j) * 104729 + 7) % nf);
                    const KMeshFace* face = source.GetLevelFace(f, k.shown);
                    if (moved[size_t(face->v[0])] || moved[size_t(face->v[1])] || moved[size_t(face->v[2])])
                        c->FaceChanged(f);
                }
            }
            arrays.CalcChanged(true);
            view.CalcChanged(true);
            // Inside a pass every pass runs on its calling thread.
            KParallelFor(2, 1, [&](int begin, int) {
                if (begin == 0) one.CalcChanged(true);
            });
            for (KDisplayCache* c : {&one, &view}) {
                int wrong = 0;
                for (int i = 0; i < nv; ++i)
                    wrong += !(*c->GetPosition(i) == *arrays.GetPosition(i)) +
                             !(*c->GetVertNormal(i) == *arrays.GetVertNormal(i));
                for (int f = 0; f < nf; ++f) wrong += !(*c->GetFaceNormal(f) == *arrays.GetFaceNormal(f));
                EXPECT_EQ(wrong, 0) << (c == &one ? "one thread" : "level interface");
                KPoint3 mn, mx, amn, amx;
                c->GetDirtyBox(0, mn, mx);
                arrays.GetDirtyBox(0, amn, amx);
                EXPECT_TRUE(mn == amn && mx == amx);
            }
            EXPECT_EQ(*arrays.GetPosition(3 * (nv / 6) + 1) == KPoint3(), step == 1);
            EXPECT_EQ(source.GetCurrentLevel(), k.current);
        }
    }
}

// A cache made over a colour delta takes every vertex's blended colour and stencil, the large
// mesh's in ranges on the workers: each is the value the delta gives for that vertex alone.
TEST(DisplayCacheParallel, ColoursAndStencilsOfANewCacheAreTheDeltasOwn)
{
    const int n = 130;  // 16,900 vertices: more than one range
    Level l = Grid(n, [](int c, int r) { return 0.01f * float((c * 7 + r) % 5); });
    TestLevelMesh source({l}), delta({l});
    const int nv = n * n;
    KColorDelta colours(nullptr, nv, source.GetFaceCount(), KPoint3(0.5f, 0.25f, 0.125f));
    for (int i = 0; i < nv; i += 3) colours.SetColorAndAlpha(i, KPoint4(0.1f * float(i % 7), 0.3f, -0.0f, 0.25f * float(i % 4)));
    for (int i = 1; i < nv; i += 5) colours.SetStencil(i, 1.0f / float(i));
    colours.SetStencil(nv - 1, -0.0f);
    KDisplayCache cache(nullptr, &source, &delta, &colours);
    int wrong = 0;
    for (int i = 0; i < nv; ++i) {
        const KPoint3 c = colours.GetBlendedColor(i);
        const float s = colours.GetStencil(i);
        if (std::memcmp(cache.GetColor(i), &c, sizeof c) != 0) ++wrong;
        const float v = cache.GetValue(i);
        if (std::memcmp(&v, &s, sizeof s) != 0) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    // The values set above, through the delta's own sums.
    EXPECT_EQ(*cache.GetColor(1), KPoint3(0.5f, 0.25f, 0.125f));
    EXPECT_EQ(cache.GetValue(6), 1.0f / 6.0f);
    EXPECT_EQ(cache.GetValue(2), 0.0f);
}
