// Quads that meet along one edge in threes or more ("books"): every level has
// one new vertex per geometric edge, so the faces stay joined at every level,
// smoothed or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/KEdgeListFlagged.h"
#include "core/foundation/KMesh.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KSubdivMesh.h"

using namespace DorvantaSDK;

namespace {

struct Book {
    std::string name;
    std::vector<KPoint3> outer;   // per quad, the direction of its outer edge from the spine
};

// Quads sharing the spine (0, 0, 0)-(0, 1, 0): quad k is spine bottom, outer
// bottom, outer top, spine top, split along bottom-top as a host quad is
// (diagonal flagged on both sides, the quad's sides marked). With allMarked
// every edge is marked and no triangle pairs (a triangle mesh).
KMesh MakeBook(const Book& b, bool allMarked = false)
{
    const int n = (int)b.outer.size();
    KMesh m(2 + 2 * n, 2 * n);
    m.SetVert(0, KPoint3(0, 0, 0));
    m.SetVert(1, KPoint3(0, 1, 0));
    const uint8_t first = allMarked ? KMeshFace::kAllEdges : (KMeshFace::kEdge0 | KMeshFace::kEdge1 | KMeshFace::kDiag2);
    const uint8_t second = allMarked ? KMeshFace::kAllEdges : (KMeshFace::kEdge1 | KMeshFace::kEdge2 | KMeshFace::kDiag0);
    for (int k = 0; k < n; ++k) {
        const int lo = 2 + 2 * k, hi = lo + 1;
        m.SetVert(lo, b.outer[k]);
        m.SetVert(hi, KPoint3(b.outer[k].x, 1.0f, b.outer[k].z));
        // Corners 0, lo, hi and 0, hi, 1: the spine is edge 2 (1 -> 0) of the second triangle.
        m.SetFace(2 * k, KMeshFace(0, lo, hi, 2 * k, first));
        m.SetFace(2 * k + 1, KMeshFace(0, hi, 1, 2 * k + 1, second));
    }
    return m;
}

std::vector<Book> Books()
{
    std::vector<Book> books;
    books.push_back({"a T of three quads", {{1.5f, 0, 0}, {-1.5f, 0, 0}, {0, 0, 1.5f}}});
    books.push_back({"four quads around one edge", {}});
    books.push_back({"a fan of 100 quads", {}});
    for (int k = 0; k < 4; ++k)
        books[1].outer.push_back(KPoint3(1.5f * std::cos(k * 1.5707964f), 0, 1.5f * std::sin(k * 1.5707964f)));
    for (int k = 0; k < 100; ++k) {
        const float a = 6.2831855f * k / 100;
        books[2].outer.push_back(KPoint3(1.5f * std::cos(a), 0, 1.5f * std::sin(a)));
    }
    return books;
}

// The closest two vertices of a level, and whether every vertex is a corner of
// one of its faces.
struct LevelShape {
    int verts = 0;
    float closest = 1e30f;
    bool allUsed = true;
};

LevelShape Shape(const KSubdivMesh& s, int level)
{
    std::unique_ptr<KMesh> m(s.GetLevelMesh(level));
    LevelShape r;
    if (!m) return r;
    r.verts = m->GetVertCount();
    std::vector<bool> used((size_t)r.verts, false);
    for (int f = 0; f < m->GetFaceCount(); ++f)
        for (int c = 0; c < 3; ++c) used[(size_t)m->GetFace(f)->v[c]] = true;
    for (int i = 0; i < r.verts; ++i) {
        r.allUsed = r.allUsed && used[(size_t)i];
        for (int j = i + 1; j < r.verts; ++j) {
            const KPoint3 d = *m->GetVert(i) - *m->GetVert(j);
            r.closest = std::min(r.closest, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
        }
    }
    return r;
}

}  // namespace

// One flagged record per vertex pair: the third and later faces of the spine
// join its record, which keeps its first two faces and gathers every face's marks.
TEST(NonManifoldEdges, FlaggedListHasOneRecordPerVertexPair)
{
    for (const Book& b : Books()) {
        const int n = (int)b.outer.size();
        KMesh m = MakeBook(b);
        KEdgeListFlagged l(&m);
        // The spine, two sides and an outer edge per quad, and each quad's diagonal.
        EXPECT_EQ(l.GetEdgeCount(), 1 + 3 * n + n) << b.name;
        int spine = -1;
        for (int e = 0; e < l.GetEdgeCount(); ++e) {
            const KEdgeListFlagged::KEdgeRecord* r = l.GetEdge(e);
            if ((r->a == 0 && r->b == 1) || (r->a == 1 && r->b == 0)) {
                EXPECT_EQ(spine, -1) << b.name << ": a second record of the spine";
                spine = e;
                EXPECT_EQ(r->face0, 1) << b.name;
                EXPECT_EQ(r->face1, 3) << b.name;
                EXPECT_EQ(r->flags, 0x01 | 0x08) << b.name;
            }
        }
        for (int k = 0; k < n; ++k) EXPECT_EQ(l.GetFaceEdges(2 * k + 1)[2], spine) << b.name << " quad " << k;
    }
}

// A quad level has V + E + F vertices (E counting geometric edges) and no two
// of them in one place, at levels 1 and 2, smoothed or not; a triangle level
// V + E. Every vertex is a corner of a face of its level.
TEST(NonManifoldEdges, LevelsStayJoinedAlongTheSharedEdge)
{
    for (const Book& b : Books()) {
        const int n = (int)b.outer.size();
        const int v0 = 2 + 2 * n, e0 = 1 + 3 * n, f0 = n;
        const int v1 = v0 + e0 + f0, e1 = 2 * e0 + 4 * f0, f1 = 4 * f0;
        for (bool smooth : {false, true}) {
            const std::string what = b.name + (smooth ? ", smoothed" : ", not smoothed");
            KMesh base = MakeBook(b);
            KSubdivMesh s(base);
            ASSERT_TRUE(s.SubdivideQuads(smooth, false, nullptr)) << what;
            ASSERT_TRUE(s.SubdivideQuads(smooth, false, nullptr)) << what;
            const int expected[] = {v1, v1 + e1 + f1};
            for (int level = 1; level <= 2; ++level) {
                const LevelShape r = Shape(s, level);
                EXPECT_EQ(r.verts, expected[level - 1]) << what << ", level " << level;
                EXPECT_GT(r.closest, 1e-6f) << what << ", level " << level;
                EXPECT_TRUE(r.allUsed) << what << ", level " << level;
            }
        }
        // The cached form (the sculpt engine's) rebuilds the same level.
        KMesh base = MakeBook(b);
        KSubdivMesh cached(base);
        KQuadLevelTopoCache cache(0, true, false);
        ASSERT_TRUE(cached.SubdivideQuadsCached(true, false, &cache)) << b.name;
        EXPECT_EQ(Shape(cached, 1).verts, v1) << b.name;
        cached.RemoveTopLevel();
        ASSERT_TRUE(cached.ResubdivideQuads(&cache, false)) << b.name;
        const LevelShape again = Shape(cached, 1);
        EXPECT_EQ(again.verts, v1) << b.name;
        EXPECT_GT(again.closest, 1e-6f) << b.name;

        KMesh triangles = MakeBook(b, true);
        KSubdivMesh t(triangles);
        ASSERT_TRUE(t.Subdivide(true, true)) << b.name;
        const LevelShape r = Shape(t, 1);
        EXPECT_EQ(r.verts, v0 + e0 + n) << b.name;
        EXPECT_GT(r.closest, 1e-6f) << b.name;
        EXPECT_TRUE(r.allUsed) << b.name;
    }
}
