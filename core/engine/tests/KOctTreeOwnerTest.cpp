/*
 * Checks that an octree built from an engine node takes its positions from base mesh plus sculpt
 * delta and its faces from those left unmasked. One node is carried through the whole test, so
 * each tree depends on the mask and delta edits made before it. A traversal callback gathers the
 * face ids that the assertions count.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/engine/tests/EngineFixtures.h"
#include "core/foundation/KOctTree.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;

namespace {

struct FaceCollector : KOctTree::NodeCallback {
    // A set, so a face held by several leaves still counts once.
    std::set<int> ids;
    int GetTraversal() override { return kDepthFirst; }
    bool Visit(KOctTree::Node* n) override
    {
        if (n->IsLeaf())
            for (KMeshFace* f : static_cast<KOctTree::Leaf*>(n)->faces) ids.insert(f->id);
        return false;
    }
};

std::set<int> TreeFaces(KOctTree& tree)
{
    FaceCollector c;
    tree.Traverse(&c);
    return c.ids;
}

// The engine's trees sit at the sculpted positions and leave out masked faces.
TEST(KOctTreeOwner, BuildsOverTheSculptedUnmaskedFaces)
{
    EngineNode node;
    KOctTree none(&node, -1);  // nothing bound: an empty tree
    EXPECT_EQ(none.GetRoot(), nullptr);
    EXPECT_FALSE(none.Rebuild());

    node.SetMeshObject(GridObject(&node, 2, 1).release());
    ASSERT_TRUE(node.CreateMorphDelta());
    KMeshObject* object = node.GetMeshObject();
    object->GetFaceMask()[0] = 1;
    object->UpdateLevelMask();
    // The value is an offset: grid vertex 4 rests at (1, 1, 0), so it ends up at (1, 1, 3).
    node.GetDeltaMesh()->SetGlobalVert(4, KPoint3(0.0f, 0.0f, 3.0f));

    KOctTree base(&node, -1);
    ASSERT_TRUE(base.GetMesh());
    EXPECT_EQ(base.GetOwner(), &node);
    EXPECT_EQ(*base.GetMesh()->GetVert(4), KPoint3(1.0f, 1.0f, 3.0f));
    std::set<int> faces = TreeFaces(base);
    // Two by two squares give 8 triangles, less masked face 0.
    EXPECT_EQ(faces.size(), 7u);
    EXPECT_EQ(faces.count(0), 0u);
    EXPECT_NEAR(base.GetExtent().z, 3.0f, 0.2f);

    // A level past the finest is lowered to it.
    KOctTree finest(&node, 5);
    EXPECT_EQ(finest.GetMesh()->GetVertCount(), object->GetMesh()->GetLevelVertCount(1));

    // Moving the delta: the bounds follow; a topology change: Rebuild.
    node.GetDeltaMesh()->SetGlobalVert(4, KPoint3(0.0f, 0.0f, -6.0f));
    base.UpdateBounds();
    EXPECT_EQ(base.GetMesh()->GetVert(4)->z, -6.0f);
    // The extent is a size, so z from -6 to 0 gives 6.
    EXPECT_NEAR(base.GetExtent().z, 6.0f, 0.2f);
    object->ClearMask();
    ASSERT_TRUE(base.Rebuild());
    EXPECT_EQ(TreeFaces(base).size(), 8u);

    KOctTree current(&node);
    EXPECT_EQ(TreeFaces(current).size(), 8u);
}

}  // namespace
