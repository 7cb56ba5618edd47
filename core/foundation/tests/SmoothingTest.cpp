/*
 * Checks smoothing by face centroids on vertex positions, colours with alpha and stencil, scalars
 * and UVs, along with a cache of weighted samples and a point-to-triangle distance. In one
 * iteration a face adds its centroid to its three corners, and a vertex becomes the mean of what
 * it received. Grid builds the meshes, ReferenceIteration recomputes the iteration plainly, and
 * two stub stores feed the colour and UV smoothers. A mesh smoother works on its own values, so
 * calls build on one another until Reload takes the mesh again.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "core/foundation/KAdjFaceList.h"
#include "core/foundation/KAdjVertList.h"
#include "core/foundation/KColorAlphaSmoother.h"
#include "core/foundation/KColorArraySmoother.h"
#include "core/foundation/KColorSmoother.h"
#include "core/foundation/KColorStencilArraySmoother.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KMeshSmoother.h"
#include "core/foundation/KSampleCache.h"
#include "core/foundation/KScalarSmoother.h"
#include "core/foundation/KTriangleDistance.h"
#include "core/foundation/KUVSmoother.h"

using namespace DorvantaSDK;

namespace {

// An n x n grid of vertices (spacing 1, z from height) split into triangles
// along the same diagonal in every square.
KMesh Grid(int n, float (*height)(int, int) = nullptr)
{
    const int squares = n - 1;
    KMesh m(n * n, 2 * squares * squares);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) m.SetVert(y * n + x, (float)x, (float)y, height ? height(x, y) : 0.0f);
    int f = 0;
    for (int y = 0; y < squares; ++y)
        for (int x = 0; x < squares; ++x) {
            // The corners run round the square and a-c is the shared diagonal. With n = 4 the
            // first square is 0, 1, 5, 4 and gives faces (0, 1, 5) and (0, 5, 4). This leaves
            // vertex 3 on one face and vertex 15 on two, which a later test relies on.
            int a = y * n + x, b = a + 1, c = a + n + 1, d = a + n;
            m.SetFace(f++, KMeshFace(a, b, c));
            m.SetFace(f++, KMeshFace(a, c, d));
        }
    return m;
}

KPoint3 Centroid(const KMesh& m, int f)
{
    const KMeshFace* face = m.GetFace(f);
    // The exact comparisons below need the smoother's own rounding, and multiplying by this factor
    // can differ in the last bit from dividing by 3.
    return (*m.GetVert(face->v[0]) + *m.GetVert(face->v[1]) + *m.GetVert(face->v[2])) * 0.33333334f;
}

// One iteration the way the operation is defined: faces in order scatter
// their centroids, every vertex with contributions divides, the rest keep.
std::vector<KPoint3> ReferenceIteration(const std::vector<KPoint3>& in, const std::vector<std::array<int, 3>>& faces)
{
    std::vector<KPoint3> acc(in.size());
    std::vector<int> n(in.size(), 0);
    for (const auto& f : faces) {
        KPoint3 c = (in[f[0]] + in[f[1]] + in[f[2]]) * 0.33333334f;
        for (int k = 0; k < 3; ++k) {
            // Float addition is not associative, so the sums match to the bit only if
            // contributions arrive in face order.
            acc[f[k]] += c;
            ++n[f[k]];
        }
    }
    // Starting from a copy lets vertices on no face keep their value, and reading centroids only
    // from the input means no vertex sees a neighbour already moved in this iteration.
    std::vector<KPoint3> out(in);
    for (size_t v = 0; v < in.size(); ++v)
        if (n[v] > 0) {
            acc[v] /= (float)n[v];
            out[v] = acc[v];
        }
    return out;
}

// A colour store with the interface the colour smoothers read.
struct StubColors {
    std::vector<KPoint3> colors;
    std::vector<float> alphas, stencils;
    std::vector<KMeshFace> faces;
    int GetVertCount(int) const { return (int)colors.size(); }
    int GetFaceCount(int) const { return (int)faces.size(); }
    const KMeshFace& GetCurrentFace(int i) const { return faces[i]; }
    const KPoint3& GetColor(int i) const { return colors[i]; }
    float GetAlpha(int i) const { return alphas[i]; }
    float GetStencil(int i) const { return stencils[i]; }
};

struct StubUVs {
    std::vector<KPoint2> uvs;
    std::vector<std::array<int32_t, 3>> faces;
    unsigned GetUVCount() const { return (unsigned)uvs.size(); }
    unsigned GetFaceCount() const { return (unsigned)faces.size(); }
    const int32_t* GetFaceUVIndices(int f) const { return faces[f].data(); }
    const KPoint2& GetUV(int i) const { return uvs[i]; }
};

}  // namespace

TEST(MeshSmoother, FlatGridKeepsInteriorAndPullsBorderIn)
{
    KMesh grid = Grid(5);
    KMeshSmoother s(&grid);
    s.Smooth(1, true);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            const KPoint3& p = s.GetValues()[y * 5 + x];
            bool interior = x > 0 && x < 4 && y > 0 && y < 4;
            if (interior) {
                // Six faces surround an interior vertex symmetrically, so the offsets of their
                // centroids cancel and the mean is the vertex itself, up to rounding.
                EXPECT_NEAR(p.x, x, 1e-5) << x << "," << y;
                EXPECT_NEAR(p.y, y, 1e-5) << x << "," << y;
            } else {
                // Border vertices move towards the middle (2, 2).
                float before = (x - 2.0f) * (x - 2.0f) + (y - 2.0f) * (y - 2.0f);
                // Squared distances are enough for the comparison. The corner (4, 0) lies on one
                // face and moves to its centroid (3.667, 0.333), so its squared distance drops
                // from 8 to about 5.56.
                float after = (p.x - 2) * (p.x - 2) + (p.y - 2) * (p.y - 2);
                EXPECT_LT(after, before) << x << "," << y;
            }
        }
    // The mesh is never written.
    EXPECT_EQ(*grid.GetVert(0), KPoint3(0, 0, 0));
}

TEST(MeshSmoother, SharedVertexTakesTheMeanOfItsCentroids)
{
    // Two faces share vertices 1 and 2; vertex 4 belongs to no face.
    KMesh m(5, 2);
    m.SetVert(0, 0, 0, 0);
    m.SetVert(1, 1, 0, 0);
    m.SetVert(2, 0, 1, 0);
    m.SetVert(3, 2, 3, 1);
    m.SetVert(4, 7, 7, 7);
    m.SetFace(0, KMeshFace(0, 1, 2));
    m.SetFace(1, KMeshFace(1, 3, 2));
    // c0 is (1/3, 1/3, 0) and c1 is (1, 4/3, 1/3), so the shared vertices should land near (2/3,
    // 5/6, 1/6).
    KPoint3 c0 = Centroid(m, 0), c1 = Centroid(m, 1);
    KMeshSmoother s(&m);
    s.Smooth(1, true);
    KPoint3 want = c0 + c1;
    want /= 2.0f;
    EXPECT_EQ(s.GetValues()[1], want);
    EXPECT_EQ(s.GetValues()[2], want);
    EXPECT_EQ(s.GetValues()[0], c0);
    // A vertex on no face keeps its value.
    EXPECT_EQ(s.GetValues()[4], KPoint3(7, 7, 7));
    // Subtracting mode negates the means.
    s.Reload(&m);
    s.Smooth(1, false);
    EXPECT_EQ(s.GetValues()[3], -c1);

    // Only face 1 contributes: vertex 0 keeps its place.
    s.Reload(&m);
    s.SmoothFaces(1, {1}, true);
    EXPECT_EQ(s.GetValues()[0], KPoint3(0, 0, 0));
    EXPECT_EQ(s.GetValues()[3], c1);
    // Masked: only faces touching vertex 0.
    s.Reload(&m);
    unsigned char mask[5] = {1, 0, 0, 0, 0};
    // The mask chooses faces, not the vertices that may move: vertex 1 has mask 0 but lies on face
    // 0 together with vertex 0, so it takes c0. Face 1 has no masked corner, so vertex 3 stays.
    s.SmoothMasked(1, mask, true);
    EXPECT_EQ(s.GetValues()[1], c0);
    EXPECT_EQ(s.GetValues()[3], KPoint3(2, 3, 1));
}

TEST(MeshSmoother, RegionChangesOnlyListedVertices)
{
    KMesh grid = Grid(4, [](int x, int y) { return (float)(x * y % 3); });
    KMeshSmoother s(&grid);
    // Vertex 5 lies on six faces, of which 0, 1, 3 and 6 are listed here; 8 and 9 are left out.
    // Vertex 1 has all three of its faces, 0, 2 and 3, listed.
    std::vector<int> faces = {0, 1, 2, 3, 6, 7};
    std::vector<int> verts = {5, 1};
    s.SmoothRegion(3, faces, verts, true);
    for (int v = 0; v < 16; ++v) {
        if (v == 5 || v == 1) continue;
        EXPECT_EQ(s.GetValues()[v], *grid.GetVert(v)) << v;
    }
    EXPECT_NE(s.GetValues()[5], *grid.GetVert(5));

    // Region then whole mesh: after Reload the two agree with the reference.
    s.Reload(&grid);
    s.Smooth(2, true);
    std::vector<KPoint3> ref(grid.GetVerts(), grid.GetVerts() + 16);
    std::vector<std::array<int, 3>> tris;
    for (int f = 0; f < grid.GetFaceCount(); ++f) tris.push_back({grid.GetFace(f)->v[0], grid.GetFace(f)->v[1], grid.GetFace(f)->v[2]});
    ref = ReferenceIteration(ReferenceIteration(ref, tris), tris);
    for (int v = 0; v < 16; ++v) EXPECT_EQ(s.GetValues()[v], ref[v]) << v;
}

TEST(MeshSmoother, KeepOpenHoldsBorderAndTwoFaceVertices)
{
    KMesh grid = Grid(4, [](int x, int y) { return (float)((x + 2 * y) % 3); });
    KAdjFaceList vf(&grid, nullptr, nullptr);
    KAdjVertList nb(&vf, &grid);
    std::vector<int> faces;
    for (int f = 0; f < grid.GetFaceCount(); ++f) faces.push_back(f);
    // 1: border; 3: corner with a single face; 5: interior; 15: corner with two faces.
    std::vector<int> verts = {1, 3, 5, 15};
    KMeshSmoother s(&grid);
    // All faces are listed, so a vertex that stays put is held because of its adjacency and not
    // for want of contributions.
    s.SmoothRegionKeepOpen(1, faces, verts, &nb, &vf, true);
    EXPECT_EQ(s.GetValues()[1], *grid.GetVert(1));
    EXPECT_EQ(s.GetValues()[3], *grid.GetVert(3));
    EXPECT_EQ(s.GetValues()[15], *grid.GetVert(15));
    EXPECT_NE(s.GetValues()[5], *grid.GetVert(5));

    // Without a quad list: fewer than 5 neighbours keeps the vertex (the
    // interior vertex 5 has 6).
    s.Reload(&grid);
    // Vertex 1 has the neighbours 0, 2, 5 and 6, one short of the five needed to move, so it is
    // held.
    s.SmoothRegionKeepQuadOpen(1, faces, verts, &nb, nullptr, true);
    EXPECT_EQ(s.GetValues()[1], *grid.GetVert(1));
    EXPECT_NE(s.GetValues()[5], *grid.GetVert(5));
}

TEST(ColorSmoothers, StencilSharesTheCountsOfColourAndAlpha)
{
    StubColors store;
    store.colors = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}};
    store.alphas = {1, 0.5f, 0, 1, 0.25f};
    store.stencils = {0, 1, 0.5f, 1, 0.75f};
    store.faces = {KMeshFace(0, 1, 2), KMeshFace(1, 3, 2)};
    KColorAlphaSmoother s(&store);
    s.Smooth(1, true);
    // Vertex 1: both faces.
    float c0 = (1 + 0.5f + 0) * 0.33333334f, c1 = (0.5f + 1 + 0) * 0.33333334f;
    EXPECT_FLOAT_EQ(s.GetColorAlpha(1).w, (c0 + c1) / 2);
    float s0 = (0 + 1 + 0.5f) * 0.33333334f, s1 = (1 + 1 + 0.5f) * 0.33333334f;
    // s0 is 0.5 and s1 about 0.833, giving about 0.667. Dividing by a count other than two would
    // show here.
    EXPECT_FLOAT_EQ(s.GetStencilValue(1), (s0 + s1) / 2);
    EXPECT_FLOAT_EQ(s.GetStencilValue(0), s0);
    EXPECT_FLOAT_EQ(s.GetStencilValue(4), 0.75f);  // on no face: kept

    KColorSmoother cs(&store);
    cs.Smooth(1, true);
    EXPECT_FLOAT_EQ(cs.GetValues()[3].x, (0 + 1 + 0) * 0.33333334f);

    // The array forms agree with the store forms.
    KColorStencilArraySmoother as(2, 5, store.faces.data(), store.colors.data(), store.alphas.data(),
                                  store.stencils.data());
    as.Smooth(1, true);
    KColorArraySmoother ac(2, 5, store.faces.data(), store.colors.data(), store.alphas.data());
    ac.Smooth(1, true);
    for (int v = 0; v < 5; ++v) {
        EXPECT_EQ(as.GetColorAlpha(v), s.GetColorAlpha(v)) << v;
        EXPECT_EQ(as.GetStencilValue(v), s.GetStencilValue(v)) << v;
        EXPECT_EQ(ac.GetValues()[v], s.GetColorAlpha(v)) << v;
    }
}

TEST(ScalarSmoother, VertexOnNoTriangleGetsZeroOnlyInTheWholeMeshForm)
{
    std::vector<KMeshFace> faces = {KMeshFace(0, 1, 2)};
    KScalarSmoother s(1, 4, faces.data());
    float* v = s.GetValues();
    v[0] = 0;
    v[1] = 0.5f;
    v[2] = 1;
    v[3] = 9;
    // Vertex 0 becomes (0 + 0.5 + 1) / 3 = 0.5. Vertex 3 is listed but on no triangle and keeps 9,
    // while vertex 1 is on the triangle but not listed, so it keeps its value.
    s.SmoothRegion(1, {0}, {0, 3}, true);
    EXPECT_FLOAT_EQ(v[0], (0 + 0.5f + 1) * 0.33333334f);
    EXPECT_EQ(v[3], 9.0f);
    EXPECT_EQ(v[1], 0.5f);
    // The whole-mesh form differs: a vertex without contributions ends at zero instead of keeping
    // its value.
    s.Smooth(1, true);
    EXPECT_EQ(v[3], 0.0f);
}

TEST(UVSmoother, FacesWithoutUVsContributeNothing)
{
    StubUVs set;
    set.uvs = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // The second face has valid corners 1 and 3, yet its -1 must keep it from contributing to
    // either of them.
    set.faces = {{0, 1, 2}, {1, 3, -1}};
    KUVSmoother s(&set);
    s.Smooth(1, true);
    KPoint2 c = (set.uvs[0] + set.uvs[1] + set.uvs[2]) * 0.33333334f;
    EXPECT_EQ(s.GetValues()[1], c);
    EXPECT_EQ(s.GetValues()[3], KPoint2(1, 1));
}

TEST(MeshSmootherParallel, LargeGridMatchesTheFaceOrderReferenceExactly)
{
    // With 25600 vertices and 50562 faces, the result must equal the serial reference to the bit,
    // however the work is divided.
    KMesh grid = Grid(160, [](int x, int y) { return (float)((x * 7 + y * 13) % 11) * 0.1f; });
    std::vector<KPoint3> ref(grid.GetVerts(), grid.GetVerts() + grid.GetVertCount());
    std::vector<std::array<int, 3>> tris;
    for (int f = 0; f < grid.GetFaceCount(); ++f) tris.push_back({grid.GetFace(f)->v[0], grid.GetFace(f)->v[1], grid.GetFace(f)->v[2]});
    for (int it = 0; it < 3; ++it) ref = ReferenceIteration(ref, tris);
    KMeshSmoother s(&grid);
    s.Smooth(3, true);
    for (int v = 0; v < grid.GetVertCount(); ++v) ASSERT_EQ(s.GetValues()[v], ref[v]) << v;

    // A region of many vertices runs on the workers too.
    std::vector<int> faces, verts;
    for (int f = 0; f < grid.GetFaceCount() / 2; ++f) faces.push_back(f);
    for (int v = 0; v < grid.GetVertCount(); v += 2) verts.push_back(v);
    s.Reload(&grid);
    s.SmoothRegion(2, faces, verts, true);
    for (int v = 1; v < grid.GetVertCount(); v += 2) ASSERT_EQ(s.GetValues()[v], *grid.GetVert(v)) << v;
}

// The taken-apart iteration (marks, then means) gives what SmoothRegion's
// one iteration leaves, to the bit: a face listed twice counts twice, a
// vertex none of whose faces is listed keeps its value, and the marks come
// off again.
TEST(MeshSmoother, RegionMeanIsOneRegionIteration)
{
    KMesh grid = Grid(5, [](int x, int y) { return 0.1f * float((x * 7 + y * 3) % 5); });
    const std::vector<int> faces = {0, 1, 2, 3, 3, 8, 9, 10, 30};
    const std::vector<int> verts = {0, 1, 2, 6, 7, 12, 24, 20};  // 20: no listed face
    KMeshSmoother region(&grid);
    region.SmoothRegion(1, faces, verts, true);
    KMeshSmoother parts(&grid);
    // The mark is a running count: face 3 is listed twice and reaches 2, and the loop with -1
    // below brings it back to 0.
    for (int f : faces) parts.MarkRegionFace(f, 1);
    std::vector<KPoint3> means;
    // The means are collected and not written back, so each one is taken from the starting
    // positions, as within one iteration.
    for (int v : verts) means.push_back(parts.RegionMean(v, true));
    for (int f : faces) parts.MarkRegionFace(f, -1);
    for (size_t i = 0; i < verts.size(); ++i) EXPECT_EQ(means[i], region.GetValues()[verts[i]]) << verts[i];
    EXPECT_EQ(means.back(), *grid.GetVert(20));
    EXPECT_NE(means[3], *grid.GetVert(6));
    // Unmarked: no face contributes any more.
    EXPECT_EQ(parts.RegionMean(6, true), *grid.GetVert(6));
}

TEST(SampleCache, ThresholdsByModeAndWeight)
{
    KSampleCache c2(2);
    c2.Insert(10, 0.5f, KPoint3(3, 0, 4));
    c2.Insert(20, 0.97f, KPoint3());
    c2.Insert(30, 0.0f, KPoint3(1, 0, 0));
    c2.Insert(10, 0.99f, KPoint3());  // present: unchanged
    // Hit both returns the point and counts the use. Key 10 in mode 2 is still below its threshold
    // after 15 hits.
    for (int i = 0; i < 15; ++i) c2.Hit(10);
    EXPECT_FALSE(c2.Test(10));
    // This Hit is the sixteenth, so the comparison itself carries the key past its threshold;
    // removing it would make the next check fail.
    EXPECT_EQ(c2.Hit(10), KPoint3(3, 0, 4));
    EXPECT_TRUE(c2.Test(10));
    EXPECT_TRUE(c2.Test(20));
    for (int i = 0; i < 100; ++i) c2.Hit(30);
    EXPECT_FALSE(c2.Test(30));
    EXPECT_FALSE(c2.Test(99));
    EXPECT_EQ(c2.Hit(99), KPoint3());
    c2.Reset(10, KPoint3(0, 2, 0));
    EXPECT_FALSE(c2.Test(10));

    struct Case {
        int mode;
        float weight;
        // Number of hits at which Test is still false; one more turns it true, so {3, 0.9, 2}
        // passes on the third hit.
        int threshold;
    };
    const Case cases[] = {{1, 0.1f, 26}, {3, 0.1f, 4}, {1, 0.2f, 16}, {3, 0.5f, 3}, {1, 0.7f, 12},
                          {2, 0.7f, 10}, {1, 0.9f, 12}, {2, 0.9f, 6}, {3, 0.9f, 2}};
    for (const Case& c : cases) {
        KSampleCache cache(c.mode);
        cache.Insert(1, c.weight, KPoint3());
        for (int i = 0; i < c.threshold; ++i) cache.Hit(1);
        EXPECT_FALSE(cache.Test(1)) << c.mode << " " << c.weight;
        cache.Hit(1);
        EXPECT_TRUE(cache.Test(1)) << c.mode << " " << c.weight;
    }
    KSampleCache none(4);
    none.Insert(1, 1.0f, KPoint3());
    EXPECT_FALSE(none.Test(1));
}

TEST(SampleCache, CopyOutNormalisesAndHeapNodesAreFreed)
{
    KSampleCache c(1);
    std::vector<KPoint3> out(1000);
    // 379 and 1000 share no factor, so the keys are a permutation of 0 to 999 and none is inserted
    // twice. Adding 1 keeps the first point from being zero, which has no direction to normalise.
    for (int k = 0; k < 1000; ++k) c.Insert((k * 379) % 1000, 0.5f, KPoint3((float)k + 1, 0, 0));
    EXPECT_EQ(c.GetPoolUsed(), 800);
    c.CopyOut(out.data());
    for (int k = 0; k < 1000; ++k) {
        // The search walks forward to the insert that produced key k: for k = 137 it stops at 3,
        // since 3 * 379 = 1137.
        int inserted = 0;  // the k-th insert went to key (k * 379) % 1000
        while ((inserted * 379) % 1000 != k) ++inserted;
        EXPECT_EQ(out[k], KPoint3((float)inserted + 1, 0, 0).Normalized()) << k;
    }
    c.Clear();
    EXPECT_EQ(c.GetPoolUsed(), 0);
    EXPECT_FALSE(c.Test(0));
    c.Insert(5, 0.5f, KPoint3(0, 0, 2));
    c.NormalizeAll();
    EXPECT_EQ(c.Hit(5), KPoint3(0, 0, 1));
}

TEST(PointTriangleDistance, InsideProjectionOnly)
{
    const KPoint3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    EXPECT_FLOAT_EQ(PointTriangleDistance(KPoint3(0.25f, 0.25f, 1), a, b, c), 1.0f);
    // Projected onto the plane, (1, 1) lies beyond the edge x + y = 1, and -1 is the answer for a
    // point outside.
    EXPECT_EQ(PointTriangleDistance(KPoint3(1, 1, 1), a, b, c), -1.0f);
    EXPECT_EQ(PointTriangleDistance(KPoint3(-0.1f, 0.5f, 0), a, b, c), -1.0f);
    // Two equal corners give a triangle with no area and no normal, which also has to answer -1.
    EXPECT_EQ(PointTriangleDistance(KPoint3(0, 0, 1), a, a, c), -1.0f);
}
