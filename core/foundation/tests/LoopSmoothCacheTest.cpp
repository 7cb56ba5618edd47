#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/foundation/KAdjFaceList.h"
#include "core/foundation/KAdjVertList.h"
#include "core/foundation/KEdgeList.h"
#include "core/foundation/KEdgeOpenList.h"
#include "core/foundation/KFlatVertAdjacency.h"
#include "core/foundation/KLoopSmoothCache.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KVertOpenList.h"

using namespace DorvantaSDK;

namespace {

// A fan of n triangles around vertex 0, closed (the last triangle joins
// the first rim vertex) when closed is set.
void MakeFan(KMesh& m, int n, bool closed) {
    int rim = closed ? n : n + 1;
    m.Allocate(rim + 1, n);
    m.SetVert(0, KPoint3(0.5f, -0.25f, 2.0f));
    for (int i = 0; i < rim; ++i) {
        double a = 6.283185307179586 * i / n;
        m.SetVert(i + 1, KPoint3(std::cos(a) * 2, std::sin(a) * 2, (float)(i % 3)));
    }
    for (int i = 0; i < n; ++i) m.SetFace(i, KMeshFace(0, 1 + i, 1 + (i + 1) % rim));
}

KPoint3 Blend(const KMesh& m, float self, float each) {
    KPoint3 r = *m.GetVert(0) * self;
    for (int i = 1; i < m.GetVertCount(); ++i) r += *m.GetVert(i) * each;
    return r;
}

void ExpectNear(const KPoint3& a, const KPoint3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

}  // namespace

TEST(LoopSmoothCache, ValenceWeights) {
    struct Case {
        int valence;
        float self, each;
    } cases[] = {{6, 0.25f, 0.125f}, {3, -0.125f, 0.375f}, {4, 1.0f - 0.96875f, 0.96875f / 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.valence);
        KMesh m;
        MakeFan(m, c.valence, true);
        KAdjFaceList faces(&m, nullptr, nullptr);
        KAdjVertList verts(&faces, &m);
        KLoopSmoothCache cache(&verts, &m, nullptr);
        ASSERT_TRUE(cache.HasResults());
        EXPECT_EQ(cache.GetVertCount(), m.GetVertCount());
        ExpectNear(*cache.GetPosition(0), Blend(m, c.self, c.each));
        float alpha, divisor;
        KLoopSmoothCache::GetWeights(c.valence, alpha, divisor);
        EXPECT_NEAR(alpha / divisor, c.self, 1e-6f);
    }
    // Valence 6 on a regular lattice point is exact.
    KMesh m;
    MakeFan(m, 6, true);
    for (int i = 0; i < 7; ++i) m.SetVert(i, KPoint3(i == 0 ? 8 : 0, 8 * i, 0));
    KAdjFaceList faces(&m, nullptr, nullptr);
    KAdjVertList verts(&faces, &m);
    KLoopSmoothCache cache(&verts, &m, nullptr);
    EXPECT_EQ(*cache.GetPosition(0), KPoint3(2, 21, 0));
}

TEST(LoopSmoothCache, BordersMasksAndLoneVertices) {
    KMesh m;
    MakeFan(m, 5, false);  // open fan: every rim vertex is on the border
    KAdjFaceList faces(&m, nullptr, nullptr);
    KAdjVertList verts(&faces, &m);
    KEdgeOpenList edges(&m, nullptr, nullptr);
    KVertOpenList open(&m, &edges);
    KLoopSmoothCache held(&verts, &m, &open);
    KLoopSmoothCache loose(&verts, &m, nullptr);
    for (int v = 1; v < m.GetVertCount(); ++v) {
        EXPECT_EQ(*held.GetPosition(v), *m.GetVert(v));
        EXPECT_NE(*loose.GetPosition(v), *m.GetVert(v));
    }
    // The centre is interior to the fan only across its inner edges; its
    // outer spokes (0 1) and (0 6) are open, so it is held as well.
    EXPECT_EQ(*held.GetPosition(0), *m.GetVert(0));
    // Masks keep a vertex in place.
    std::vector<unsigned char> include(m.GetVertCount(), 1), exclude(m.GetVertCount(), 0);
    include[2] = 0;
    exclude[3] = 1;
    KLoopSmoothCache masked(&verts, &m, include.data(), exclude.data(), nullptr);
    EXPECT_EQ(*masked.GetPosition(2), *m.GetVert(2));
    EXPECT_EQ(*masked.GetPosition(3), *m.GetVert(3));
    EXPECT_EQ(*masked.GetPosition(4), *loose.GetPosition(4));
    // A vertex no face uses has an empty neighbour entry: it keeps its
    // position instead of dividing by zero.
    KMesh lone(4, 1);
    lone.SetVert(3, KPoint3(7, 8, 9));
    lone.SetFace(0, KMeshFace(0, 1, 2));
    KAdjFaceList lf(&lone, nullptr, nullptr);
    KAdjVertList lv(&lf, &lone);
    KLoopSmoothCache lc(&lv, &lone, nullptr);
    EXPECT_EQ(*lc.GetPosition(3), KPoint3(7, 8, 9));
    // Nothing is computed without a list or mesh, or with a mesh smaller
    // than the list.
    EXPECT_FALSE(KLoopSmoothCache(nullptr, &m, nullptr).HasResults());
    EXPECT_FALSE(KLoopSmoothCache(&verts, nullptr, nullptr).HasResults());
    KMesh small(3, 1);
    small.SetFace(0, KMeshFace(0, 1, 2));
    EXPECT_FALSE(KLoopSmoothCache(&verts, &small, nullptr).HasResults());
}

namespace {

// Meshes whose edge numbering has every special case: borders, a
// non-manifold edge, a face naming a vertex twice, a corner out of range,
// and an unused vertex.
std::vector<KMeshFace> OddFaces(int& vertCount) {
    vertCount = 9;
    return {KMeshFace(0, 1, 2), KMeshFace(2, 1, 3), KMeshFace(1, 2, 4), KMeshFace(3, 1, 5),
            KMeshFace(5, 5, 6), KMeshFace(6, 5, 3), KMeshFace(2, 3, 12), KMeshFace(4, 2, 0),
            KMeshFace(0, 2, 1)};
}

std::vector<KMeshFace> GridFaces(int n, int& vertCount) {
    vertCount = (n + 1) * (n + 1);
    std::vector<KMeshFace> f;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            int a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            f.push_back(KMeshFace(a, b, d));
            f.push_back(KMeshFace(a, d, c));
        }
    return f;
}

void ExpectSameNumbering(const std::vector<KMeshFace>& faces, int nv, const unsigned char* include,
                         const unsigned char* exclude) {
    const int nf = (int)faces.size();
    KEdgeList sequential(faces.data(), nf, nv, include, exclude);
    auto corner = [&faces](int f, int c) { return (int)faces[f].v[c]; };
    KFlatVertAdjacency adj(nv, nf, corner);
    KEdgeList parallel(adj, corner, include, exclude);
    ASSERT_EQ(parallel.GetEdgeCount(), sequential.GetEdgeCount());
    for (int e = 0; e < sequential.GetEdgeCount(); ++e) {
        EXPECT_EQ(parallel.GetEdge(e)->a, sequential.GetEdge(e)->a) << e;
        EXPECT_EQ(parallel.GetEdge(e)->b, sequential.GetEdge(e)->b) << e;
    }
    for (int f = 0; f < nf; ++f)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(parallel.GetFaceEdges(f)[j], sequential.GetFaceEdges(f)[j]) << f;
    // The flat lists answer as the adjacency classes do.
    KMesh m(nv, nf);
    for (int f = 0; f < nf; ++f) m.SetFace(f, faces[f]);
    KAdjFaceList af(&m, nullptr, nullptr);
    KAdjVertList av(&af, &m);
    KEdgeOpenList eo(&m, nullptr, nullptr);
    KVertOpenList vo(&m, &eo);
    adj.BuildNeighbours(corner, true);
    for (int v = 0; v < nv; ++v) {
        int n = 0;
        const int* list = adj.GetFaces(v, n);
        EXPECT_EQ(std::vector<int>(list, list + n), std::vector<int>(af.GetItem(v)->data, af.GetItem(v)->data + af.GetItem(v)->count)) << v;
        list = adj.GetNeighbours(v, n);
        EXPECT_EQ(std::vector<int>(list, list + n), *av.GetItem(v)) << v;
        EXPECT_EQ(adj.GetOpenFlags()[v] == 1, vo.IsOpen(v)) << v;
    }
}

}  // namespace

TEST(FlatVertAdjacency, EdgeNumberingAndListsMatchTheAdjacencyClasses) {
    int nv = 0;
    std::vector<KMeshFace> odd = OddFaces(nv);
    ExpectSameNumbering(odd, nv, nullptr, nullptr);
    std::vector<unsigned char> include(odd.size(), 1), exclude(odd.size(), 0);
    include[1] = 0;
    exclude[5] = 1;
    ExpectSameNumbering(odd, nv, include.data(), nullptr);
    ExpectSameNumbering(odd, nv, nullptr, exclude.data());
}

TEST(FlatVertAdjacencyParallel, LargeGridNumbering) {
    int nv = 0;
    std::vector<KMeshFace> grid = GridFaces(80, nv);  // 12800 faces over the workers
    ExpectSameNumbering(grid, nv, nullptr, nullptr);
    std::vector<unsigned char> exclude(grid.size(), 0);
    for (size_t f = 0; f < grid.size(); f += 7) exclude[f] = 1;
    ExpectSameNumbering(grid, nv, nullptr, exclude.data());
}
