#include <gtest/gtest.h>

#include <algorithm>

#include "core/foundation/KOctTree.h"
#include "core/foundation/tests/OctTreeTestMeshes.h"
#include "core/subdiv/KSubdivMesh.h"

using namespace DorvantaSDK;
using namespace octtest;

namespace {

// The sculpted shape is the mesh plus its delta: a tree built over both sees
// the moved surface.
struct Sculpt {
    KMesh base;
    std::unique_ptr<KSubdivMesh> mesh, delta;
    Sculpt()
    {
        MakeGrid(base, 8);
        mesh.reset(new KSubdivMesh(base));
        delta.reset(new KSubdivMesh(base));
        delta->ZeroAllLevels();
    }
    bool Pick(KOctTree& tree, float x, float y, float& hitZ)
    {
        int face;
        float dist;
        KPoint3 p, b;
        if (!tree.IntersectRay(KPoint3(x, y, 10), KPoint3(0, 0, -1), face, dist, p, b, false)) return false;
        hitZ = p.z;
        return true;
    }
};

}  // namespace

TEST(OctTreeSubdiv, BuildsOverALevelPlusTheDelta)
{
    Sculpt s;
    for (int i = 0; i < s.base.GetVertCount(); ++i) s.delta->SetGlobalVert(i, KPoint3(0, 0, 0.5f));
    s.delta->AddToGlobalVert(40, KPoint3(0, 0, 1.0f));  // vertex (4, 4) raised further

    KOctTree tree(*s.mesh, -1, s.delta.get());
    ASSERT_NE(tree.GetRoot(), nullptr);
    EXPECT_EQ(tree.GetMesh()->GetVertCount(), s.base.GetVertCount());
    EXPECT_EQ(tree.GetMesh()->GetFaceCount(), s.base.GetFaceCount());
    EXPECT_EQ(*tree.GetMesh()->GetVert(40), KPoint3(4, 4, 1.5f));
    float z = 0;
    ASSERT_TRUE(s.Pick(tree, 1.5f, 1.5f, z));
    EXPECT_FLOAT_EQ(z, 0.5f);
    ASSERT_TRUE(s.Pick(tree, 4.0f, 4.0f, z));
    EXPECT_NEAR(z, 1.5f, 1e-5f);
    // The source itself is left as it was.
    EXPECT_EQ(*s.mesh->GetVert(40), KPoint3(4, 4, 0));

    // A level past the finest falls back to the finest (here the base), and
    // without a delta the tree sees the plain mesh.
    KOctTree plain(*s.mesh, 7);
    ASSERT_TRUE(s.Pick(plain, 4.0f, 4.0f, z));
    EXPECT_FLOAT_EQ(z, 0.0f);
}

TEST(OctTreeSubdiv, RefitAndRebuildFollowTheSource)
{
    Sculpt s;
    KOctTree tree(*s.mesh, 0, s.delta.get());
    std::vector<int> verts;
    EXPECT_FALSE(tree.GatherVertsInSphere(KPoint3(4, 4, 2), 0.5f, verts));

    // A stroke raised vertex (4, 4) by 2 in the delta.
    s.delta->SetGlobalVert(40, KPoint3(0, 0, 2));
    tree.UpdateBoundsFrom(*s.mesh, s.delta.get());
    EXPECT_TRUE(tree.GatherVertsInSphere(KPoint3(4, 4, 2), 0.5f, verts));
    EXPECT_EQ(verts, std::vector<int>{40});
    float top = 0;
    KPoint3 lo, hi;
    ASSERT_TRUE(tree.GetBounds(lo, hi));
    top = hi.z;
    EXPECT_GE(top, 2.0f);

    // A new topology: the tree is rebuilt over the source's current level.
    KMesh bigger;
    MakeGrid(bigger, 12);
    KSubdivMesh other(bigger);
    ASSERT_TRUE(tree.RebuildFrom(other, nullptr));
    EXPECT_EQ(tree.GetMesh()->GetFaceCount(), bigger.GetFaceCount());
    verts.clear();
    EXPECT_TRUE(tree.GatherVertsInSphere(KPoint3(12, 12, 0), 0.5f, verts));
    EXPECT_EQ(verts, std::vector<int>{13 * 13 - 1});

    // Counts that no longer match: only the boxes are refitted.
    tree.UpdateBoundsFrom(*s.mesh, s.delta.get());
    EXPECT_EQ(*tree.GetMesh()->GetVert(0), KPoint3(0, 0, 0));
    EXPECT_EQ(tree.GetMesh()->GetVertCount(), 13 * 13);
}

// A leaf refitted from the tree's mesh plus a delta takes the bounds of the
// summed positions and leaves the tree's own vertices untouched.
TEST(OctTreeSubdiv, LeafRefitsFromTheMeshPlusASecondSource)
{
    KMesh base;
    MakeGrid(base, 5);  // 50 faces: the root is one leaf
    KSubdivMesh mesh(base), delta(base);
    delta.ZeroAllLevels();
    KOctTree tree(mesh, 0);
    ASSERT_NE(tree.GetRoot(), nullptr);
    ASSERT_TRUE(tree.GetRoot()->IsLeaf());
    auto* leaf = static_cast<KOctTree::Leaf*>(tree.GetRoot());
    delta.SetGlobalVert(28, KPoint3(0, 0, 3));  // vertex (4, 4)
    delta.SetGlobalVert(0, KPoint3(-1, 0, -2));
    leaf->RefitWithOffsets(*tree.GetMesh(), delta);
    EXPECT_EQ(leaf->min, KPoint3(-1, 0, -2));
    EXPECT_EQ(leaf->max, KPoint3(5, 5, 3));
    EXPECT_EQ(leaf->centre, KPoint3(2, 2.5f, 0.5f));
    EXPECT_FLOAT_EQ(leaf->radiusSq, 3 * 3 + 2.5f * 2.5f + 2.5f * 2.5f);
    EXPECT_EQ(*tree.GetMesh()->GetVert(28), KPoint3(4, 4, 0));

    KOctTree::Leaf empty(KPoint3(0, 0, 0), KPoint3(1, 1, 1));
    empty.RefitWithOffsets(*tree.GetMesh(), delta);
    EXPECT_EQ(empty.max, KPoint3(1, 1, 1));
}
