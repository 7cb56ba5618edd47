#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/foundation/KEdgeList.h"
#include "core/foundation/KMesh.h"
#include "core/subdiv/KColorDelta.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KSubdivLevelTopo.h"
#include "core/subdiv/KSubdivMesh.h"

using namespace DorvantaSDK;

namespace {

// Two triangles of a square and a lone triangle against edge 1-2.
KMesh Base()
{
    KMesh m(5, 3);
    const KPoint3 p[5] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0.5f, 0}};
    for (int i = 0; i < 5; ++i) m.SetVert(i, p[i]);
    m.SetFace(0, KMeshFace(0, 1, 2, -1, KMeshFace::kEdge0 | KMeshFace::kEdge1 | KMeshFace::kDiag2));
    m.SetFace(1, KMeshFace(0, 2, 3, -1, KMeshFace::kEdge1 | KMeshFace::kEdge2 | KMeshFace::kDiag0));
    m.SetFace(2, KMeshFace(1, 4, 2, -1, KMeshFace::kAllEdges));
    return m;
}

// A mesh and a colour delta grown together: triangle levels (quads false)
// or quad levels.
struct Stack {
    KSubdivMesh mesh;
    KColorDelta colors;
    std::vector<std::unique_ptr<KQuadLevelTopoCache> > caches;

    Stack() : mesh(Base()), colors(nullptr, 5, 3)
    {
        colors.CopyFacesFrom(mesh);
        for (int i = 0; i < 5; ++i) colors.SetColor(i, KPoint3(0.1f * i, 0.2f, 0.3f));
    }
    void Add(bool quads, bool smooth = false)
    {
        if (quads) {
            caches.emplace_back(new KQuadLevelTopoCache((int)caches.size(), false, true));
            ASSERT_TRUE(mesh.SubdivideQuadsCached(false, false, caches.back().get()));
            ASSERT_TRUE(colors.SubdivideQuads(caches.back().get(), smooth));
        } else {
            std::unique_ptr<KMesh> top(mesh.GetLevelCount() > 1 ? mesh.GetTopLevelMesh() : new KMesh(Base()));
            KSubdivLevelTopo topo(top.get(), 0, top->GetFaceCount() - 1, nullptr, nullptr);
            ASSERT_TRUE(colors.Subdivide(&topo, smooth));
            ASSERT_TRUE(mesh.SubdivideFromTopo(topo, false, false));
        }
    }
};

// The ends of the edge whose new vertex on the next level is w (level j
// having m vertices), from a plain edge list of level j.
std::vector<std::pair<int, int> > EdgeEnds(const KSubdivMesh& mesh, int level)
{
    std::unique_ptr<KMesh> m(mesh.GetLevelMesh(level));
    KEdgeList edges(m.get(), nullptr, nullptr);
    std::vector<std::pair<int, int> > out;
    for (int e = 0; e < edges.GetEdgeCount(); ++e) out.emplace_back(edges.GetEdge(e)->a, edges.GetEdge(e)->b);
    return out;
}

}  // namespace

TEST(ColorLevels, TriangleLevelsTakeEdgeMeansAndChildRecords)
{
    Stack s;
    s.Add(false);
    s.Add(false);
    ASSERT_EQ(s.colors.GetLevelCount(), 3);
    for (int level = 1; level <= 2; ++level) {
        ASSERT_EQ(s.colors.GetVertCount(level), s.mesh.GetLevelVertCount(level));
        const int m = s.mesh.GetLevelVertCount(level - 1);
        const auto ends = EdgeEnds(s.mesh, level - 1);
        for (size_t e = 0; e < ends.size(); ++e) {
            const KPoint3 want = (s.colors.GetColorAt(ends[e].first, level) + s.colors.GetColorAt(ends[e].second, level)) * 0.5f;
            EXPECT_EQ(s.colors.GetColorAt(m + (int)e, level), want) << e;
        }
    }
    const KChildRecord* base = s.colors.GetBaseChildren();
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 6; ++c) EXPECT_EQ(base[k][c], c < 4 ? 3 + 4 * k + c : -1);
    for (int f = 0; f < 12; ++f)
        for (int c = 0; c < 6; ++c) EXPECT_EQ(s.colors.GetLevelChildren()[f][c], s.mesh.GetFaceChildren(3 + f)[c]);
    // Smoothing moves the new colours off the means and marks the store
    // painted even though nothing was painted.
    KColorDelta blank(nullptr, 5, 3);
    KSubdivMesh mesh(Base());
    blank.CopyFacesFrom(mesh);
    blank.FillColors(KPoint3(0, 0, 0));
    blank.SetColor(0, KPoint3(1, 1, 1));
    blank.SetColorsEmpty(true);
    KMesh top = Base();
    KSubdivLevelTopo topo(&top, 0, 2, nullptr, nullptr);
    ASSERT_TRUE(blank.Subdivide(&topo, true));
    EXPECT_FALSE(blank.IsColorsEmpty());
    EXPECT_NE(blank.GetColor(0), KPoint3(1, 1, 1));
    // A split of another shape is refused.
    KMesh other(7, 3);
    KSubdivLevelTopo wrong(&other, 0, 2, nullptr, nullptr);
    EXPECT_FALSE(blank.Subdivide(&wrong, false));
    EXPECT_EQ(blank.GetLevelCount(), 2);
}

TEST(ColorLevels, LeavingAnEditedLevelPushesItsEditsDown)
{
    for (bool quads : {false, true}) {
        Stack s;
        s.Add(quads);
        s.Add(quads);
        s.Add(quads);
        ASSERT_TRUE(s.colors.SetLevel(1));
        // The finer levels before the push.
        std::vector<KPoint3> before;
        const int total = s.colors.GetVertCount(3);
        for (int v = 0; v < total; ++v) before.push_back(s.colors.GetColorAt(v, 3));
        const int painted = 1;
        const KPoint3 delta(0.4f, 0.0f, 0.8f);
        s.colors.SetColor(painted, s.colors.GetColor(painted) + delta);
        s.colors.SetStencil(painted, 0.9f);
        ASSERT_TRUE(s.colors.SetLevel(0));
        EXPECT_EQ(s.colors.GetCurrentFace(0).v[0], 0);
        // Level-2 vertices on level-1 edges of the painted vertex got half
        // its change; vertices whose ends carry no change kept their colour.
        const int m1 = s.colors.GetVertCount(1), m2 = s.colors.GetVertCount(2);
        std::unique_ptr<KMesh> l1(s.mesh.GetLevelMesh(1));
        int halves = 0;
        for (int w = m1; w < m2; ++w) {
            const KPoint3 d = s.colors.GetColorAt(w, 3) - before[w];
            if (d == KPoint3()) continue;
            EXPECT_NEAR(d.x, 0.2f, 1e-6) << w;
            EXPECT_NEAR(d.z, 0.4f, 1e-6) << w;
            ++halves;
        }
        EXPECT_GT(halves, 0);
        // Level-3 vertices got three quarters, a half or a quarter (or a
        // third of a centroid's corners on a quad level), never more.
        int moved = 0;
        for (int w = m2; w < total; ++w) {
            const KPoint3 d = s.colors.GetColorAt(w, 3) - before[w];
            if (d == KPoint3()) continue;
            ++moved;
            EXPECT_LE(d.x, 0.3f + 1e-6f) << w;
            EXPECT_GT(d.x, 0.0f) << w;
        }
        EXPECT_GT(moved, halves);
        // The painted vertex itself is a level-1 vertex: unchanged by the push.
        EXPECT_EQ(s.colors.GetColorAt(painted, 3), before[painted] + delta);
        // Pushed stencils replace the finer ones and stay at most 1.
        for (int w = m1; w < total; ++w) EXPECT_LE(s.colors.GetStencilAt(w, 3), 1.0f);
    }
}

TEST(ColorLevels, SnapshotsFollowTheCurrentLevel)
{
    Stack s;
    s.Add(true);
    s.Add(true);
    // The finest level keeps no snapshot; nothing to push or smooth.
    std::vector<KPoint3> before;
    for (int v = 0; v < s.colors.GetVertCount(2); ++v) before.push_back(s.colors.GetColorAt(v, 2));
    ASSERT_TRUE(s.colors.SetLevel(2));
    ASSERT_TRUE(s.colors.Propagate());
    ASSERT_TRUE(s.colors.SetLevel(1));
    ASSERT_TRUE(s.colors.SetLevel(1));
    ASSERT_TRUE(s.colors.SetLevel(2));
    for (int v = 0; v < s.colors.GetVertCount(2); ++v) EXPECT_EQ(s.colors.GetColorAt(v, 2), before[v]) << v;
    // An unknown level keeps the current one.
    ASSERT_TRUE(s.colors.SetLevel(1));
    EXPECT_FALSE(s.colors.SetLevel(7));
    EXPECT_EQ(s.colors.GetSubdivCollection()->GetCurrentLevel(), 1);
    // Propagate pushes an edit once: a second call pushes only what was
    // painted after the first.
    s.colors.SetColor(0, s.colors.GetColor(0) + KPoint3(0.5f, 0, 0));
    ASSERT_TRUE(s.colors.Propagate());
    std::vector<KPoint3> once;
    for (int v = 0; v < s.colors.GetVertCount(2); ++v) once.push_back(s.colors.GetColorAt(v, 2));
    EXPECT_NE(once, before);
    ASSERT_TRUE(s.colors.Propagate());
    for (int v = 0; v < s.colors.GetVertCount(2); ++v) EXPECT_EQ(s.colors.GetColorAt(v, 2), once[v]) << v;
    EXPECT_EQ(s.colors.GetSubdivCollection()->GetCurrentLevel(), 1);
}

TEST(ColorLevels, RemovingLevels)
{
    Stack s;
    KColorDelta none(nullptr);
    EXPECT_FALSE(none.RemoveTopLevel());
    EXPECT_FALSE(s.colors.RemoveTopLevel());
    s.Add(false);
    s.Add(true);
    ASSERT_TRUE(s.colors.RemoveTopLevel());
    EXPECT_EQ(s.colors.GetLevelCount(), 2);
    EXPECT_EQ(s.colors.GetVertCount(-2), s.mesh.GetLevelVertCount(1));
    // A level added again after a removal matches the mesh again.
    ASSERT_TRUE(s.mesh.RemoveTopLevel());
    s.Add(true);
    EXPECT_EQ(s.colors.GetFaceCount(-2), s.mesh.GetLevelFaceCount(2));
    ASSERT_TRUE(s.colors.RemoveTopLevel());
    ASSERT_TRUE(s.colors.RemoveTopLevel());
    EXPECT_EQ(s.colors.GetLevelCount(), 1);
    EXPECT_EQ(s.colors.GetLevelFaceArray(), nullptr);
    EXPECT_EQ(s.colors.GetLevelColorArray(), nullptr);
    EXPECT_EQ(s.colors.GetBaseChildren(), nullptr);
}
