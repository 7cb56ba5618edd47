#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "core/foundation/KMesh.h"
#include "core/subdiv/KSubdivMesh.h"

using namespace DorvantaSDK;

namespace {

void MakeTriangle(KSubdivMesh& m, int faceId) {
    m.Allocate(3, 1);
    m.SetVert(0, KPoint3(0, 0, 0));
    m.SetVert(1, KPoint3(4, 0, 0));
    m.SetVert(2, KPoint3(0, 4, 0));
    m.SetFace(0, KMeshFace(0, 1, 2, faceId));
}

const KPoint3 kA(1, 0, 0), kB(0, 1, 0), kC(0, 0, 1);

}  // namespace

TEST(Barycentric, BaseVerticesNameTheirCornerInTheFirstFace) {
    // Vertex 4 is corner 2 of face 0 and corner 0 of face 5.
    KSubdivMesh m;
    m.Allocate(8, 6);
    const int faces[6][3] = {{0, 1, 4}, {1, 2, 5}, {2, 3, 6}, {3, 0, 7}, {5, 6, 7}, {4, 5, 7}};
    for (int f = 0; f < 6; ++f) m.SetFace(f, KMeshFace(faces[f][0], faces[f][1], faces[f][2], f));
    EXPECT_FALSE(m.HasBarycentric());
    EXPECT_EQ(m.GetGlobalBary(0), KPoint3());
    m.InitBarycentric();
    ASSERT_TRUE(m.HasBarycentric());
    EXPECT_EQ(m.GetGlobalBary(4), kC);
    EXPECT_EQ(m.GetGlobalBary(0), kA);
    EXPECT_EQ(m.GetGlobalBary(1), kB);
    EXPECT_EQ(m.GetGlobalBary(7), kC);
    EXPECT_EQ(m.GetGlobalBary(8), KPoint3());  // past the last vertex
    m.SetGlobalBary(3, KPoint3(0.25f, 0.5f, 0.25f));
    EXPECT_EQ(m.GetGlobalBary(3), KPoint3(0.25f, 0.5f, 0.25f));
    m.SetGlobalBary(99, kA);  // ignored
}

TEST(Barycentric, TriangleSplitFollowsTheParityRule) {
    struct Case {
        int faceId;
        KPoint3 v3, v4, v5;
    } cases[] = {
        // odd ids: the edge vertices (0 1), (1 2), (2 0) get their edge means
        {1, KPoint3(0.5f, 0.5f, 0), KPoint3(0, 0.5f, 0.5f), KPoint3(0.5f, 0, 0.5f)},
        {-3, KPoint3(0.5f, 0.5f, 0), KPoint3(0, 0.5f, 0.5f), KPoint3(0.5f, 0, 0.5f)},
        // even ids take the other rule of the table for the corner children
        {0, KPoint3(0.5f, 0.5f, 0), KPoint3(0.5f, 0, 0.5f), KPoint3(0, 0.5f, 0.5f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faceId);
        KSubdivMesh m;
        MakeTriangle(m, c.faceId);
        ASSERT_TRUE(m.Subdivide(false, false));
        m.InitBarycentric();
        EXPECT_EQ(m.GetGlobalBary(0), kA);
        EXPECT_EQ(m.GetGlobalBary(1), kB);
        EXPECT_EQ(m.GetGlobalBary(2), kC);
        EXPECT_EQ(m.GetGlobalBary(3), c.v3);
        EXPECT_EQ(m.GetGlobalBary(4), c.v4);
        EXPECT_EQ(m.GetGlobalBary(5), c.v5);
        std::vector<int> faces;
        std::vector<KBaryCorners> coords;
        m.GetFaceBarycentrics(0, faces, coords);
        ASSERT_EQ(faces, (std::vector<int>{0, 1, 2, 3}));
        ASSERT_EQ(coords.size(), 4u);
        EXPECT_EQ(coords[0].corner[0], kA);
        EXPECT_EQ(coords[1].corner[0], kB);
        EXPECT_EQ(coords[2].corner[0], kC);
    }
}

TEST(Barycentric, DeeperLevelsAndTheWalk) {
    KSubdivMesh m;
    MakeTriangle(m, 1);
    ASSERT_TRUE(m.Subdivide(false, false));
    ASSERT_TRUE(m.Subdivide(false, false));
    m.InitBarycentric();
    std::vector<int> faces;
    std::vector<KBaryCorners> coords;
    m.GetFaceBarycentrics(0, faces, coords);
    // Sixteen faces of level 2, depth first, children in record order.
    ASSERT_EQ(faces.size(), 16u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(faces[i], i);
    // Every coordinate is a convex weight triple.
    for (const KBaryCorners& c : coords)
        for (const KPoint3& w : c.corner) {
            EXPECT_NEAR(w.x + w.y + w.z, 1.0f, 1e-6f);
            EXPECT_GE(w.x, 0);
            EXPECT_GE(w.y, 0);
            EXPECT_GE(w.z, 0);
        }
    // The corner vertices keep their identities and level vertex 6, on the
    // edge (0 3) of level 1, lies a quarter along the base edge (0 1).
    EXPECT_EQ(m.GetGlobalBary(0), kA);
    EXPECT_EQ(m.GetGlobalBary(6), KPoint3(0.75f, 0.25f, 0));
    EXPECT_EQ(m.GetGlobalBary(m.GetVertCount()), KPoint3());
}

TEST(Barycentric, NothingWithoutTheFlagOrLevels) {
    KSubdivMesh m;
    MakeTriangle(m, 1);
    m.Subdivide(false, false);
    m.FillBarycentric();  // flag not set
    EXPECT_FALSE(m.HasBarycentric());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m.GetGlobalBary(i), KPoint3());
    KSubdivMesh flat;
    MakeTriangle(flat, 1);
    flat.InitBarycentric();
    flat.SetGlobalBary(1, KPoint3(9, 9, 9));
    flat.FillBarycentric();  // no levels: unchanged
    EXPECT_EQ(flat.GetGlobalBary(1), KPoint3(9, 9, 9));
    std::vector<int> faces;
    std::vector<KBaryCorners> coords;
    flat.GetFaceBarycentrics(0, faces, coords);
    EXPECT_TRUE(faces.empty());
}

TEST(Barycentric, BaseBlendSubtractionAndCopies) {
    KSubdivMesh m;
    MakeTriangle(m, 1);
    m.Subdivide(false, false);
    // Without smoothing each new vertex is the blend of the base corners by
    // its coordinates, so subtracting the blend leaves zero there.
    KSubdivMesh diff(m);
    EXPECT_TRUE(diff.SubtractBarycentricBase());
    for (int i = 3; i < 6; ++i) EXPECT_EQ(diff.GetGlobalVert(i), KPoint3()) << i;
    EXPECT_EQ(diff.GetGlobalVert(1), KPoint3(4, 0, 0));  // base vertices stay
    // With the coordinates of another mesh.
    KSubdivMesh coords(m);
    coords.InitBarycentric();
    KSubdivMesh diff2(m);
    EXPECT_TRUE(diff2.SubtractBarycentricBase(&coords));
    for (int i = 3; i < 6; ++i) EXPECT_EQ(diff2.GetGlobalVert(i), KPoint3()) << i;

    KSubdivMesh target(m);
    target.ZeroGlobalVerts();
    target.CopyVertsFrom(m);
    EXPECT_TRUE(target.HasBarycentricFlag());
    EXPECT_EQ(target.GetGlobalVert(4), m.GetGlobalVert(4));
    target.CopyBarycentricFrom(coords);
    EXPECT_EQ(target.GetGlobalBary(5), KPoint3(0.5f, 0, 0.5f));
    KSubdivMesh faces(m);
    faces.SetFace(0, KMeshFace(5, 4, 3, 42, 0));
    faces.CopyFacesFrom(m);
    EXPECT_EQ(faces.GetFace(0)->id, m.GetFace(0)->id);

    std::unique_ptr<KMesh> all(m.GetAllLevelsMesh());
    ASSERT_EQ(all->GetVertCount(), 6);
    ASSERT_EQ(all->GetFaceCount(), 5);
    EXPECT_EQ(all->GetFace(4)->v[0], 3);
    EXPECT_EQ(all->GetFace(4)->id, 4);
    EXPECT_EQ(*all->GetVert(5), m.GetGlobalVert(5));
}

TEST(Barycentric, PerFaceTransformsReachEveryVertexOnce) {
    KSubdivMesh m;
    m.Allocate(4, 2);
    m.SetVert(0, KPoint3(0, 0, 0));
    m.SetVert(1, KPoint3(2, 0, 0));
    m.SetVert(2, KPoint3(0, 2, 0));
    m.SetVert(3, KPoint3(2, 2, 0));
    m.SetFace(0, KMeshFace(0, 1, 2, 0));
    m.SetFace(1, KMeshFace(2, 1, 3, 1));
    ASSERT_TRUE(m.Subdivide(false, false));
    const KPoint3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    const KXform frames[2] = {KXform(x, y, z, KPoint3(10, 0, 0)), KXform(x, y, z, KPoint3(0, 100, 0))};
    KSubdivMesh moved(m), kept(m), rest(m);
    moved.TransformPointsPerFace(frames, false);
    kept.TransformPointsPerFace(frames, true);
    rest.TransformPointsPerFaceFromRest(frames);
    for (int v = 0; v < m.GetVertCount(); ++v) {
        // Vertex 3 is reached first through face 1; the shared edge (1 2)
        // and its new vertex through face 0.
        bool second = v == 3 || (v > 3 && moved.GetGlobalVert(v).y > 50);
        KPoint3 shift = second ? KPoint3(0, 100, 0) : KPoint3(10, 0, 0);
        EXPECT_EQ(moved.GetGlobalVert(v), m.GetGlobalVert(v) + shift) << v;
        EXPECT_EQ(rest.GetGlobalVert(v), moved.GetGlobalVert(v)) << v;
        EXPECT_EQ(kept.GetGlobalVert(v), v < 4 ? m.GetGlobalVert(v) : moved.GetGlobalVert(v)) << v;
    }
    // The new vertices of face 1 that face 0 does not share move with face 1.
    int withSecond = 0;
    for (int v = 4; v < m.GetVertCount(); ++v) withSecond += moved.GetGlobalVert(v).y > 50;
    EXPECT_EQ(withSecond, 2);
}

namespace {

struct QuadCase {
    const char* name;
    int vertCount;
    std::vector<std::array<int, 4>> faces;  // corners and flags
    bool idsFromIndex;                      // else every base face id is -1
};

// The blend of base face b's corner positions by the weights w.
KPoint3 Blend(const KSubdivMesh& m, int b, const KPoint3& w) {
    const KMeshFace* f = m.GetLevelFace(b, 0);
    return m.GetGlobalVert(f->v[0]) * w.x + m.GetGlobalVert(f->v[1]) * w.y + m.GetGlobalVert(f->v[2]) * w.z;
}

void ExpectNear(const KPoint3& got, const KPoint3& want) {
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_NEAR(got.y, want.y, 1e-5f);
    EXPECT_NEAR(got.z, want.z, 1e-5f);
}

}  // namespace

// Unsmoothed quad levels place every new vertex at a mean of the vertices
// around it, so each vertex below a base face is the blend of that face's
// corners by its coordinates. Which triangle of a pair a face is must not
// depend on the parity of its id: an odd base face count makes the first
// triangle of every finer pair odd, the pairing can start a pair at an odd
// base index, and base faces may carry no id at all.
TEST(Barycentric, QuadLevelsReproduceTheLevelPositions) {
    const int e01d2 = KMeshFace::kEdge0 | KMeshFace::kEdge1 | KMeshFace::kDiag2;
    const int e12d0 = KMeshFace::kEdge1 | KMeshFace::kEdge2 | KMeshFace::kDiag0;
    const int all = KMeshFace::kAllEdges;
    const QuadCase cases[] = {
        {"even count", 6, {{0, 1, 2, e01d2}, {0, 2, 3, e12d0}, {1, 4, 2, all}, {3, 2, 5, all}}, true},
        {"odd count", 5, {{0, 1, 2, e01d2}, {0, 2, 3, e12d0}, {1, 4, 2, all}}, true},
        {"first pair at an odd index", 6, {{1, 4, 2, all}, {0, 1, 2, e01d2}, {0, 2, 3, e12d0}, {3, 2, 5, all}}, true},
        {"two pairs, odd count", 6,
         {{1, 4, 2, all}, {0, 1, 2, e01d2}, {0, 2, 3, e12d0}, {2, 4, 5, e01d2}, {2, 5, 3, e12d0}},
         true},
        {"faces without ids", 6, {{0, 1, 2, e01d2}, {0, 2, 3, e12d0}, {1, 4, 2, all}, {3, 2, 5, all}}, false},
    };
    // Not flat, so a wrong weight shows in every component.
    const KPoint3 p[6] = {{0, 0, 0}, {1, 0, 0.5f}, {1, 1, -0.25f}, {0, 1, 1}, {2, 0.5f, 0.75f}, {0.5f, 2, -1}};
    for (const QuadCase& c : cases) {
        SCOPED_TRACE(c.name);
        KMesh base(c.vertCount, (int)c.faces.size());
        for (int i = 0; i < c.vertCount; ++i) base.SetVert(i, p[i]);
        for (int f = 0; f < (int)c.faces.size(); ++f) {
            const auto& r = c.faces[f];
            base.SetFace(f, KMeshFace(r[0], r[1], r[2], c.idsFromIndex ? f : -1, (uint8_t)r[3]));
        }
        KSubdivMesh m(base);
        m.InitBarycentric();
        for (int level = 1; level <= 3; ++level) {
            SCOPED_TRACE(level);
            ASSERT_TRUE(m.SubdivideQuads(false, false, nullptr));
            ASSERT_TRUE(m.HasBarycentric());
            std::vector<char> reached((size_t)m.GetVertCount(), 0);
            int collected = 0;
            for (int b = 0; b < (int)c.faces.size(); ++b) {
                std::vector<int> faces;
                std::vector<KBaryCorners> coords;
                m.GetFaceBarycentrics(b, faces, coords);
                ASSERT_EQ(faces.size(), coords.size());
                collected += (int)faces.size();
                for (size_t k = 0; k < faces.size(); ++k) {
                    const KMeshFace* t = m.GetLevelFace(faces[k], level);
                    for (int j = 0; j < 3; ++j) {
                        const int v = t->v[j];
                        SCOPED_TRACE(::testing::Message() << "base face " << b << " level face " << faces[k]
                                                        << " vertex " << v);
                        ExpectNear(Blend(m, b, coords[k].corner[j]), m.GetGlobalVert(v));
                        // The stored coordinates, from the first face that
                        // reaches the vertex, reproduce it too.
                        if (!reached[v]) ExpectNear(Blend(m, b, m.GetGlobalBary(v)), m.GetGlobalVert(v));
                        reached[v] = 1;
                    }
                }
            }
            EXPECT_EQ(collected, m.GetLevelFaceCount(level));
        }
    }
}
