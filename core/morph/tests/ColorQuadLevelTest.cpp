/*
 * Tests that a colour store grows quad levels that agree with the mesh's own, by comparing stored
 * bytes, by painting positions as colours and by a worked centroid. The order of calls matters:
 * the mesh is split through a KQuadLevelTopoCache first, which fills the cache, and the stores
 * then split from that same cache. A store that is also handed the mesh can share its level faces
 * instead of writing its own. The last test leaves the cache out and expects the same levels from
 * the store's own faces or from a plain mesh.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/foundation/KChunkStream.h"
#include "core/foundation/KEdgeListFlagged.h"
#include "core/foundation/KMesh.h"
#include "core/subdiv/KColorDelta.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KSubdivMesh.h"

using namespace DorvantaSDK;

namespace {

// A square split along 0-2 (one pair) and a lone triangle (1, 4, 2).
KMesh SquareAndTriangle()
{
    // Faces 0 and 1 both mark side 0-2 as the diagonal, as kDiag2 in one and kDiag0 in the other,
    // and leave it out of their kEdge flags; that makes them one quad. Face 2 has no diagonal and
    // shares edge 1-2 with the square, so one split covers a quad, a lone triangle and the edge
    // between them.
    KMesh m(5, 3);
    const KPoint3 p[5] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0.5f, 0}};
    for (int i = 0; i < 5; ++i) m.SetVert(i, p[i]);
    m.SetFace(0, KMeshFace(0, 1, 2, -1, KMeshFace::kEdge0 | KMeshFace::kEdge1 | KMeshFace::kDiag2));
    m.SetFace(1, KMeshFace(0, 2, 3, -1, KMeshFace::kEdge1 | KMeshFace::kEdge2 | KMeshFace::kDiag0));
    m.SetFace(2, KMeshFace(1, 4, 2, -1, KMeshFace::kAllEdges));
    return m;
}

// Every channel of every base vertex carries the vertex position (alpha its
// x, stencil its y), so the colour levels must repeat the mesh's levels.
void PaintPositions(KColorDelta& c, const KMesh& m)
{
    for (int i = 0; i < m.GetVertCount(); ++i) {
        const KPoint3& p = *m.GetVert(i);
        c.SetColor(i, p);
        c.SetBaseColor(i, p);
        c.SetAlpha(i, p.x);
        c.SetStencil(i, p.y);
    }
}

// Runs the given write method between BeginWrite and EndWrite, then copies the bytes out because
// the stream ends with this function. Comparing stores as written shows a difference in content
// but not whether their arrays are shared in memory.
template <class Store>
std::vector<unsigned char> StoredBytes(const Store& store, int (Store::*write)(KChunkStream&) const)
{
    KChunkStream s;
    EXPECT_EQ(s.BeginWrite(), 0);
    EXPECT_EQ((store.*write)(s), 0);
    EXPECT_EQ(s.EndWrite(), 0);
    return std::vector<unsigned char>(s.GetData(), s.GetData() + s.GetSize());
}

std::vector<unsigned char> StoredBytes(const KSubdivMesh& m) { return StoredBytes(m, &KSubdivMesh::Write); }
std::vector<unsigned char> StoredBytes(const KColorDelta& c) { return StoredBytes(c, &KColorDelta::WriteTo); }

}  // namespace

// The sculpt deltas and the colours follow the object's levels face for face: given the mesh the
// level was just added to, they share its level faces and write what they write without it; a
// change of the mesh's levels afterwards leaves them as they were.
TEST(ColorQuadLevels, StoresFollowingTheMeshShareItsLevelFaces)
{
    KMesh base = SquareAndTriangle();
    KSubdivMesh mesh(base), deltas(base), deltasAlone(base);
    deltas.ZeroAllLevels();
    deltasAlone.ZeroAllLevels();
    KColorDelta colors(nullptr, 5, 3), colorsAlone(nullptr, 5, 3);
    colors.CopyFacesFrom(mesh);
    colorsAlone.CopyFacesFrom(mesh);
    // Kept beyond the loop because the splits further down use both caches again.
    std::vector<std::unique_ptr<KQuadLevelTopoCache>> caches;
    for (int level = 1; level <= 2; ++level) {
        SCOPED_TRACE(level);
        // The first argument is the level being split, so level 1 grows from the cache for level
        // 0. The mesh has to use the cache before the stores do, since a store refuses a cache
        // that holds no level.
        caches.emplace_back(new KQuadLevelTopoCache(level - 1, true, true));
        KQuadLevelTopoCache* cache = caches.back().get();
        ASSERT_TRUE(mesh.SubdivideQuadsCached(true, false, cache));
        ASSERT_TRUE(deltas.ResubdivideQuads(cache, true, &mesh));
        ASSERT_TRUE(deltasAlone.ResubdivideQuads(cache, true));
        ASSERT_TRUE(colors.SubdivideQuads(cache, false, &mesh));
        ASSERT_TRUE(colorsAlone.SubdivideQuads(cache, false));
        // Equal addresses show that the faces are shared and not merely alike. The twins split
        // without the mesh supply the bytes that sharing must not change.
        EXPECT_EQ(deltas.GetLevelFaceRecord(0), mesh.GetLevelFaceRecord(0));
        EXPECT_EQ(colors.GetLevelFaceArray(), mesh.GetLevelFaceRecord(0));
        EXPECT_EQ(StoredBytes(deltas), StoredBytes(deltasAlone));
        EXPECT_EQ(StoredBytes(colors), StoredBytes(colorsAlone));
    }
    // The mesh drops the level whose faces it lent, yet both stores must still write that level
    // unchanged, so the shared faces have to outlive the mesh's use of them.
    ASSERT_TRUE(mesh.RemoveTopLevel());
    EXPECT_EQ(StoredBytes(deltas), StoredBytes(deltasAlone));
    EXPECT_EQ(StoredBytes(colors), StoredBytes(colorsAlone));
    // The braced list is evaluated in full before the loop body runs, so all four stores have lost
    // a level by the first check.
    for (bool removed : {deltas.RemoveTopLevel(), deltasAlone.RemoveTopLevel(), colors.RemoveTopLevel(),
                         colorsAlone.RemoveTopLevel()})
        EXPECT_TRUE(removed);
    EXPECT_EQ(StoredBytes(deltas), StoredBytes(deltasAlone));
    EXPECT_EQ(StoredBytes(colors), StoredBytes(colorsAlone));

    // A mesh whose levels are not the store's and one more lends nothing: the store writes its own.
    ASSERT_TRUE(mesh.SubdivideQuadsCached(true, false, caches[1].get()));
    // The mesh has two added levels again, while these stores hold just the base and would need a
    // mesh with exactly one more. The addresses must therefore differ while the bytes still match.
    KSubdivMesh fresh(base), freshAlone(base);
    KColorDelta freshColors(nullptr, 5, 3), freshColorsAlone(nullptr, 5, 3);
    freshColors.CopyFacesFrom(mesh);
    freshColorsAlone.CopyFacesFrom(mesh);
    ASSERT_TRUE(fresh.ResubdivideQuads(caches[0].get(), true, &mesh));
    ASSERT_TRUE(freshAlone.ResubdivideQuads(caches[0].get(), true));
    ASSERT_TRUE(freshColors.SubdivideQuads(caches[0].get(), false, &mesh));
    ASSERT_TRUE(freshColorsAlone.SubdivideQuads(caches[0].get(), false));
    EXPECT_NE(fresh.GetLevelFaceRecord(0), mesh.GetLevelFaceRecord(0));
    EXPECT_NE(freshColors.GetLevelFaceArray(), mesh.GetLevelFaceRecord(0));
    EXPECT_EQ(StoredBytes(fresh), StoredBytes(freshAlone));
    EXPECT_EQ(StoredBytes(freshColors), StoredBytes(freshColorsAlone));
}

TEST(ColorQuadLevels, LevelsRepeatTheMeshQuadLevels)
{
    // Both modes can be checked against the mesh because each channel holds a coordinate: the
    // weights applied to positions must also be applied to colours. Without smoothing, the
    // midpoint of edge 0-1 is (0.5, 0, 0), so its alpha is 0.5 and its stencil 0.
    for (bool smooth : {false, true}) {
        KMesh base = SquareAndTriangle();
        KSubdivMesh mesh(base);
        KColorDelta colors(nullptr, 5, 3);
        colors.CopyFacesFrom(mesh);
        PaintPositions(colors, base);
        for (int level = 1; level <= 2; ++level) {
            KQuadLevelTopoCache cache(level - 1, smooth, true);
            ASSERT_TRUE(mesh.SubdivideQuadsCached(smooth, false, &cache));
            // Gives the split something to clear, so that the undo count of 0 below means more
            // than a list that was empty all along.
            colors.PushEmptyUndo();
            ASSERT_TRUE(colors.SubdivideQuads(&cache, smooth));
            EXPECT_EQ(colors.GetUndoCount(), 0);
            ASSERT_EQ(colors.GetLevelCount(), level + 1);
            ASSERT_EQ(colors.GetVertCount(-2), mesh.GetLevelVertCount(level));
            ASSERT_EQ(colors.GetFaceCount(-2), mesh.GetLevelFaceCount(level));
            for (int f = 0; f < mesh.GetLevelFaceCount(level); ++f) {
                // A split makes the new level current, which is why the plain getters here read
                // the level just added.
                const KMeshFace& a = colors.GetCurrentFace(f);
                const KMeshFace* b = mesh.GetLevelFace(f, level);
                EXPECT_EQ(a.id, b->id);
                EXPECT_EQ(a.flags, b->flags);
                for (int k = 0; k < 3; ++k) EXPECT_EQ(a.v[k], b->v[k]);
            }
            // Child records name the same faces as the mesh's.
            const int parentFaces = mesh.GetLevelFaceCount(level - 1);
            // The mesh numbers faces on through its levels: the base has 0 to 2 and level 1 starts
            // at 3. The store keeps base and level records in separate tables that both start at
            // 0, so level-1 face f is entry f here and 3 + f in the mesh.
            const KChildRecord* table = level == 1 ? colors.GetBaseChildren() : colors.GetLevelChildren();
            ASSERT_NE(table, nullptr);
            const int first = level == 1 ? 0 : 3;
            for (int f = 0; f < parentFaces; ++f)
                for (int k = 0; k < 6; ++k)
                    EXPECT_EQ(table[(level == 1 ? 0 : first - 3) + f][k], mesh.GetFaceChildren(first + f)[k]);
            for (int i = 0; i < mesh.GetLevelVertCount(level); ++i) {
                const KPoint3& p = *mesh.GetLevelVert(i, level);
                const KPoint3& c = colors.GetColor(i);
                EXPECT_NEAR(c.x, p.x, 1e-6) << i;
                EXPECT_NEAR(c.y, p.y, 1e-6) << i;
                EXPECT_NEAR(colors.GetBaseColor(i).x, p.x, 1e-6) << i;
                // Vertex 4 lies at x = 2, so the unsmoothed pass also requires an alpha above 1 to
                // come through unclamped.
                EXPECT_NEAR(colors.GetAlpha(i), p.x, 1e-6) << i;
                EXPECT_NEAR(colors.GetStencil(i), p.y, 1e-6) << i;
            }
            EXPECT_FALSE(colors.IsEdited());
        }
    }
}

TEST(ColorQuadLevels, LoneCentroidTakesTheSinglePrecisionThird)
{
    KMesh base = SquareAndTriangle();
    KSubdivMesh mesh(base);
    KColorDelta colors(nullptr, 5, 3);
    colors.CopyFacesFrom(mesh);
    // These are the corners of the lone triangle, so its centroid gets (0 + 0.5 + 1) / 3 = 0.5,
    // which is compared exactly below.
    colors.SetAlpha(1, 0.0f);
    colors.SetAlpha(4, 0.5f);
    colors.SetAlpha(2, 1.0f);
    KQuadLevelTopoCache cache(0, false, true);
    ASSERT_TRUE(mesh.SubdivideQuadsCached(false, false, &cache));
    ASSERT_TRUE(colors.SubdivideQuads(&cache, false));
    KEdgeListFlagged edges(&base);
    // New vertices follow the 5 old ones in edge order, and the lone triangle's centroid comes
    // after them. The total of centroid + 1 confirms that it is the last vertex and that the
    // square adds none beyond the edge list.
    const int centroid = 5 + edges.GetEdgeCount();
    EXPECT_EQ(colors.GetAlpha(centroid), 0.5f);
    // The midpoint of edge 1-2 carries half of each end.
    EXPECT_EQ(colors.GetVertCount(-1), centroid + 1);

    // Without a cached level, or for a store without levels, nothing is added.
    KQuadLevelTopoCache empty(0, false, true);
    // A refusal must leave the store as it was: the count stays at 2, the base and the one level
    // added above.
    EXPECT_FALSE(colors.SubdivideQuads(&empty, false));
    EXPECT_EQ(colors.GetLevelCount(), 2);
    KColorDelta bare(nullptr);
    EXPECT_FALSE(bare.SubdivideQuads(&cache, false));
    // A cache made for a mesh of another size is refused.
    KColorDelta other(nullptr, 7, 3);
    // The 3 faces fit the cache, so it is the 7 vertices against its 5 that cause the refusal.
    other.CopyFacesFrom(mesh);
    EXPECT_FALSE(other.SubdivideQuads(&cache, false));
    EXPECT_EQ(other.GetLevelCount(), 1);
}

TEST(ColorQuadLevels, StoreAloneAndMeshFormsPairAsTheCachedOne)
{
    KMesh base = SquareAndTriangle();
    KSubdivMesh mesh(base);
    KColorDelta cached(nullptr, 5, 3), alone(nullptr, 5, 3), withMesh(nullptr, 5, 3);
    for (KColorDelta* c : {&cached, &alone, &withMesh}) {
        c->CopyFacesFrom(mesh);
        PaintPositions(*c, base);
    }
    KQuadLevelTopoCache cache(0, false, true);
    ASSERT_TRUE(mesh.SubdivideQuadsCached(false, false, &cache));
    ASSERT_TRUE(cached.SubdivideQuads(&cache, false));
    ASSERT_TRUE(alone.SubdivideQuads(false));
    // This store is split only once, from a mesh passed in by the caller, while the other two go
    // on to a second level.
    KMesh faces = base;
    ASSERT_TRUE(withMesh.SubdivideQuads(&faces, nullptr, false));
    // A second level from the store alone re-pairs the quad level as built.
    KQuadLevelTopoCache cache2(1, false, true);
    ASSERT_TRUE(mesh.SubdivideQuadsCached(false, false, &cache2));
    ASSERT_TRUE(cached.SubdivideQuads(&cache2, false));
    ASSERT_TRUE(alone.SubdivideQuads(false));
    for (int level = 1; level <= 2; ++level) {
        ASSERT_EQ(alone.GetFaceCount(-2), cached.GetFaceCount(-2));
        ASSERT_EQ(alone.GetVertCount(level), cached.GetVertCount(level));
    }
    for (int f = 0; f < cached.GetFaceCount(-1); ++f)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(alone.GetCurrentFace(f).v[k], cached.GetCurrentFace(f).v[k]);
    for (int v = 0; v < cached.GetVertCount(-1); ++v) EXPECT_EQ(alone.GetColor(v), cached.GetColor(v)) << v;
    // The cached store stands at level 2 by now, so its colours are read at level 1, the one level
    // this store has added.
    for (int v = 0; v < withMesh.GetVertCount(-1); ++v) EXPECT_EQ(withMesh.GetColor(v), cached.GetColorAt(v, 1)) << v;
}
