#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/foundation/KAdjFaceList.h"
#include "core/foundation/KAdjVertList.h"
#include "core/foundation/KChunkStream.h"
#include "core/foundation/KEdgeList.h"
#include "core/foundation/KEdgeOpenList.h"
#include "core/foundation/KLoopSmoothCache.h"
#include "core/foundation/KParallelFor.h"
#include "core/foundation/KVertOpenList.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KSubdivLevel.h"
#include "core/subdiv/KSubdivLevelAColor.h"
#include "core/subdiv/KSubdivLevelFloatVert.h"
#include "core/subdiv/KSubdivLevelGeom.h"
#include "core/subdiv/KSubdivMesh.h"

using namespace DorvantaSDK;

namespace {

struct Face {
    int a, b, c, id, flags;
};

void ExpectFace(const KMeshFace& f, const Face& want, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(f.v[0], want.a);
    EXPECT_EQ(f.v[1], want.b);
    EXPECT_EQ(f.v[2], want.c);
    EXPECT_EQ(f.id, want.id);
    EXPECT_EQ((int)f.flags, want.flags);
}

std::vector<int> Record(const KChildRecord& r) { return std::vector<int>(r.child, r.child + 6); }

void MakeTriangle(KSubdivMesh& m, int faceId = 0, uint8_t flags = 0x07) {
    m.Allocate(3, 1);
    m.SetVert(0, KPoint3(0, 0, 0));
    m.SetVert(1, KPoint3(4, 0, 0));
    m.SetVert(2, KPoint3(0, 4, 2));
    m.SetFace(0, KMeshFace(0, 1, 2, faceId, flags));
}

// An n x n grid of unit squares in the xy plane, each split along its
// diagonal into two triangles; open along its outline.
void MakeGrid(KMesh& m, int n, float z = 0) {
    m.Allocate((n + 1) * (n + 1), 2 * n * n);
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            m.SetVert(y * (n + 1) + x, KPoint3((float)x, (float)y, z + 0.01f * (float)((x * 7 + y * 3) % 5)));
    int f = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            int a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            m.SetFace(f, KMeshFace(a, b, d, f, 0x03 | 0x20));
            ++f;
            m.SetFace(f, KMeshFace(a, d, c, f, 0x06 | 0x08));
            ++f;
        }
}

// A closed octahedron (every vertex of valence 4).
void MakeOctahedron(KMesh& m) {
    static const float v[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    static const int f[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
    m.Allocate(6, 8);
    for (int i = 0; i < 6; ++i) m.SetVert(i, KPoint3(v[i][0], v[i][1], v[i][2]));
    for (int i = 0; i < 8; ++i) m.SetFace(i, KMeshFace(f[i][0], f[i][1], f[i][2], i));
}

// Non-manifold edge (1 2), a face naming vertex 5 twice, a face repeated
// with the other orientation, and an unused vertex 7.
void MakeOddMesh(KMesh& m) {
    const int f[8][3] = {{0, 1, 2}, {2, 1, 3}, {1, 2, 4}, {3, 1, 5}, {5, 5, 6}, {6, 5, 3}, {4, 2, 0}, {0, 2, 1}};
    m.Allocate(8, 8);
    for (int i = 0; i < 8; ++i) m.SetVert(i, KPoint3((float)(i % 3), (float)(i / 3), (float)(i * i % 5)));
    for (int i = 0; i < 8; ++i) m.SetFace(i, KMeshFace(f[i][0], f[i][1], f[i][2], i, (uint8_t)(i % 8)));
}

// The grid with every third triangle turned the other way round (edges
// met in the same direction by both their faces) and one vertex no face
// uses: plain still, its lists made from the split.
void MakeTurnedGrid(KMesh& m, int n) {
    KMesh grid;
    MakeGrid(grid, n);
    m.Allocate(grid.GetVertCount() + 1, grid.GetFaceCount());
    for (int i = 0; i < grid.GetVertCount(); ++i) m.SetVert(i, *grid.GetVert(i));
    m.SetVert(grid.GetVertCount(), KPoint3(-3, 2, 1));
    for (int i = 0; i < grid.GetFaceCount(); ++i) {
        KMeshFace f = *grid.GetFace(i);
        if (i % 3 == 1) std::swap(f.v[1], f.v[2]);
        m.SetFace(i, f);
    }
}

// The reference level: the edge list built face by face, the child rule
// written out, and for smoothing the adjacency classes with the Loop cache.
struct Reference {
    std::vector<KMeshFace> faces;  // level numbering, ids as the level holds them
    std::vector<KPoint3> verts;    // every vertex of the new level
};

Reference ReferenceLevel(const KMesh& src, int firstId, bool smooth, bool keepOpen) {
    Reference r;
    KEdgeList edges(src.GetFaces(), src.GetFaceCount(), src.GetVertCount(), nullptr, nullptr);
    const int nv = src.GetVertCount();
    for (int p = 0; p < src.GetFaceCount(); ++p) {
        const KMeshFace& f = *src.GetFace(p);
        const int32_t* e = edges.GetFaceEdges(p);
        int A = f.v[0], B = f.v[1], C = f.v[2], ab = nv + e[0], bc = nv + e[1], ca = nv + e[2];
        int P = f.flags;
        auto bit = [P](int has, int give) { return (P & has) ? give : 0; };
        r.faces.push_back(KMeshFace(A, ab, ca, 0, (uint8_t)(bit(1, 1) | bit(4, 4))));
        r.faces.push_back(KMeshFace(B, bc, ab, 0, (uint8_t)(bit(2, 1) | bit(1, 4))));
        r.faces.push_back(KMeshFace(C, ca, bc, 0, (uint8_t)(bit(4, 1) | bit(2, 4))));
        r.faces.push_back(KMeshFace(ab, bc, ca, 0, 0));
    }
    for (size_t i = 0; i < r.faces.size(); ++i) r.faces[i].id = firstId + (int)i;
    for (int i = 0; i < nv; ++i) r.verts.push_back(*src.GetVert(i));
    for (int e = 0; e < edges.GetEdgeCount(); ++e)
        r.verts.push_back((*src.GetVert(edges.GetEdge(e)->a) + *src.GetVert(edges.GetEdge(e)->b)) * 0.5f);
    if (smooth) {
        KMesh q((int)r.verts.size(), (int)r.faces.size());
        for (size_t i = 0; i < r.faces.size(); ++i) q.SetFace((int)i, r.faces[i]);
        for (size_t i = 0; i < r.verts.size(); ++i) q.SetVert((int)i, r.verts[i]);
        KAdjFaceList af(&q, nullptr, nullptr);
        KAdjVertList av(&af, &q);
        std::unique_ptr<KEdgeOpenList> eo(keepOpen ? new KEdgeOpenList(&q, nullptr, nullptr) : nullptr);
        std::unique_ptr<KVertOpenList> vo(keepOpen ? new KVertOpenList(&q, eo.get()) : nullptr);
        KLoopSmoothCache cache(&av, &q, vo.get());
        for (size_t i = 0; i < r.verts.size(); ++i) r.verts[i] = *cache.GetPosition((int)i);
    }
    return r;
}

// Compares the finest level of m with the reference, bit for bit.
void ExpectLevelEquals(const KSubdivMesh& m, const Reference& r) {
    std::unique_ptr<KMesh> top(m.GetTopLevelMesh());
    const ISubdivLayer* finest = m.GetCollection()->GetLast();
    ASSERT_EQ(top->GetFaceCount(), (int)r.faces.size());
    ASSERT_EQ(top->GetVertCount(), (int)r.verts.size());
    int badFaces = 0, badVerts = 0;
    for (int i = 0; i < top->GetFaceCount(); ++i) {
        const KMeshFace& f = *m.GetLevelFace(i, finest->GetLevel());
        const KMeshFace& w = r.faces[i];
        if (f.v[0] != w.v[0] || f.v[1] != w.v[1] || f.v[2] != w.v[2] || f.id != w.id || f.flags != w.flags) ++badFaces;
    }
    for (int i = 0; i < top->GetVertCount(); ++i)
        if (*top->GetVert(i) != r.verts[i]) ++badVerts;
    EXPECT_EQ(badFaces, 0);
    EXPECT_EQ(badVerts, 0);
}

}  // namespace

TEST(TriangleSubdiv, SingleTriangleFirstLevel) {
    KSubdivMesh m;
    MakeTriangle(m);
    ASSERT_TRUE(m.Subdivide(false, false));
    EXPECT_EQ(m.GetLevelCount(), 2);
    EXPECT_EQ(m.GetCurrentLevel(), 1);
    EXPECT_FALSE(m.IsDirty());
    ASSERT_EQ(m.GetFaceCount(), 4);
    ASSERT_EQ(m.GetVertCount(), 6);
    ExpectFace(m.GetGlobalFace(1)[0], {0, 3, 5, 1, 0x05}, "corner A");
    ExpectFace(m.GetGlobalFace(2)[0], {1, 4, 3, 2, 0x05}, "corner B");
    ExpectFace(m.GetGlobalFace(3)[0], {2, 5, 4, 3, 0x05}, "corner C");
    ExpectFace(m.GetGlobalFace(4)[0], {3, 4, 5, 4, 0x00}, "centre");
    EXPECT_EQ(Record(m.GetFaceChildren(0)), (std::vector<int>{1, 2, 3, 4, -1, -1}));
    // Exact edge midpoints of (0 1), (1 2), (2 0).
    EXPECT_EQ(m.GetGlobalVert(3), KPoint3(2, 0, 0));
    EXPECT_EQ(m.GetGlobalVert(4), KPoint3(2, 2, 1));
    EXPECT_EQ(m.GetGlobalVert(5), KPoint3(0, 2, 1));
    EXPECT_EQ(m.GetGlobalVert(0), KPoint3(0, 0, 0));
}

TEST(TriangleSubdiv, SecondLevelNumberingAndChildRecords) {
    KSubdivMesh m;
    MakeTriangle(m);
    ASSERT_TRUE(m.Subdivide(false, false));
    ASSERT_TRUE(m.Subdivide(false, false));
    EXPECT_EQ(m.GetLevelCount(), 3);
    EXPECT_EQ(m.GetCurrentLevel(), 2);
    EXPECT_EQ(m.GetFaceCount(), 16);
    EXPECT_EQ(m.GetVertCount(), 15);
    const ISubdivLayer* l2 = m.GetCollection()->GetLast();
    EXPECT_EQ(l2->GetFirstFace(), 5);
    EXPECT_EQ(l2->GetLastFace(), 20);
    EXPECT_EQ(l2->GetFirstVert(), 6);
    EXPECT_EQ(l2->GetLastVert(), 14);
    for (int g = 5; g <= 20; ++g) EXPECT_EQ(m.GetGlobalFace(g)->id, g);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(Record(m.GetFaceChildren(1 + k)), (std::vector<int>{5 + 4 * k, 6 + 4 * k, 7 + 4 * k, 8 + 4 * k, -1, -1}));
    EXPECT_EQ(Record(m.GetFaceChildren(0)), (std::vector<int>{1, 2, 3, 4, -1, -1}));
    // The level-1 mesh's edges are numbered by first appearance: face
    // (0 3 5) gives edges (0 3) (3 5) (5 0) -> vertices 6, 7, 8; face
    // (1 4 3) gives (1 4) (4 3) (3 1) -> 9, 10, 11.
    ExpectFace(m.GetGlobalFace(5)[0], {0, 6, 8, 5, 0x05}, "first corner of face 1");
    ExpectFace(m.GetGlobalFace(8)[0], {6, 7, 8, 8, 0x00}, "centre of face 1");
    ExpectFace(m.GetGlobalFace(9)[0], {1, 9, 11, 9, 0x05}, "first corner of face 2");
    // Face (3 4 5) of level 1, the centre, has no marked edges: its corner
    // children carry none.
    EXPECT_EQ((int)m.GetGlobalFace(17)->flags, 0);
    // The whole level agrees with the reference built on the level-1 mesh.
    KSubdivMesh one;
    MakeTriangle(one);
    one.Subdivide(false, false);
    std::unique_ptr<KMesh> src(one.GetTopLevelMesh());
    ExpectLevelEquals(m, ReferenceLevel(*src, 5, false, false));
}

TEST(TriangleSubdiv, LevelsMatchTheReferenceWithAndWithoutSmoothing) {
    struct Case {
        const char* name;
        int shape;  // 0 grid, 1 octahedron, 2 odd mesh, 3 turned grid
        bool smooth, keepOpen;
    } cases[] = {
        {"grid plain", 0, false, false},     {"grid smooth", 0, true, false},   {"grid smooth kept", 0, true, true},
        {"octahedron smooth", 1, true, false}, {"octahedron kept", 1, true, true}, {"odd smooth", 2, true, false},
        {"odd kept", 2, true, true},         {"turned plain", 3, false, false}, {"turned smooth", 3, true, false},
        {"turned kept", 3, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KMesh base;
        if (c.shape == 0)
            MakeGrid(base, 3);
        else if (c.shape == 1)
            MakeOctahedron(base);
        else if (c.shape == 2)
            MakeOddMesh(base);
        else
            MakeTurnedGrid(base, 3);
        KSubdivMesh m(base);
        for (int level = 1; level <= 3; ++level) {
            std::unique_ptr<KMesh> src(m.GetTopLevelMesh());
            const ISubdivLayer* finest = m.GetCollection()->GetLast();
            int firstId = base.GetFaceCount() + (finest ? finest->GetSubFaceCount() : 0);
            Reference ref = ReferenceLevel(*src, firstId, c.smooth, c.keepOpen);
            ASSERT_TRUE(m.Subdivide(c.smooth, c.keepOpen));
            ExpectLevelEquals(m, ref);
        }
    }
}

// Each way of not being plain on its own, in an otherwise plain mesh: the
// levels come from the lists walked on the faces.
TEST(TriangleSubdiv, LevelsOfMeshesThatAreNotPlainMatchTheReference) {
    struct Case {
        const char* name;
        std::vector<std::array<int, 3>> extra;  // faces added to the octahedron, vertex 6 new
        bool pillow;                            // two triangles with the same corners instead
    } cases[] = {
        {"two faces with the same corners", {}, true},
        {"an edge of three faces", {{{0, 2, 6}}}, false},
        {"a face naming a corner twice", {{{0, 0, 6}}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KMesh base;
        if (c.pillow) {
            base.Allocate(3, 2);
            base.SetVert(0, KPoint3(0, 0, 0));
            base.SetVert(1, KPoint3(2, 0, 1));
            base.SetVert(2, KPoint3(0, 3, 0));
            base.SetFace(0, KMeshFace(0, 1, 2, 0));
            base.SetFace(1, KMeshFace(0, 2, 1, 1));
        } else {
            KMesh octahedron;
            MakeOctahedron(octahedron);
            const int nf = octahedron.GetFaceCount() + (int)c.extra.size();
            base.Allocate(7, nf);
            for (int i = 0; i < 6; ++i) base.SetVert(i, *octahedron.GetVert(i));
            base.SetVert(6, KPoint3(2, 2, 2));
            for (int i = 0; i < octahedron.GetFaceCount(); ++i) base.SetFace(i, *octahedron.GetFace(i));
            for (size_t i = 0; i < c.extra.size(); ++i) {
                const int f = octahedron.GetFaceCount() + (int)i;
                base.SetFace(f, KMeshFace(c.extra[i][0], c.extra[i][1], c.extra[i][2], f));
            }
        }
        KSubdivMesh m(base);
        for (int level = 1; level <= 2; ++level) {
            std::unique_ptr<KMesh> src(m.GetTopLevelMesh());
            const ISubdivLayer* finest = m.GetCollection()->GetLast();
            const int firstId = base.GetFaceCount() + (finest ? finest->GetSubFaceCount() : 0);
            Reference ref = ReferenceLevel(*src, firstId, true, false);
            ASSERT_TRUE(m.Subdivide(true, false));
            ExpectLevelEquals(m, ref);
        }
    }
}

// A split made after the finest level changed (a face turned round, the
// level dropped and made again) comes from the faces the level has then,
// not from the lists kept from the split before.
TEST(TriangleSubdiv, ChangedFinestLevelIsSplitFromItsFaces) {
    KMesh base;
    MakeGrid(base, 3);
    KSubdivMesh m(base);
    ASSERT_TRUE(m.Subdivide(true, false));
    ASSERT_TRUE(m.Subdivide(true, false));
    KMeshFace* turned = m.GetLevelFace(5, m.GetLevelCount() - 1);
    std::swap(turned->v[1], turned->v[2]);
    auto expectNextLevel = [&m, &base](const char* what) {
        SCOPED_TRACE(what);
        std::unique_ptr<KMesh> src(m.GetTopLevelMesh());
        const int firstId = base.GetFaceCount() + m.GetCollection()->GetLast()->GetSubFaceCount();
        Reference ref = ReferenceLevel(*src, firstId, true, false);
        ASSERT_TRUE(m.Subdivide(true, false));
        ExpectLevelEquals(m, ref);
    };
    expectNextLevel("after a face turned");
    ASSERT_TRUE(m.RemoveTopLevel());
    ASSERT_TRUE(m.RemoveTopLevel());
    expectNextLevel("after two levels dropped");
    expectNextLevel("the level after");
}

TEST(TriangleSubdiv, SmoothingHoldsTheBorderOnlyWhenAsked) {
    KMesh base;
    MakeGrid(base, 2);
    KSubdivMesh kept(base), free(base);
    ASSERT_TRUE(kept.Subdivide(true, true));
    ASSERT_TRUE(free.Subdivide(true, false));
    // Level vertex 0 of the grid is a corner of the outline; the first new
    // vertex lies on the bottom edge; base vertex 4 is the centre.
    EXPECT_EQ(kept.GetGlobalVert(0), *base.GetVert(0));
    EXPECT_EQ(kept.GetGlobalVert(9), (*base.GetVert(0) + *base.GetVert(1)) * 0.5f);
    EXPECT_NE(free.GetGlobalVert(0), *base.GetVert(0));
    EXPECT_NE(kept.GetGlobalVert(4), *base.GetVert(4));
    EXPECT_EQ(kept.GetGlobalVert(4), free.GetGlobalVert(4));
}

TEST(TriangleSubdiv, TopologyAppliedToMeshesOfTheSameShape) {
    KMesh a, b;
    MakeGrid(a, 2);
    MakeGrid(b, 2, 5.0f);
    for (int i = 0; i < b.GetVertCount(); ++i) *b.GetVert(i) = *b.GetVert(i) * 2.0f;
    KSubdivMesh shapeA(a), shapeB(b), direct(b);
    // First level from the base of A. The rule reads A's current level, so
    // A takes its own level last.
    {
        KSubdivLevelTopo topo(&shapeA, 0, shapeA.GetFaceCount() - 1, nullptr, nullptr);
        ASSERT_TRUE(shapeB.SubdivideFromTopo(topo, false, false));
        ASSERT_TRUE(shapeA.SubdivideFromTopo(topo, false, false));
    }
    ASSERT_TRUE(direct.Subdivide(false, false));
    // Further levels from A's finest level.
    for (int level = 2; level <= 3; ++level) {
        std::unique_ptr<KMesh> top(shapeA.GetTopLevelMesh());
        KSubdivLevelTopo topo(top.get(), 0, top->GetFaceCount() - 1, nullptr, nullptr);
        ASSERT_TRUE(shapeA.SubdivideFromTopo(topo, level == 3, true));
        ASSERT_TRUE(shapeB.SubdivideFromTopo(topo, level == 3, true));
        ASSERT_TRUE(direct.Subdivide(level == 3, true));
    }
    ASSERT_EQ(shapeB.GetVertCount(), direct.GetVertCount());
    for (int i = 0; i < direct.GetVertCount(); ++i) ASSERT_EQ(*shapeB.GetVert(i), *direct.GetVert(i)) << i;
    ASSERT_EQ(shapeB.GetFaceCount(), direct.GetFaceCount());
    for (int i = 0; i < direct.GetFaceCount(); ++i) {
        const KMeshFace &x = *shapeB.GetFace(i), &y = *direct.GetFace(i);
        ASSERT_TRUE(x.v[0] == y.v[0] && x.v[1] == y.v[1] && x.v[2] == y.v[2] && x.id == y.id && x.flags == y.flags) << i;
    }
    KChunkStream s1, s2;
    ASSERT_EQ(s1.BeginWrite(), 0);
    ASSERT_EQ(shapeB.Write(s1), 0);
    ASSERT_EQ(s2.BeginWrite(), 0);
    ASSERT_EQ(direct.Write(s2), 0);
    ASSERT_EQ(s1.GetSize(), s2.GetSize());
    EXPECT_EQ(std::memcmp(s1.GetData(), s2.GetData(), s1.GetSize()), 0);
}

TEST(TriangleSubdiv, SelectionMapsEveryChildToItsParent) {
    KMesh base;
    MakeGrid(base, 2);  // 8 faces
    std::vector<unsigned char> exclude(8, 0);
    exclude[5] = 1;
    KSubdivLevel level(&base, 2, 7, nullptr, exclude.data(), 1);
    ASSERT_EQ(level.GetNewFaceCount(), 20);
    const int parents[] = {2, 3, 4, 6, 7};
    for (int a = 0; a < 20; ++a) {
        EXPECT_EQ(level.GetParentFace(a), parents[a / 4]);
        KMeshFace f;
        level.GetNewFace(a, f);
        EXPECT_EQ(f.id, 8 + a);
        if (a % 4 != 3) {
            EXPECT_EQ(f.v[0], base.GetFace(parents[a / 4])->v[a % 4]);
        }
    }
    // One new vertex per edge of the whole mesh's edge list, built with the
    // same mask: the left-out face makes its own records.
    KEdgeList edges(&base, nullptr, exclude.data());
    EXPECT_EQ(edges.GetEdgeCount(), 17);
    EXPECT_EQ(level.GetNewVertCount(), 17);
    for (int f = 0; f < 8; ++f)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(level.GetEdgeList()->GetFaceEdges(f)[j], edges.GetFaceEdges(f)[j]);
    // A range reaching past the faces is cut to them.
    KSubdivLevel wide(&base, -3, 50, nullptr, nullptr, 1);
    EXPECT_EQ(wide.GetNewFaceCount(), 32);
}

TEST(TriangleSubdiv, ValueMeans) {
    KMesh base;
    base.Allocate(3, 1);
    base.SetFace(0, KMeshFace(0, 1, 2));
    KEdgeList edges(&base, nullptr, nullptr);
    ASSERT_EQ(edges.GetEdgeCount(), 3);
    const float values[] = {1.0f, 2.0f, 3.0f};
    // Only two values: edges (1 2) and (2 0) have an end past the count.
    KSubdivLevelFloatVert means(&edges, values, 2);
    ASSERT_EQ(means.GetCount(), 3);
    float out = -1;
    means.Get(0, out);
    EXPECT_EQ(out, 1.5f);
    means.Get(1, out);
    EXPECT_EQ(out, 0.0f);
    means.Get(2, out);
    EXPECT_EQ(out, 0.0f);
    const KPoint4 colours[] = {KPoint4(0, 0.5f, 1, 1), KPoint4(1, 0.5f, 0, 0), KPoint4(0, 0, 0, 0)};
    KSubdivLevelAColor rgba(&edges, colours, 3);
    KPoint4 c;
    rgba.Get(0, c);
    EXPECT_EQ(c.x, 0.5f);
    EXPECT_EQ(c.y, 0.5f);
    EXPECT_EQ(c.w, 0.5f);
    KSubdivLevelGeom none(nullptr, nullptr, 0);
    EXPECT_EQ(none.GetCount(), 0);
}

TEST(TriangleSubdiv, NothingToSplitAddsNoLevel) {
    KSubdivMesh empty;
    EXPECT_FALSE(empty.Subdivide(true, true));  // no collection
    KSubdivMesh none(0, 0);
    EXPECT_FALSE(none.Subdivide(false, false));
    EXPECT_EQ(none.GetLevelCount(), 1);
    KSubdivLevel nullLevel(nullptr, 0, 5, nullptr, nullptr, 1);
    EXPECT_EQ(nullLevel.GetNewFaceCount(), 0);
    EXPECT_EQ(nullLevel.GetNewVertCount(), 0);
    KMeshFace f(7, 7, 7, 7, 0);
    nullLevel.GetNewFace(0, f);
    EXPECT_EQ(f.v[0], 7);
    KSubdivMesh tri;
    MakeTriangle(tri);
    KSubdivLevelTopo emptyTopo(nullptr, 0, 0, nullptr, nullptr);
    EXPECT_FALSE(tri.SubdivideFromTopo(emptyTopo, false, false));
    EXPECT_EQ(tri.GetLevelCount(), 1);
    // A topology built on a mesh of another size is refused.
    KMesh grid;
    MakeGrid(grid, 2);
    KSubdivLevelTopo other(&grid, 0, grid.GetFaceCount() - 1, nullptr, nullptr);
    EXPECT_FALSE(tri.SubdivideFromTopo(other, true, true));
    EXPECT_EQ(tri.GetLevelCount(), 1);
}

TEST(TriangleSubdiv, BarycentricArraysFollowNewTriangleLevels) {
    KSubdivMesh m;
    MakeTriangle(m, 1);
    ASSERT_TRUE(m.Subdivide(false, false));
    m.InitBarycentric();
    ASSERT_TRUE(m.Subdivide(false, false));
    ASSERT_TRUE(m.Subdivide(true, false));
    // Every vertex of the new levels has an entry (zero: not computed), and
    // the writer stays inside the arrays.
    EXPECT_EQ(m.GetGlobalBary(m.GetVertCount() - 1), KPoint3());
    EXPECT_EQ(m.GetGlobalBary(3), KPoint3(0.5f, 0.5f, 0));
    KChunkStream s;
    ASSERT_EQ(s.BeginWrite(), 0);
    EXPECT_EQ(m.Write(s), 0);
    KSubdivMesh back;
    ASSERT_EQ(s.EndWrite(), 0);
    ASSERT_EQ(s.BeginRead(), 0);
    EXPECT_EQ(back.Read(s), 0);
    EXPECT_EQ(back.GetGlobalBary(3), KPoint3(0.5f, 0.5f, 0));
}

TEST(TriangleSubdivParallel, LargeLevelsMatchTheReference) {
    KMesh base;
    MakeGrid(base, 60);  // 7200 faces: the passes split over the workers
    KSubdivMesh m(base);
    for (int level = 1; level <= 2; ++level) {
        std::unique_ptr<KMesh> src(m.GetTopLevelMesh());
        const ISubdivLayer* finest = m.GetCollection()->GetLast();
        int firstId = base.GetFaceCount() + (finest ? finest->GetSubFaceCount() : 0);
        Reference ref = ReferenceLevel(*src, firstId, true, level == 2);
        ASSERT_TRUE(m.Subdivide(true, level == 2));
        ExpectLevelEquals(m, ref);
    }
}

// Levels made from the lists of the level below on the workers are those
// of one thread, bit for bit, on a plain mesh with borders, faces of both
// orientations and a vertex without faces, and on a closed one.
TEST(TriangleSubdivParallel, SplitListsGiveTheLevelsOfOneThread) {
    KMesh turned, octahedron;
    MakeTurnedGrid(turned, 40);  // 3,200 faces: every pass splits over the workers from level 1 on
    MakeOctahedron(octahedron);
    struct Case {
        const char* name;
        const KMesh* base;
        int levels;
        bool keepOpen;
    } cases[] = {{"turned grid", &turned, 3, false}, {"turned grid kept", &turned, 3, true},
                 {"octahedron", &octahedron, 6, false}};
    auto build = [](const Case& c) {
        std::unique_ptr<KSubdivMesh> m(new KSubdivMesh(*c.base));
        for (int level = 0; level < c.levels; ++level) EXPECT_TRUE(m->Subdivide(true, c.keepOpen));
        return m;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<KSubdivMesh> workers = build(c), one;
        // Passes started inside a pass run on its thread.
        KParallelFor(2, 1, [&](int begin, int) {
            if (begin == 0) one = build(c);
        });
        ASSERT_TRUE(one);
        std::unique_ptr<KMesh> a(workers->GetAllLevelsMesh()), b(one->GetAllLevelsMesh());
        ASSERT_EQ(a->GetFaceCount(), b->GetFaceCount());
        ASSERT_EQ(a->GetVertCount(), b->GetVertCount());
        ASSERT_GT(a->GetFaceCount(), 40000);
        int badFaces = 0, badVerts = 0;
        for (int i = 0; i < a->GetFaceCount(); ++i)
            badFaces += std::memcmp(a->GetFace(i)->v, b->GetFace(i)->v, sizeof a->GetFace(i)->v) != 0;
        for (int i = 0; i < a->GetVertCount(); ++i)
            badVerts += std::memcmp(a->GetVert(i), b->GetVert(i), sizeof(KPoint3)) != 0;
        EXPECT_EQ(badFaces, 0);
        EXPECT_EQ(badVerts, 0);
    }
}

// A region step splits every face and smooths only the corners of the new
// faces under the region's base faces; the rest keeps the plain split.
TEST(TriangleSubdiv, RegionStepSmoothsOnlyTheRegion) {
    KMesh base;
    MakeGrid(base, 3);
    KSubdivMesh plain(base), smooth(base);
    ASSERT_TRUE(plain.Subdivide(false, true));
    ASSERT_TRUE(smooth.Subdivide(true, true));
    const int n = plain.GetLevelVertCount(1);

    KSubdivRegion region;
    region.include.assign((size_t)base.GetFaceCount(), 0);
    region.include[4] = region.include[5] = region.include[6] = 1;
    region.exclude.assign(6, 0);
    region.exclude[5] = 1;  // faces 4 and 6 remain
    EXPECT_TRUE(region.Contains(4) && region.Contains(6));
    EXPECT_FALSE(region.Contains(5) || region.Contains(0) || region.Contains(17) || region.Contains(-1));

    KSubdivMesh m(base);
    ASSERT_TRUE(m.SubdivideRegion(region, true, true));
    ASSERT_EQ(m.GetLevelCount(), 2);
    ASSERT_EQ(m.GetLevelVertCount(1), n);
    std::vector<char> inRegion((size_t)n, 0);
    for (int f : {4, 6}) {
        std::vector<int> faces;
        m.GetLevelFacesOfFace(f, faces, m.GetCollection()->GetLayer(1));
        for (int k : faces)
            for (int j = 0; j < 3; ++j) inRegion[(size_t)m.GetLevelFace(k, 1)->v[j]] = 1;
    }
    int smoothed = 0;
    for (int v = 0; v < n; ++v) {
        const KPoint3& want = inRegion[(size_t)v] ? smooth.GetGlobalVert(v) : plain.GetGlobalVert(v);
        EXPECT_EQ(m.GetGlobalVert(v), want) << v;
        smoothed += inRegion[(size_t)v];
    }
    EXPECT_EQ(smoothed, 12);  // two triangles apart: three corners and three midpoints each
    // Without smoothing, or with the whole mesh as the region, the plain
    // and smooth steps come back.
    KSubdivMesh flat(base), whole(base);
    ASSERT_TRUE(flat.SubdivideRegion(region, false, true));
    ASSERT_TRUE(whole.SubdivideRegion(KSubdivRegion(), true, true));
    for (int v = 0; v < n; ++v) {
        EXPECT_EQ(flat.GetGlobalVert(v), plain.GetGlobalVert(v)) << v;
        EXPECT_EQ(whole.GetGlobalVert(v), smooth.GetGlobalVert(v)) << v;
    }
    KSubdivMesh none;
    EXPECT_FALSE(none.SubdivideRegion(KSubdivRegion(), true, true));
}
