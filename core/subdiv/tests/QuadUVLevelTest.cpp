#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "core/foundation/KMesh.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KQuadSubdivision.h"
#include "core/subdiv/KQuadTriUVSubdivLevel.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KUVSubdivChannel.h"

using namespace DorvantaSDK;

namespace {

// A unit square split along 0-2 with the diagonal flagged on both sides.
KMesh Square()
{
    KMesh m(4, 2);
    m.SetVert(0, 0, 0, 0);
    m.SetVert(1, 1, 0, 0);
    m.SetVert(2, 1, 1, 0);
    m.SetVert(3, 0, 1, 0);
    m.SetFace(0, KMeshFace(0, 1, 2, -1, KMeshFace::kEdge0 | KMeshFace::kEdge1 | KMeshFace::kDiag2));
    m.SetFace(1, KMeshFace(0, 2, 3, -1, KMeshFace::kEdge1 | KMeshFace::kEdge2 | KMeshFace::kDiag0));
    return m;
}

void Fill(KUVSubdivChannel& uv, std::initializer_list<KPoint2> uvs, std::initializer_list<std::vector<int>> faces)
{
    ASSERT_TRUE(uv.Allocate((int)faces.size(), (int)uvs.size()));
    int i = 0;
    for (const KPoint2& p : uvs) uv.SetUV(i++, p);
    i = 0;
    for (const auto& f : faces) {
        int32_t t[3] = {f[0], f[1], f[2]};
        uv.SetFaceUVIndices(i++, t);
    }
    uv.MakeLevels();
}

// The centre UV of quad q: corner 2 of its first triangle.
int Centre(const KUVSubdivChannel& uv, int q) { return uv.GetLevelFaceUVIndices(2 * q, 1)[2]; }

}  // namespace

// Both forms of the step: paired by the mesh, and paired by the cache of the
// mesh's own quad level.
TEST(QuadUVLevel, PairsShareOneCentreUnlessTheSharedEdgeIsASeam)
{
    for (bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "cached" : "paired by the mesh");
        KMesh mesh = Square();
        KSubdivMesh levels(mesh);
        KQuadLevelTopoCache cache(0, false, true);
        ASSERT_TRUE(levels.SubdivideQuadsCached(false, false, &cache));
        auto subdivide = [&](KUVSubdivChannel& uv) {
            return cached ? uv.SubdivideQuadsCached(&cache, false) : uv.SubdivideQuads(&mesh, false);
        };
        {
            KUVSubdivChannel uv;
            Fill(uv, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0, 1, 2}, {0, 2, 3}});
            ASSERT_TRUE(subdivide(uv));
            ASSERT_EQ(uv.GetLevelFaceCount(1), 8);
            // 4 UVs, 5 UV edges, no lone face.
            ASSERT_EQ(uv.GetLevelUVCount(1), 9);
            for (int q = 1; q < 4; ++q) EXPECT_EQ(Centre(uv, q), Centre(uv, 0));
            EXPECT_EQ(uv.GetLevelUV(Centre(uv, 0), 1), KPoint2(0.5f, 0.5f));
        }
        {
            // B's side of the shared edge has its own UVs 4 and 5, one of them
            // off by 0.000005: found by position, each side keeps its midpoint.
            KUVSubdivChannel uv;
            Fill(uv, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.000005f, 0}, {1, 1}}, {{0, 1, 2}, {4, 5, 3}});
            ASSERT_TRUE(subdivide(uv));
            ASSERT_EQ(uv.GetLevelUVCount(1), 6 + 6);
            const int a = Centre(uv, 0);
            EXPECT_EQ(Centre(uv, 1), a);
            EXPECT_EQ(Centre(uv, 3), a);
            EXPECT_NE(Centre(uv, 2), a);
            EXPECT_EQ(uv.GetLevelUV(a, 1), KPoint2(0.5f, 0.5f));
            EXPECT_NEAR(uv.GetLevelUV(Centre(uv, 2), 1).x, 0.5000025f, 1e-7);
            EXPECT_EQ(uv.GetLevelUV(Centre(uv, 2), 1).y, 0.5f);
            // Child 2 lies in B: its source corner is B's UV 3.
            EXPECT_EQ(uv.GetLevelFaceUVIndices(4, 1)[0], 3);
        }
        {
            // Sides further apart than the tolerance share no edge: no level.
            KUVSubdivChannel uv;
            Fill(uv, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0}, {1, 1}}, {{0, 1, 2}, {4, 5, 3}});
            EXPECT_FALSE(subdivide(uv));
            EXPECT_EQ(uv.GetLevelCount(), 1);
        }
        {
            // A corner without a UV: the midpoints of its UV edges are (0, 0).
            KUVSubdivChannel uv;
            Fill(uv, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0, 1, 2}, {0, 2, -1}});
            ASSERT_TRUE(subdivide(uv));
            int zeros = 0;
            for (int u = 4; u < uv.GetLevelUVCount(1); ++u) zeros += uv.GetLevelUV(u, 1) == KPoint2(0, 0);
            EXPECT_EQ(zeros, 2);
        }
    }
}

TEST(QuadUVLevel, UVLevelsWithoutSeamsFollowTheMeshLevels)
{
    // UV i is the (x, y) of vertex i, so the UV levels must repeat the
    // mesh's levels face for face.
    KMesh base(5, 3);
    const KPoint3 p[5] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0.5f, 0}};
    for (int i = 0; i < 5; ++i) base.SetVert(i, p[i]);
    base.SetFace(0, KMeshFace(0, 1, 2, -1, KMeshFace::kEdge0 | KMeshFace::kEdge1 | KMeshFace::kDiag2));
    base.SetFace(1, KMeshFace(0, 2, 3, -1, KMeshFace::kEdge1 | KMeshFace::kEdge2 | KMeshFace::kDiag0));
    base.SetFace(2, KMeshFace(1, 4, 2, -1, KMeshFace::kAllEdges));
    KSubdivMesh mesh(base);
    KUVSubdivChannel uv;
    Fill(uv, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0.5f}}, {{0, 1, 2}, {0, 2, 3}, {1, 4, 2}});
    for (int level = 1; level <= 2; ++level) {
        KQuadLevelTopoCache cache(level - 1, false, true);
        ASSERT_TRUE(mesh.SubdivideQuadsCached(false, false, &cache));
        ASSERT_TRUE(uv.SubdivideQuadsCached(&cache, false));
        ASSERT_EQ(uv.GetLevelFaceCount(level), mesh.GetLevelFaceCount(level));
        ASSERT_EQ(uv.GetLevelUVCount(level), mesh.GetLevelVertCount(level));
        // The UV edges are numbered in their own order, so the indices
        // differ; every corner's UV is its vertex's (x, y).
        for (int f = 0; f < mesh.GetLevelFaceCount(level); ++f)
            for (int k = 0; k < 3; ++k) {
                const KPoint3& q = *mesh.GetLevelVert(mesh.GetLevelFace(f, level)->v[k], level);
                EXPECT_EQ(uv.GetLevelUV(uv.GetLevelFaceUVIndices(f, level)[k], level), KPoint2(q.x, q.y)) << f;
            }
    }
    // Smoothing moves every UV with three or more quads, border ones too;
    // the lone face's centroid (three quads) among them.
    KUVSubdivChannel smooth, plain;
    Fill(smooth, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0.5f}}, {{0, 1, 2}, {0, 2, 3}, {1, 4, 2}});
    Fill(plain, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0.5f}}, {{0, 1, 2}, {0, 2, 3}, {1, 4, 2}});
    ASSERT_TRUE(smooth.SubdivideQuads(&base, true));
    ASSERT_TRUE(plain.SubdivideQuads(&base, false));
    const int centroid = plain.GetLevelUVCount(1) - 1;
    EXPECT_NE(smooth.GetLevelUV(centroid, 1), plain.GetLevelUV(centroid, 1));
    // UV 2 has two quads (one of the pair's, one of the lone face's): it stays.
    EXPECT_EQ(smooth.GetLevelUV(2, 1), plain.GetLevelUV(2, 1));
    // The centre of an open fan of three lone triangles has three quads and
    // four edge-midpoint neighbours: positions keep it, UVs move it.
    KMesh fan(5, 3);
    const KPoint3 fp[5] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 1, 0}};
    for (int i = 0; i < 5; ++i) fan.SetVert(i, fp[i]);
    for (int f = 0; f < 3; ++f) fan.SetFace(f, KMeshFace(0, f + 1, f + 2, -1, KMeshFace::kAllEdges));
    KUVSubdivChannel fanSmooth, fanPlain;
    Fill(fanSmooth, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}}, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}});
    Fill(fanPlain, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}}, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}});
    ASSERT_TRUE(fanSmooth.SubdivideQuads(&fan, true));
    ASSERT_TRUE(fanPlain.SubdivideQuads(&fan, false));
    EXPECT_NE(fanSmooth.GetLevelUV(0, 1), fanPlain.GetLevelUV(0, 1));
    KSubdivMesh fanMesh(fan);
    ASSERT_TRUE(fanMesh.SubdivideQuads(true, false, nullptr));
    EXPECT_EQ(*fanMesh.GetLevelVert(0, 1), KPoint3(0, 0, 0));
    // UV 0 has two: it stays.
    EXPECT_EQ(smooth.GetLevelUV(0, 1), plain.GetLevelUV(0, 1));
}

TEST(QuadUVLevel, BlendedLevelsTakeTheBaseUVsByBarycentricWeights)
{
    // A flat mesh whose UVs are its (x, y): the blended UVs of the new level
    // are the positions of a level made without smoothing. With an odd face
    // count every pair's first face of the finer levels has an odd id.
    const KPoint3 p[6] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0.5f, 0}, {0.5f, 2, 0}};
    auto makeBase = [&p](int faceCount) {
        const int vertCount = faceCount == 4 ? 6 : 5;
        KMesh m(vertCount, faceCount);
        for (int i = 0; i < vertCount; ++i) m.SetVert(i, p[i]);
        if (faceCount == 4) m.SetFace(3, KMeshFace(3, 2, 5, 3, KMeshFace::kAllEdges));
        m.SetFace(0, KMeshFace(0, 1, 2, 0, KMeshFace::kEdge0 | KMeshFace::kEdge1 | KMeshFace::kDiag2));
        m.SetFace(1, KMeshFace(0, 2, 3, 1, KMeshFace::kEdge1 | KMeshFace::kEdge2 | KMeshFace::kDiag0));
        m.SetFace(2, KMeshFace(1, 4, 2, 2, KMeshFace::kAllEdges));
        return m;
    };
    for (int faceCount : {4, 3}) {
        SCOPED_TRACE(faceCount);
        KSubdivMesh mesh(makeBase(faceCount));
        mesh.InitBarycentric();
        KUVSubdivChannel uv;
        if (faceCount == 4)
            Fill(uv, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0.5f}, {0.5f, 2}}, {{0, 1, 2}, {0, 2, 3}, {1, 4, 2}, {3, 2, 5}});
        else
            Fill(uv, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0.5f}}, {{0, 1, 2}, {0, 2, 3}, {1, 4, 2}});
        for (int level = 1; level <= 2; ++level) {
            KQuadLevelTopoCache cache(level - 1, false, true);
            ASSERT_TRUE(mesh.SubdivideQuadsCached(false, false, &cache));
            KQuadSubdivision step(&uv, &mesh, &cache);
            ASSERT_TRUE(step.ReExport(&uv, &mesh, false));
            ASSERT_EQ(uv.GetLevelFaceCount(level), mesh.GetLevelFaceCount(level));
            for (int f = 0; f < mesh.GetLevelFaceCount(level); ++f)
                for (int k = 0; k < 3; ++k) {
                    const KPoint3& q = *mesh.GetLevelVert(mesh.GetLevelFace(f, level)->v[k], level);
                    const KPoint2& got = uv.GetLevelUV(uv.GetLevelFaceUVIndices(f, level)[k], level);
                    EXPECT_NEAR(got.x, q.x, 1e-5) << "level " << level << " face " << f;
                    EXPECT_NEAR(got.y, q.y, 1e-5) << f;
                }
        }
    }
    const KMesh base = makeBase(4);
    // Without coordinates on the mesh, or with the mesh not one level ahead,
    // nothing is added.
    KSubdivMesh bare(base);
    KUVSubdivChannel other;
    Fill(other, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0.5f}, {0.5f, 2}}, {{0, 1, 2}, {0, 2, 3}, {1, 4, 2}, {3, 2, 5}});
    KQuadLevelTopoCache cache(0, false, true);
    ASSERT_TRUE(bare.SubdivideQuadsCached(false, false, &cache));
    KQuadSubdivision step(&other, &bare, &cache);
    EXPECT_FALSE(step.ReExport(&other, &bare, false));
    EXPECT_EQ(other.GetLevelCount(), 1);
}

// The set's own blended re-export gives what the step gives, and refuses a
// cache without a level or a mesh that is not one level ahead.
TEST(QuadUVLevel, SetReExportsACachedLevelFromTheMesh)
{
    KMesh base(5, 3);
    const KPoint3 p[5] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0.5f, 0}};
    for (int i = 0; i < 5; ++i) base.SetVert(i, p[i]);
    base.SetFace(0, KMeshFace(0, 1, 2, 0, KMeshFace::kEdge0 | KMeshFace::kEdge1 | KMeshFace::kDiag2));
    base.SetFace(1, KMeshFace(0, 2, 3, 1, KMeshFace::kEdge1 | KMeshFace::kEdge2 | KMeshFace::kDiag0));
    base.SetFace(2, KMeshFace(1, 4, 2, 2, KMeshFace::kAllEdges));
    KSubdivMesh mesh(base);
    mesh.InitBarycentric();
    KUVSubdivChannel uv, viaStep;
    for (KUVSubdivChannel* u : {&uv, &viaStep})
        Fill(*u, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0.5f}}, {{0, 1, 2}, {0, 2, 3}, {1, 4, 2}});

    KQuadLevelTopoCache empty(0, false, true);
    EXPECT_FALSE(uv.SubdivideQuadsCached(&empty, &mesh, false));
    KQuadLevelTopoCache cache(0, false, true);
    ASSERT_TRUE(mesh.SubdivideQuadsCached(false, false, &cache));
    EXPECT_FALSE(uv.SubdivideQuadsCached(&cache, nullptr, false));
    ASSERT_TRUE(uv.SubdivideQuadsCached(&cache, &mesh, false));
    KQuadSubdivision step(&viaStep, &mesh, &cache);
    ASSERT_TRUE(step.ReExport(&viaStep, &mesh, false));
    ASSERT_EQ(uv.GetLevelCount(), 2);
    ASSERT_EQ(uv.GetLevelUVCount(1), viaStep.GetLevelUVCount(1));
    for (int i = 0; i < uv.GetLevelUVCount(1); ++i) EXPECT_EQ(uv.GetLevelUV(i, 1), viaStep.GetLevelUV(i, 1)) << i;
    // Now the mesh is not one level ahead of the set.
    EXPECT_FALSE(uv.SubdivideQuadsCached(&cache, &mesh, false));
    EXPECT_EQ(uv.GetLevelCount(), 2);
}

TEST(QuadUVLevel, SetWithOnlyALevelStack)
{
    KUVSubdivChannel uv(7, 4);
    ASSERT_NE(uv.GetSubdivCollection(), nullptr);
    EXPECT_EQ(uv.GetSubdivCollection()->GetBaseVertCount(), 7);
    EXPECT_EQ(uv.GetSubdivCollection()->GetBaseFaceCount(), 4);
    EXPECT_EQ(uv.GetLevelCount(), 1);
    EXPECT_EQ(uv.GetUVCount(), 0u);
    EXPECT_EQ(uv.GetGlobalUV(3), KPoint2());
    KUVSubdivChannel copy(uv);
    EXPECT_EQ(copy.GetSubdivCollection()->GetBaseFaceCount(), 4);
}
