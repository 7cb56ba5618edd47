#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/foundation/KEdgeListFlagged.h"
#include "core/foundation/KMesh.h"
#include "core/subdiv/EntireQuadSubdivLayer.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KQuadMesh.h"
#include "core/subdiv/KQuadScratch.h"
#include "core/subdiv/KQuadSubdivision.h"
#include "core/subdiv/KQuadTriSubdivLevel.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KSubdivMesh.h"

using namespace DorvantaSDK;

namespace {

struct Tri {
    int a, b, c;
    uint8_t flags;
};

const uint8_t kAll = KMeshFace::kAllEdges;

KMesh MakeMesh(std::initializer_list<KPoint3> verts, std::initializer_list<Tri> tris)
{
    KMesh m((int)verts.size(), (int)tris.size());
    int v = 0;
    for (const KPoint3& p : verts) m.SetVert(v++, p);
    int f = 0;
    for (const Tri& t : tris) m.SetFace(f++, KMeshFace(t.a, t.b, t.c, -1, t.flags));
    return m;
}

// A unit square split along 0-2 (the diagonal flagged on both sides) and a
// lone triangle against its edge 1-2: one pair, one lone face.
KMesh SquareAndTriangle()
{
    return MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0.5f, 0}},
                    {{0, 1, 2, KMeshFace::kEdge0 | KMeshFace::kEdge1 | KMeshFace::kDiag2},
                     {0, 2, 3, KMeshFace::kEdge1 | KMeshFace::kEdge2 | KMeshFace::kDiag0},
                     {1, 4, 2, kAll}});
}

// Lone triangles around vertex 0: an open fan of three, or a closed one of four.
KMesh Fan(bool closed)
{
    if (closed)
        return MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}},
                        {{0, 1, 2, kAll}, {0, 2, 3, kAll}, {0, 3, 4, kAll}, {0, 4, 1, kAll}});
    return MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 1, 0}},
                    {{0, 1, 2, kAll}, {0, 2, 3, kAll}, {0, 3, 4, kAll}});
}

// A grid of n x n squares, each split along its diagonal with the diagonal
// flagged, z varying so smoothing shows.
KMesh Grid(int n)
{
    KMesh m((n + 1) * (n + 1), 2 * n * n);
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) m.SetVert(y * (n + 1) + x, (float)x, (float)y, (float)((x * 7 + y * 3) % 5));
    int f = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            int a = y * (n + 1) + x, b = a + 1, c = a + n + 2, d = a + n + 1;
            m.SetFace(f++, KMeshFace(a, b, c, -1, KMeshFace::kEdge0 | KMeshFace::kEdge1 | KMeshFace::kDiag2));
            m.SetFace(f++, KMeshFace(a, c, d, -1, KMeshFace::kEdge1 | KMeshFace::kEdge2 | KMeshFace::kDiag0));
        }
    return m;
}

int MidIndex(const KEdgeListFlagged& edges, int vertCount, int x, int y)
{
    for (int i = 0; i < edges.GetEdgeCount(); ++i) {
        const auto* r = edges.GetEdge(i);
        if ((r->a == x && r->b == y) || (r->a == y && r->b == x)) return vertCount + i;
    }
    ADD_FAILURE() << "no edge " << x << "-" << y;
    return -1;
}

std::vector<int> Corners(const KMeshFace& f) { return {f.v[0], f.v[1], f.v[2]}; }

// Every face of every level below the finest has children, and together
// they name every face of the next level exactly once.
void ExpectChildrenCoverEveryLevel(const KSubdivMesh& m)
{
    const KSubdivCollection* c = m.GetCollection();
    for (int level = 0; level + 1 < m.GetLevelCount(); ++level) {
        const ISubdivLayer* next = c->GetLayer(level + 1);
        const int first = next->GetFirstFace(), n = next->GetFaceCount();
        std::vector<int> seen((size_t)n, 0);
        const int parentFirst = level == 0 ? 0 : c->GetLayer(level)->GetFirstFace();
        const int parentCount = m.GetLevelFaceCount(level);
        for (int f = parentFirst; f < parentFirst + parentCount; ++f) {
            const KChildRecord& r = m.GetFaceChildren(f);
            int kids = 0;
            for (int k = 0; k < 6; ++k) {
                if (r[k] < 0) continue;
                ++kids;
                ASSERT_GE(r[k], first);
                ASSERT_LT(r[k], first + n);
                ++seen[r[k] - first];
            }
            EXPECT_TRUE(kids == 4 || kids == 6) << "face " << f;
        }
        for (int i = 0; i < n; ++i) EXPECT_EQ(seen[i], 1) << "level " << level + 1 << " face " << i;
    }
}

}  // namespace

TEST(QuadMesh, SplitQuadTakesEdgeMarksOntoBothTriangles)
{
    struct Case {
        uint8_t flags;
        std::vector<int> f0, f1;
        uint8_t flags0, flags1;
    } cases[] = {
        {0x20 | 0x02 | 0x10, {5, 6, 7}, {7, 8, 5}, 0x21, 0x22},
        {0x04 | 0x08, {6, 7, 8}, {8, 5, 6}, 0x23, 0x20},
        {0x20 | 0x04 | 0x08, {5, 6, 7}, {7, 8, 5}, 0x22, 0x21},
        {0x10 | 0x02, {6, 7, 8}, {8, 5, 6}, 0x20, 0x23},
    };
    for (const Case& c : cases) {
        KQuad q = {{5, 6, 7, 8}, c.flags, {0, 0, 0}, 3, 4};
        KMeshFace f0(0, 0, 0, 11, 0), f1(0, 0, 0, 12, 0);
        KQuadMesh::SplitQuad(q, f0, f1);
        EXPECT_EQ(Corners(f0), c.f0);
        EXPECT_EQ(Corners(f1), c.f1);
        EXPECT_EQ(f0.flags, c.flags0);
        EXPECT_EQ(f1.flags, c.flags1);
        EXPECT_EQ(f0.id, 11);
        EXPECT_EQ(f1.id, 12);
        int32_t t0[3], t1[3];
        KQuadMesh::SplitQuadIndices(q, t0, t1);
        EXPECT_EQ(std::vector<int>(t0, t0 + 3), c.f0);
        EXPECT_EQ(std::vector<int>(t1, t1 + 3), c.f1);
    }
}

TEST(QuadSubdivision, FirstLevelNumbersVerticesFacesChildrenAndPairs)
{
    KSubdivMesh m(SquareAndTriangle());
    const int V0 = 5, F0 = 3;
    KEdgeListFlagged edges(&m);
    const int E = edges.GetEdgeCount();
    ASSERT_EQ(E, 7);
    ASSERT_TRUE(m.SubdivideQuads(false, false, nullptr));
    ASSERT_EQ(m.GetLevelCount(), 2);
    EXPECT_EQ(m.GetCurrentLevel(), 1);
    // E + L new vertices: the edge midpoints, then the lone centroid.
    ASSERT_EQ(m.GetLevelVertCount(1), V0 + E + 1);
    for (int e = 0; e < E; ++e) {
        const auto* r = edges.GetEdge(e);
        KPoint3 mid = (*m.GetLevelVert(r->a, 0) + *m.GetLevelVert(r->b, 0)) * 0.5f;
        EXPECT_EQ(*m.GetLevelVert(V0 + e, 1), mid) << e;
    }
    EXPECT_EQ(*m.GetLevelVert(V0 + E, 1), (KPoint3(1, 0, 0) + KPoint3(2, 0.5f, 0) + KPoint3(1, 1, 0)) / 3.0f);
    // 8P + 6L faces, ids their global indices, every one split along a diagonal.
    ASSERT_EQ(m.GetLevelFaceCount(1), 14);
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(m.GetLevelFace(i, 1)->id, F0 + i);
        EXPECT_TRUE(m.GetLevelFace(i, 1)->flags & KMeshFace::kDiag2);
    }
    // The lone triangle's quads are 4, 5, 6 and start at its corner 1 (4 mod 3).
    const int centroid = V0 + E;
    KMeshFace f8 = *m.GetLevelFace(8, 1), f9 = *m.GetLevelFace(9, 1);
    EXPECT_EQ(Corners(f8), (std::vector<int>{4, MidIndex(edges, V0, 4, 2), centroid}));
    EXPECT_EQ(Corners(f9), (std::vector<int>{centroid, MidIndex(edges, V0, 1, 4), 4}));
    EXPECT_EQ(f8.flags, 0x21);
    EXPECT_EQ(f9.flags, 0x22);
    // The pair's first child starts at A's corner opposite the shared edge.
    KMeshFace f0 = *m.GetLevelFace(0, 1), f1 = *m.GetLevelFace(1, 1);
    const int centre = MidIndex(edges, V0, 0, 2);
    EXPECT_EQ(Corners(f0), (std::vector<int>{1, MidIndex(edges, V0, 1, 2), centre}));
    EXPECT_EQ(Corners(f1), (std::vector<int>{centre, MidIndex(edges, V0, 0, 1), 1}));
    // Base child table.
    const std::vector<std::vector<int>> children = {{F0 + 0, F0 + 1, F0 + 3, F0 + 6, -1, -1},
                                                    {F0 + 2, F0 + 4, F0 + 5, F0 + 7, -1, -1},
                                                    {F0 + 8, F0 + 9, F0 + 10, F0 + 11, F0 + 12, F0 + 13}};
    for (int f = 0; f < F0; ++f) {
        const KChildRecord& r = m.GetFaceChildren(f);
        EXPECT_EQ(std::vector<int>(r.child, r.child + 6), children[f]) << f;
    }
    // The layer names each quad's two triangles, level-local.
    const ISubdivLayer* layer = m.GetCollection()->GetLast();
    ASSERT_EQ(layer->GetType(), eLayerQuad);
    const auto& pairs = static_cast<const EntireQuadSubdivLayer*>(layer)->GetPairs();
    ASSERT_EQ(pairs.size(), 7u);
    for (int q = 0; q < 7; ++q) EXPECT_EQ(pairs[q], std::make_pair(2 * q, 2 * q + 1));
    EXPECT_TRUE(static_cast<const EntireQuadSubdivLayer*>(layer)->GetExtra().empty());
}

TEST(QuadSubdivision, FinerLevelsKeepCoarserFacesAndChildRecords)
{
    KSubdivMesh m(SquareAndTriangle());
    ASSERT_TRUE(m.SubdivideQuads(false, false, nullptr));
    ASSERT_TRUE(m.SubdivideQuads(false, false, nullptr));
    // The second quad level is paired from the first level's layer: 7 quads
    // (14 faces), each split into four quads.
    ASSERT_EQ(m.GetLevelFaceCount(2), 8 * 7);
    const int level1Faces = m.GetLevelFaceCount(1);
    std::vector<KMeshFace> before(m.GetLevelFace(0, 1), m.GetLevelFace(0, 1) + level1Faces);
    std::vector<KChildRecord> level1Children;
    for (int f = 0; f < level1Faces; ++f) level1Children.push_back(m.GetFaceChildren(3 + f));
    ASSERT_TRUE(m.SubdivideQuads(false, false, nullptr));
    ASSERT_EQ(m.GetLevelCount(), 4);
    for (int f = 0; f < level1Faces; ++f) {
        EXPECT_EQ(Corners(*m.GetLevelFace(f, 1)), Corners(before[f]));
        for (int k = 0; k < 6; ++k) EXPECT_EQ(m.GetFaceChildren(3 + f)[k], level1Children[f][k]);
    }
    ExpectChildrenCoverEveryLevel(m);
    // Faces of every level point at vertices of that level.
    for (int level = 1; level < 4; ++level)
        for (int f = 0; f < m.GetLevelFaceCount(level); ++f)
            for (int k = 0; k < 3; ++k) {
                EXPECT_GE(m.GetLevelFace(f, level)->v[k], 0);
                EXPECT_LT(m.GetLevelFace(f, level)->v[k], m.GetLevelVertCount(level));
            }
}

TEST(QuadSubdivision, SmoothingFollowsTheQuadCountAroundEachVertex)
{
    // Open fan: the centre (three quads, four edge-midpoint neighbours) and
    // the border midpoints (two quads) keep their values; each centroid
    // (three quads, three midpoint neighbours) moves to the mean of itself
    // and its six neighbours.
    {
        KMesh base = Fan(false);
        KSubdivMesh plain(base), smooth(base);
        ASSERT_TRUE(plain.SubdivideQuads(false, false, nullptr));
        ASSERT_TRUE(smooth.SubdivideQuads(true, false, nullptr));
        KEdgeListFlagged edges(&base);
        const int V0 = 5, E = edges.GetEdgeCount();
        EXPECT_EQ(*smooth.GetLevelVert(0, 1), *plain.GetLevelVert(0, 1));
        const int border = MidIndex(edges, V0, 1, 2);
        EXPECT_EQ(*smooth.GetLevelVert(border, 1), *plain.GetLevelVert(border, 1));
        const int c0 = V0 + E;  // centroid of face (0, 1, 2)
        KPoint3 sum = *plain.GetLevelVert(c0, 1);
        for (int v : {0, 1, 2, MidIndex(edges, V0, 0, 1), MidIndex(edges, V0, 1, 2), MidIndex(edges, V0, 2, 0)})
            sum += *plain.GetLevelVert(v, 1);
        const KPoint3 got = *smooth.GetLevelVert(c0, 1), want = sum / 7.0f;
        EXPECT_NEAR(got.x, want.x, 1e-6);
        EXPECT_NEAR(got.y, want.y, 1e-6);
        EXPECT_NE(got, *plain.GetLevelVert(c0, 1));
    }
    // Closed fan: the centre has four quads and is smoothed over its four
    // midpoints and four centroids.
    {
        KMesh base = Fan(true);
        base.SetVert(0, KPoint3(0, 0, 1));
        KSubdivMesh plain(base), smooth(base);
        ASSERT_TRUE(plain.SubdivideQuads(false, false, nullptr));
        ASSERT_TRUE(smooth.SubdivideQuads(true, false, nullptr));
        KEdgeListFlagged edges(&base);
        const int V0 = 5, E = edges.GetEdgeCount();
        KPoint3 sum = *plain.GetLevelVert(0, 1);
        for (int k = 1; k <= 4; ++k) sum += *plain.GetLevelVert(MidIndex(edges, V0, 0, k), 1);
        for (int k = 0; k < 4; ++k) sum += *plain.GetLevelVert(V0 + E + k, 1);
        const KPoint3 got = *smooth.GetLevelVert(0, 1), want = sum / 9.0f;
        EXPECT_NEAR(got.z, want.z, 1e-6);
        EXPECT_NEAR(got.x, want.x, 1e-6);
        // The base vertex itself moved: levels share their vertices.
        EXPECT_EQ(*smooth.GetLevelVert(0, 0), got);
    }
}

TEST(QuadSubdivision, EmptyOrForeignStepsChangeNothing)
{
    KSubdivMesh empty;
    EXPECT_FALSE(empty.SubdivideQuads(true, false, nullptr));
    KQuadSubdivision nothing;
    KSubdivMesh m(SquareAndTriangle());
    EXPECT_FALSE(nothing.Export(&m, true, false, false));
    EXPECT_EQ(m.GetLevelCount(), 1);
    EXPECT_EQ(nothing.ToMesh(), nullptr);
    // A step made from another mesh's finest level is refused.
    KSubdivMesh other(Fan(true));
    KQuadSubdivision foreign(&other, (KEdgeListFlagged*)nullptr);
    EXPECT_FALSE(foreign.Export(&m, false, false, false));
    EXPECT_EQ(m.GetLevelCount(), 1);
    // ToMesh gives each quad's two faces with their own indices as ids.
    KMesh base = SquareAndTriangle();
    KQuadSubdivision fromMesh(&base, nullptr);
    std::unique_ptr<KMesh> quads(fromMesh.ToMesh());
    ASSERT_TRUE(quads);
    EXPECT_EQ(quads->GetFaceCount(), 14);
    EXPECT_EQ(quads->GetVertCount(), 13);
    EXPECT_EQ(quads->GetFace(13)->id, 13);
    EXPECT_EQ(fromMesh.childFaces, nullptr);
}

TEST(QuadSubdivision, CachedLevelsAreRebuiltFromTheCache)
{
    KMesh base = SquareAndTriangle();
    KSubdivMesh direct(base), cached(base);
    direct.InitBarycentric();
    cached.InitBarycentric();
    KQuadLevelTopoCache cache(0, true, true);
    ASSERT_TRUE(direct.SubdivideQuads(true, false, nullptr));
    ASSERT_TRUE(cached.SubdivideQuadsCached(true, false, &cache));
    ASSERT_NE(cache.GetLevel(), nullptr);
    ASSERT_NE(cache.GetAdjacency(), nullptr);
    const int n = cached.GetLevelVertCount(1);
    ASSERT_EQ(cache.GetCoordCount(), n);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(*cached.GetLevelVert(i, 1), *direct.GetLevelVert(i, 1)) << i;
        EXPECT_EQ(*cache.GetCoord(i), cached.GetGlobalBary(i)) << i;
    }
    // A midpoint of a base edge sits half-way along it.
    KEdgeListFlagged edges(&base);
    const KPoint3 w = cached.GetGlobalBary(MidIndex(edges, 5, 0, 1));
    EXPECT_FLOAT_EQ(w.x + w.y + w.z, 1.0f);

    // Rebuilding on a moved copy of the base gives what a fresh step gives.
    KMesh moved = base;
    moved.SetVert(4, KPoint3(3, 0.5f, 1));
    KSubdivMesh rebuilt(moved), fresh(moved);
    rebuilt.InitBarycentric();
    ASSERT_TRUE(rebuilt.ResubdivideQuads(&cache, false));
    ASSERT_TRUE(fresh.SubdivideQuads(true, false, nullptr));
    ASSERT_EQ(rebuilt.GetLevelVertCount(1), n);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(*rebuilt.GetLevelVert(i, 1), *fresh.GetLevelVert(i, 1)) << i;
        EXPECT_EQ(rebuilt.GetGlobalBary(i), *cache.GetCoord(i)) << i;
    }
    for (int f = 0; f < 14; ++f) EXPECT_EQ(Corners(*rebuilt.GetLevelFace(f, 1)), Corners(*fresh.GetLevelFace(f, 1)));
    ExpectChildrenCoverEveryLevel(rebuilt);

    // noSmooth, or a cache made without smoothing, gives the plain level.
    KSubdivMesh plain(moved), unsmoothed(moved);
    ASSERT_TRUE(plain.SubdivideQuads(false, false, nullptr));
    ASSERT_TRUE(unsmoothed.ResubdivideQuads(&cache, true));
    for (int i = 0; i < n; ++i) EXPECT_EQ(*unsmoothed.GetLevelVert(i, 1), *plain.GetLevelVert(i, 1)) << i;
    KQuadLevelTopoCache flat(0, false, true);
    KSubdivMesh a(base), b(base);
    ASSERT_TRUE(a.SubdivideQuadsCached(false, false, &flat));
    EXPECT_EQ(flat.GetAdjacency(), nullptr);
    ASSERT_TRUE(b.ResubdivideQuads(&flat, false));
    for (int i = 0; i < n; ++i) EXPECT_EQ(*b.GetLevelVert(i, 1), *a.GetLevelVert(i, 1)) << i;

    // A cache made for another shape is refused; one without a level falls
    // back to a plain smoothed step.
    KSubdivMesh wrong(Fan(true));
    EXPECT_FALSE(wrong.ResubdivideQuads(&cache, false));
    EXPECT_EQ(wrong.GetLevelCount(), 1);
    KQuadLevelTopoCache none(0, true, true);
    KSubdivMesh fallback(base);
    ASSERT_TRUE(fallback.ResubdivideQuads(&none, false));
    for (int i = 0; i < n; ++i) EXPECT_EQ(*fallback.GetLevelVert(i, 1), *direct.GetLevelVert(i, 1)) << i;
}

TEST(QuadSubdivisionParallel, LargeGridLevelsMatchTheirInvariants)
{
    KMesh base = Grid(64);
    KSubdivMesh m(base);
    KQuadLevelTopoCache cache(0, true, true);
    ASSERT_TRUE(m.SubdivideQuadsCached(true, false, &cache));
    ASSERT_TRUE(m.SubdivideQuads(true, false, nullptr));
    // Every square is a pair: 8 faces per pair and level, and one new vertex
    // per edge.
    EXPECT_EQ(m.GetLevelFaceCount(1), 8 * 64 * 64);
    EXPECT_EQ(m.GetLevelFaceCount(2), 8 * m.GetLevelFaceCount(1) / 2);
    EXPECT_EQ(m.GetLevelVertCount(1), 65 * 65 + (64 * 65 * 2 + 64 * 64));
    ExpectChildrenCoverEveryLevel(m);
    // The same level rebuilt from the cache on a copy of the base matches a
    // plain step.
    KSubdivMesh again(base), ref(base);
    ASSERT_TRUE(again.ResubdivideQuads(&cache, false));
    ASSERT_TRUE(ref.SubdivideQuads(true, false, nullptr));
    ASSERT_EQ(again.GetLevelVertCount(1), ref.GetLevelVertCount(1));
    for (int i = 0; i < ref.GetLevelVertCount(1); ++i) ASSERT_EQ(*again.GetLevelVert(i, 1), *ref.GetLevelVert(i, 1)) << i;
}

// The children of a quad step take the common value or the mean of the
// edge ends (midpoints) and of the face's edges' first ends (centroid).
TEST(QuadSubdivision, FlaggedValuesSpreadToMidpointsAndCentroid)
{
    KSubdivMesh m(SquareAndTriangle());
    const int V0 = 5;
    KEdgeListFlagged edges(&m);
    const int E = edges.GetEdgeCount();
    ASSERT_TRUE(m.SubdivideQuads(false, false, nullptr));
    const int total = m.GetLevelVertCount(1);
    std::vector<KPoint3> values((size_t)total);
    std::vector<unsigned char> marks((size_t)total, 0);
    for (int v = 0; v < V0; ++v) marks[(size_t)v] = 1;
    values[1] = KPoint3(0, 0, 3);
    const int centroid = V0 + E;
    const KPoint3 centroidAt = m.GetGlobalVert(centroid);
    KMeshFace lone = *m.GetGlobalFace(2);  // (1, 4, 2)

    // Without an id the face has no row in the edge list.
    m.SpreadFlaggedValues(values.data(), lone, m.GetFaceChildren(2), marks.data(), edges, V0);
    EXPECT_EQ(std::count(marks.begin(), marks.end(), 1), V0);

    lone.id = 0;
    const int rowOf[1] = {2};
    m.SpreadFlaggedValues(values.data(), lone, m.GetFaceChildren(2), marks.data(), edges, V0, rowOf);
    EXPECT_EQ(values[(size_t)MidIndex(edges, V0, 1, 4)], KPoint3(0, 0, 1.5f));
    EXPECT_EQ(values[(size_t)MidIndex(edges, V0, 2, 1)], KPoint3(0, 0, 1.5f));
    EXPECT_EQ(values[(size_t)MidIndex(edges, V0, 4, 2)], KPoint3());
    // The first ends of the lone face's edges are 1 (edge 1-2, first met in
    // face 0), 1 and 4: (3 + 3 + 0) / 3.
    EXPECT_NEAR(values[(size_t)centroid].z, 2.0f, 1e-6f);
    EXPECT_NEAR(m.GetGlobalVert(centroid).z, centroidAt.z + 2.0f, 1e-6f);
    EXPECT_EQ(std::count(marks.begin(), marks.end(), 1), V0 + 4);  // three midpoints and the centroid
}

// Displacements from the smooth surface: zero for an untouched mesh, the
// edit itself for a sculpted vertex, and the offset of another rest shape.
TEST(QuadSubdivision, FinestLevelBecomesDisplacementsFromTheSmoothSurface)
{
    auto build = [](const KMesh& base) {
        std::unique_ptr<KSubdivMesh> m(new KSubdivMesh(base));
        for (int i = 0; i < 2; ++i) {
            std::unique_ptr<KMesh> top(m->GetTopLevelMesh());
            KEdgeListFlagged edges(top.get());
            EXPECT_TRUE(m->SubdivideQuads(true, false, &edges));
        }
        return m;
    };
    const KMesh base = Grid(2);
    std::unique_ptr<KSubdivMesh> m = build(base);
    const int n = m->GetLevelVertCount(2);
    m->AddToGlobalVert(n - 3, KPoint3(0, 0, 0.5f));
    // Without a rest base the level-0 positions as they stand (moved by the
    // smoothing of the levels above) are the rest.
    std::unique_ptr<KSubdivMesh> own(new KSubdivMesh(*m));
    std::unique_ptr<KMesh> level0(m->GetLevelMesh(0));
    std::unique_ptr<KSubdivMesh> given(new KSubdivMesh(*m));
    ASSERT_TRUE(own->ToQuadDisplacements());
    ASSERT_TRUE(given->ToQuadDisplacements(level0.get()));
    for (int i = 0; i < n; ++i) EXPECT_EQ(*own->GetLevelVert(i, 2), *given->GetLevelVert(i, 2)) << i;

    // Against the rest base: every vertex of the finest level (the coarser
    // levels' vertices included, which it shares) becomes its displacement.
    ASSERT_TRUE(m->ToQuadDisplacements(&base));
    for (int i = 0; i < n; ++i) {
        const KPoint3 want = i == n - 3 ? KPoint3(0, 0, 0.5f) : KPoint3();
        EXPECT_NEAR((*m->GetLevelVert(i, 2) - want).Length(), 0.0f, 1e-5f) << i;
    }

    KMesh raised = base;
    for (int i = 0; i < raised.GetVertCount(); ++i) raised.AddToVert(i, KPoint3(0, 0, 1));
    std::unique_ptr<KSubdivMesh> r = build(base);
    ASSERT_TRUE(r->ToQuadDisplacements(&raised));
    for (int i = 0; i < n; ++i) EXPECT_NEAR((*r->GetLevelVert(i, 2) - KPoint3(0, 0, -1)).Length(), 0.0f, 1e-5f) << i;

    // A triangle finest level, or no level: nothing to do.
    KSubdivMesh tri(base);
    EXPECT_FALSE(tri.ToQuadDisplacements());
    ASSERT_TRUE(tri.Subdivide(false, false));
    const KPoint3 before = tri.GetGlobalVert(10);
    EXPECT_FALSE(tri.ToQuadDisplacements());
    EXPECT_EQ(tri.GetGlobalVert(10), before);
}

TEST(QuadSubdivision, KindOfTheFinestLevel)
{
    KSubdivMesh m(Grid(2));
    EXPECT_EQ(m.GetSubdivKind(), eLayerQuad);  // no level: the default kind
    ASSERT_TRUE(m.Subdivide(false, false));
    EXPECT_EQ(m.GetSubdivKind(), eLayerTriangle);
    ASSERT_TRUE(m.SubdivideQuads(false, false, nullptr));
    EXPECT_EQ(m.GetSubdivKind(), eLayerQuad);
    m.SetCurrentLevel(0);  // the finest level decides, not the current one
    EXPECT_EQ(m.GetSubdivKind(), eLayerQuad);
    m.ZeroAllVerts();
    for (int i = 0; i < m.GetLevelVertCount(2); ++i) EXPECT_EQ(m.GetGlobalVert(i), KPoint3()) << i;
    EXPECT_FALSE(m.IsDirty());
}

// The pieces of a scratch block are aligned and disjoint, and a block hands
// out no more than it holds, small (an ordinary allocation) or large (mapped,
// or the block a previous step left).
TEST(QuadScratch, PiecesAreAlignedDisjointAndBounded)
{
    for (size_t ints : {size_t(1000), size_t(1) << 20}) {
        SCOPED_TRACE(ints);
        KQuadScratch block(3 * KQuadScratch::Room<int>(ints));
        int* pieces[3];
        for (int*& p : pieces) {
            p = block.Take<int>(ints);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
            EXPECT_TRUE(block.Holds(p) && block.Holds(p + ints - 1));
            std::fill(p, p + ints, (int)(&p - pieces));
        }
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(std::all_of(pieces[i], pieces[i] + ints, [i](int x) { return x == i; }));
        // Far more than any block of that request holds.
        EXPECT_EQ(block.Take<int>(ints << 6), nullptr);
        EXPECT_FALSE(block.Holds(&ints));
    }
}
