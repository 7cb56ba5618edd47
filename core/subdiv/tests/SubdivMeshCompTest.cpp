#include <gtest/gtest.h>

#include <memory>

#include "core/foundation/KMeshComp.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KSubdivMeshComp.h"

using namespace DorvantaSDK;

namespace {

// A 2 x 2 grid: 9 vertices, 8 faces; one level gives 25 and 32.
void MakeGrid(KSubdivMesh& m, float x0) {
    m.Allocate(9, 8);
    for (int y = 0; y <= 2; ++y)
        for (int x = 0; x <= 2; ++x) m.SetVert(y * 3 + x, KPoint3(x0 + x, (float)y, 0));
    int f = 0;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            int a = y * 3 + x, b = a + 1, c = a + 3, d = c + 1;
            m.SetFace(f, KMeshFace(a, b, d, f));
            ++f;
            m.SetFace(f, KMeshFace(a, d, c, f));
            ++f;
        }
}

// One triangle: 3 vertices, 1 face; one level gives 6 and 4.
void MakeTriangle(KSubdivMesh& m) {
    m.Allocate(3, 1);
    m.SetVert(0, KPoint3(10, 0, 0));
    m.SetVert(1, KPoint3(12, 0, 0));
    m.SetVert(2, KPoint3(10, 2, 0));
    m.SetFace(0, KMeshFace(0, 1, 2, 0));
}

struct Pair {
    KSubdivMesh grid, tri;
    Pair() {
        MakeGrid(grid, 0);
        MakeTriangle(tri);
        grid.Subdivide(false, false);
        tri.Subdivide(false, false);
    }
};

}  // namespace

TEST(SubdivMeshComp, MapsAndOffsetsOverTwoMeshes) {
    Pair p;
    KSubdivMeshComp c(&p.grid);
    ASSERT_EQ(c.GetMeshCount(), 1);
    EXPECT_TRUE(c.IsComposite());
    EXPECT_EQ(c.GetLevelCount(), 2);
    EXPECT_EQ(c.GetLevelVertCount(1), 25);
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ(c.GetVertMesh(i, 1), 0);
        EXPECT_EQ(c.GetVertLocalIndex(i, 1), i);
    }
    ASSERT_TRUE(c.AddMesh(&p.tri));
    EXPECT_EQ(c.GetLevelVertCount(0), 12);
    EXPECT_EQ(c.GetLevelFaceCount(0), 9);
    EXPECT_EQ(c.GetLevelVertCount(1), 31);
    EXPECT_EQ(c.GetLevelFaceCount(1), 36);
    EXPECT_EQ(c.GetVertMesh(25, 1), 1);
    EXPECT_EQ(c.GetVertLocalIndex(25, 1), 0);
    EXPECT_EQ(c.GetFaceMesh(32, 1), 1);
    EXPECT_EQ(c.GetOffsets(1).vertOffset[0], 9);
    EXPECT_EQ(c.GetOffsets(1).vertOffset[1], 25);
    EXPECT_EQ(c.GetOffsets(1).faceOffset[0], 8);
    EXPECT_EQ(c.GetOffsets(1).faceOffset[1], 32);
    // Current level 1 (mesh 0's): counts, vertices and index conversions.
    EXPECT_EQ(c.GetCurrentLevel(), 1);
    EXPECT_EQ(c.GetVertCount(), 31);
    EXPECT_EQ(*c.GetVert(26), KPoint3(12, 0, 0));
    EXPECT_EQ(c.GetCompositeVert(2, 1), 27);
    EXPECT_EQ(c.GetCompositeFace(3, 1), 35);
    EXPECT_EQ(c.GetFaceVertIndex(4, 33), 29);
    EXPECT_EQ(c.GetFaceVertIndex(1, 8, 0), 10);
    int mesh = -1, local = -1;
    EXPECT_TRUE(c.GetVertEntry(30, mesh, local));
    EXPECT_EQ(mesh, 1);
    EXPECT_EQ(local, 5);
    // A copy holds its own meshes with the same maps.
    KSubdivMeshComp copy(c);
    EXPECT_NE(copy.GetMesh(1), c.GetMesh(1));
    EXPECT_EQ(copy.GetVertLocalIndex(30, 1), 5);
    EXPECT_EQ(*copy.GetVert(26), KPoint3(12, 0, 0));
}

TEST(SubdivMeshComp, WritesReachTheOwningMesh) {
    Pair p;
    KSubdivMeshComp c(&p.grid);
    ASSERT_TRUE(c.AddMesh(&p.tri));
    c.SetDirty(false);
    c.SetVert(26, KPoint3(1, 2, 3));
    EXPECT_TRUE(c.IsDirty());
    EXPECT_EQ(*c.GetMesh(1)->GetVert(1), KPoint3(1, 2, 3));
    EXPECT_EQ(*p.tri.GetVert(1), KPoint3(12, 0, 0));  // the given mesh is not touched
    c.AddToVert(26, KPoint3(1, 1, 1));
    EXPECT_EQ(*c.GetMesh(1)->GetVert(1), KPoint3(2, 3, 4));
    KMeshFace f(5, 4, 3, 77, 0);
    c.SetFace(33, f);
    EXPECT_EQ(c.GetMesh(1)->GetFace(1)->id, 77);
    EXPECT_EQ(c.GetFace(33)->v[0], 5);
    // Out of range: the zero point and the default face; writes do nothing.
    EXPECT_EQ(*c.GetVert(31), KPoint3());
    EXPECT_EQ(c.GetFace(36)->id, -1);
    EXPECT_EQ((int)c.GetFace(-1)->flags, 7);
    c.GetVert(31)->x = 9;  // scribbling on a fallback changes no later answer
    EXPECT_EQ(*c.GetVert(40), KPoint3());
    EXPECT_EQ(c.GetGlobalVert(99), KPoint3());
    // Global access goes through the current level's map.
    c.SetGlobalVert(30, KPoint3(7, 7, 7));
    EXPECT_EQ(c.GetMesh(1)->GetGlobalVert(5), KPoint3(7, 7, 7));
}

TEST(SubdivMeshComp, LevelAccessUsesThatLevelOfTheMember) {
    Pair p;
    KSubdivMeshComp c(&p.grid);
    ASSERT_TRUE(c.AddMesh(&p.tri));
    // At the base level, level-1 vertices of mesh 1 are still reachable:
    // its local vertex 5 lies past its base count of 3.
    ASSERT_TRUE(c.SetCurrentLevel(0));
    EXPECT_EQ(c.GetMesh(0)->GetCurrentLevel(), 0);
    EXPECT_EQ(c.GetMesh(1)->GetCurrentLevel(), 0);
    EXPECT_EQ(*c.GetLevelVert(30, 1), *p.tri.GetLevelVert(5, 1));
    c.AddToLevelVert(30, KPoint3(0, 0, 1), 1);
    EXPECT_EQ(c.GetMesh(1)->GetLevelVert(5, 1)->z, p.tri.GetLevelVert(5, 1)->z + 1);
    EXPECT_EQ(c.GetLevelFace(35, 1)->id, p.tri.GetLevelFace(3, 1)->id);
    // At level 1 a base index past the member's base count is refused.
    ASSERT_TRUE(c.SetCurrentLevel(1));
    EXPECT_EQ(*c.GetLevelVert(12, 0), KPoint3());
    EXPECT_EQ(*c.GetLevelVert(11, 0), *p.tri.GetLevelVert(2, 0));
    EXPECT_FALSE(c.SetCurrentLevel(2));
    EXPECT_FALSE(c.SetCurrentLevel(-1));
    EXPECT_EQ(c.GetCurrentLevel(), 1);
}

TEST(SubdivMeshComp, RefusedMeshesLeaveTheCompositeAsItWas) {
    Pair p;
    KSubdivMeshComp c(&p.grid);
    KSubdivMesh base;
    MakeTriangle(base);  // one level fewer
    EXPECT_FALSE(c.AddMesh(&base));
    KSubdivMesh empty;
    EXPECT_FALSE(c.AddMesh(&empty));
    EXPECT_FALSE(c.AddMesh(nullptr));
    EXPECT_EQ(c.GetMeshCount(), 1);
    EXPECT_EQ(c.GetLevelVertCount(1), 25);
    EXPECT_EQ(c.GetLevelVertCount(0), 9);
    // More levels than the offset records hold are refused.
    // (The stack alone is made that deep: the composite refuses on the
    // level count before it reads a level.)
    KSubdivMesh deep;
    MakeTriangle(deep);
    for (int i = 0; i < KSubdivMeshComp::kMaxLevels; ++i) ASSERT_TRUE(deep.GetCollection()->PushQuadLayer(0, 1));
    ASSERT_EQ(deep.GetLevelCount(), KSubdivMeshComp::kMaxLevels + 1);
    KSubdivMeshComp tooDeep(&deep);
    EXPECT_EQ(tooDeep.GetMeshCount(), 0);
    EXPECT_EQ(tooDeep.GetLevelCount(), 0);
    EXPECT_EQ(tooDeep.GetVertCount(), 0);
    // An empty composite answers every query with a fallback.
    KSubdivMeshComp none;
    EXPECT_EQ(none.GetCurrentLevel(), 0);
    EXPECT_FALSE(none.SetCurrentLevel(0));
    none.SetVert(0, KPoint3(1, 1, 1));
    KPoint3 lo, hi;
    EXPECT_FALSE(none.GetBBox(lo, hi));
    EXPECT_EQ(none.GetCompositeVert(0, 0), 0);
    EXPECT_EQ(none.GetFaceVertIndex(0, 0, 0), 0);
}

TEST(SubdivMeshComp, LevelMeshesAndBox) {
    Pair p;
    KSubdivMeshComp c(&p.grid);
    ASSERT_TRUE(c.AddMesh(&p.tri));
    std::unique_ptr<KMesh> cur(c.GetCurrentLevelMesh());
    ASSERT_TRUE(cur);
    ASSERT_TRUE(cur->IsComposite());
    auto* parts = static_cast<KMeshComp*>(cur.get());
    EXPECT_EQ(parts->GetPartCount(), 2);
    EXPECT_EQ(cur->GetVertCount(), 31);
    std::unique_ptr<KMesh> second(p.tri.GetCurrentLevelMesh());
    EXPECT_EQ(cur->GetFace(32)->v[0], second->GetFace(0)->v[0] + 25);
    std::unique_ptr<KMesh> base(c.GetLevelMesh(0));
    EXPECT_EQ(base->GetVertCount(), 12);
    std::unique_ptr<KMesh> top(c.GetTopLevelMesh());
    EXPECT_EQ(top->GetFaceCount(), 36);
    KPoint3 lo, hi;
    ASSERT_TRUE(c.GetBBox(lo, hi));
    EXPECT_EQ(lo, KPoint3(0, 0, 0));
    EXPECT_EQ(hi, KPoint3(12, 2, 0));
}
