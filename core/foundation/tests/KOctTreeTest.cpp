/*
 * Checks the octree that files a mesh's faces by position, from building through walking to
 * refitting. Small meshes, generated or laid out by hand, go into a tree, and the tests then
 * compare leaves, boxes and visiting order with values worked out independently. The tree keeps
 * its own copy of the mesh, so face pointers and positions are compared with tree.GetMesh() and
 * not with the source. Tests that need a deep tree from few faces create a LeafSizeScope before
 * building it. The node containers are tested on their own with made-up pointers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "core/foundation/BboxRecalcCallback3.h"
#include "core/foundation/KOctTree.h"
#include "core/foundation/tests/OctTreeTestMeshes.h"

using namespace DorvantaSDK;
using namespace octtest;

namespace {

// Compares ids, not addresses, because the leaf points at faces in the tree's own mesh while the
// test knows only the ids it handed out.
bool LeafHolds(const KOctTree::Leaf* leaf, int faceId)
{
    for (const KMeshFace* f : leaf->faces)
        if (f->id == faceId) return true;
    return false;
}

// Gives one corner of the box from lo to hi after each side has moved out by the fraction f of the
// size. With lo 0, hi 10 and f 0.01 the corners are -0.1 and 10.1. Results are compared exactly,
// so the order of the arithmetic matters here.
KPoint3 Expected(const KPoint3& lo, const KPoint3& hi, float f, bool upper)
{
    KPoint3 e = (hi - lo) * f;
    return upper ? hi + e : lo - e;
}

}  // namespace

TEST(OctTreeBuild, SmallMeshIsOneLeafWithTheMeshBounds)
{
    KMesh m;
    MakeGrid(m, 5);  // 50 faces, flat in z
    KOctTree tree(m);
    ASSERT_NE(tree.GetRoot(), nullptr);
    ASSERT_TRUE(tree.GetRoot()->IsLeaf());
    auto* leaf = static_cast<KOctTree::Leaf*>(tree.GetRoot());
    EXPECT_EQ(leaf->faces.size(), 50u);
    // The leaf lists the faces in mesh order and points into the tree's own face array.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(leaf->faces[size_t(i)], tree.GetMesh()->GetFaces() + i);
    // The flat axis is opened to 0.002; the box is not enlarged.
    EXPECT_EQ(leaf->min, KPoint3(0.0f, 0.0f, -0.001f));
    EXPECT_EQ(leaf->max, KPoint3(5.0f, 5.0f, 0.001f));
    EXPECT_EQ(tree.GetExtent(), KPoint3(5.0f, 5.0f, 0.002f));
}

TEST(OctTreeBuild, OneFaceMoreThanTheLeafSizeSplitsTheRoot)
{
    // The 71 faces are just enough to divide the root, where the 50 of the grid above stayed in
    // one leaf.
    KMesh m;
    MakeSoup(m, 71, 7);
    KPoint3 lo, hi;
    ASSERT_TRUE(m.GetBBox(lo, hi));
    KOctTree tree(m);
    ASSERT_NE(tree.GetRoot(), nullptr);
    EXPECT_FALSE(tree.GetRoot()->IsLeaf());
    KPoint3 bmin, bmax;
    ASSERT_TRUE(tree.GetBounds(bmin, bmax));
    // A root that splits is enlarged by 1 percent of its size on each side, unlike the single leaf
    // above, which keeps the mesh bounds.
    EXPECT_EQ(bmin, Expected(lo, hi, 0.01f, false));
    EXPECT_EQ(bmax, Expected(lo, hi, 0.01f, true));
}

TEST(OctTreeBuild, EmptyMeshGivesEmptyTree)
{
    KMesh m;
    KOctTree tree(m);
    EXPECT_EQ(tree.GetRoot(), nullptr);
    // The corners start with recognisable values, so the check on a shows that a failed GetBounds
    // leaves its argument alone.
    KPoint3 a(1, 2, 3), b(4, 5, 6);
    EXPECT_FALSE(tree.GetBounds(a, b));
    EXPECT_EQ(a, KPoint3(1, 2, 3));
    EXPECT_EQ(tree.GetExtent(), KPoint3());
    std::vector<int> verts;
    EXPECT_FALSE(tree.GatherVertsInSphere(KPoint3(), 10.0f, verts));
}

TEST(OctTreeBuild, EnlargeWidensFlatAndPointBoxes)
{
    // With no size on any axis there is no margin to scale or borrow, so each side moves out by
    // the fixed 0.001.
    KOctTree::Leaf point(KPoint3(1, 2, 3), KPoint3(1, 2, 3));
    point.Enlarge(0.1f);
    EXPECT_EQ(point.min, KPoint3(1 - 0.001f, 2 - 0.001f, 3 - 0.001f));
    EXPECT_EQ(point.max, KPoint3(1 + 0.001f, 2 + 0.001f, 3 + 0.001f));
    EXPECT_EQ(point.centre, KPoint3(1, 2, 3));  // the sphere keeps the old box
    EXPECT_EQ(point.radius, 0.0f);

    // A flat axis takes the larger margin of the other two.
    KOctTree::Leaf flat(KPoint3(0, 0, 5), KPoint3(2, 4, 5));
    // The sizes 2 and 4 give margins of 0.2 on x and 0.4 on y, so z, which has no size of its own,
    // grows by 0.4 each way.
    flat.Enlarge(0.1f);
    EXPECT_FLOAT_EQ(flat.min.z, 5.0f - 0.4f);
    EXPECT_FLOAT_EQ(flat.max.z, 5.0f + 0.4f);
    EXPECT_FLOAT_EQ(flat.min.x, -0.2f);

    // Only x has its ends swapped. Normalise puts them in order and also renews the sphere: the
    // half sizes are 1, 1, 1, so the squared radius is 3.
    KOctTree::Leaf reversed(KPoint3(2, 0, 0), KPoint3(0, 2, 2));
    reversed.Normalise();
    EXPECT_EQ(reversed.min, KPoint3(0, 0, 0));
    EXPECT_EQ(reversed.max, KPoint3(2, 2, 2));
    EXPECT_EQ(reversed.centre, KPoint3(1, 1, 1));
    EXPECT_FLOAT_EQ(reversed.radiusSq, 3.0f);
}

// Root box [0, 2]^3 (centre 1) from two unused corner vertices; leaf size 10
// and fillers make the root a split.
TEST(OctTreeBuild, FacesAreFiledByTheOctantsOfTheirCorners)
{
    LeafSizeScope scope(10);
    std::vector<KPoint3> v = {{0, 0, 0}, {2, 2, 2}};
    std::vector<KMeshFace> f;
    // Gives each triangle three vertices of its own and an id equal to its place in the list, so
    // the ids 0, 1 and 2 below name the first three triangles.
    auto tri = [&](KPoint3 a, KPoint3 b, KPoint3 c) {
        int base = int(v.size());
        v.push_back(a);
        v.push_back(b);
        v.push_back(c);
        f.push_back(KMeshFace(base, base + 1, base + 2, int(f.size())));
    };
    tri({0.2f, 0.2f, 0.2f}, {0.4f, 0.2f, 0.2f}, {1.8f, 1.8f, 1.8f});  // 0: two corners in octant 0, one in 7
    tri({0.2f, 0.2f, 0.2f}, {1.6f, 1.8f, 1.8f}, {1.8f, 1.8f, 1.6f});  // 1: one corner in 0, two in 7
    tri({1.0f, 0.2f, 0.2f}, {1.0f, 0.4f, 0.2f}, {1.0f, 0.2f, 0.4f});  // 2: on the x = 1 plane
    // Ten fillers bring the total to 13 faces, over the leaf size of 10, so the root must split.
    // Octant 2 is low in x and z and high in y, and with exactly 10 faces it stays a leaf.
    for (int i = 0; i < 10; ++i) {
        float y = 1.2f + 0.05f * i;
        tri({0.2f, y, 0.2f}, {0.3f, y, 0.2f}, {0.2f, y + 0.02f, 0.3f});  // fillers in octant 2
    }
    KMesh m(int(v.size()), int(f.size()));
    for (size_t i = 0; i < v.size(); ++i) m.SetVert(int(i), v[i]);
    for (size_t i = 0; i < f.size(); ++i) m.SetFace(int(i), f[i]);

    KOctTree tree(m);
    ASSERT_FALSE(tree.GetRoot()->IsLeaf());
    auto* root = static_cast<KOctTree::Split*>(tree.GetRoot());
    ASSERT_NE(root->child[0], nullptr);
    ASSERT_NE(root->child[7], nullptr);
    ASSERT_TRUE(root->child[0]->IsLeaf());
    ASSERT_TRUE(root->child[7]->IsLeaf());
    auto* oct0 = static_cast<KOctTree::Leaf*>(root->child[0]);
    auto* oct7 = static_cast<KOctTree::Leaf*>(root->child[7]);
    // Face 0 is filed under octant 0 alone although one corner lies in octant 7, while face 1 is
    // filed under both. A face can therefore appear in more than one leaf.
    EXPECT_TRUE(LeafHolds(oct0, 0));
    EXPECT_FALSE(LeafHolds(oct7, 0));
    EXPECT_TRUE(LeafHolds(oct0, 1));
    EXPECT_TRUE(LeafHolds(oct7, 1));
    // Corners exactly on the centre plane count as the low side: face 2 is in octant 0, and octant
    // 1, its neighbour across x = 1, is never created.
    EXPECT_TRUE(LeafHolds(oct0, 2));
    EXPECT_EQ(root->child[1], nullptr);
    ASSERT_NE(root->child[2], nullptr);
    EXPECT_EQ(static_cast<KOctTree::Leaf*>(root->child[2])->faces.size(), 10u);
}

TEST(OctTreeBuild, UndividableOctantBecomesALargeLeaf)
{
    KMesh grid;
    MakeGrid(grid, 10);  // 200 faces in [0, 10]^2
    KMesh m(grid.GetVertCount() + 1, grid.GetFaceCount());
    for (int i = 0; i < grid.GetVertCount(); ++i) m.SetVert(i, *grid.GetVert(i));
    for (int i = 0; i < grid.GetFaceCount(); ++i) m.SetFace(i, *grid.GetFace(i));
    // The extra vertex stretches the box to 100, which puts the centre near 50. All 200 faces then
    // fall into the same low octant, where dividing by octant separates nothing.
    m.SetVert(grid.GetVertCount(), KPoint3(100, 100, 100));  // unused: makes the faces one octant's
    KOctTree tree(m);
    auto leaves = Leaves(tree);
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves[0]->faces.size(), 200u);
}

TEST(OctTreeBuild, EveryFaceIsFiledAndEveryNodeEnclosesItsFaces)
{
    LeafSizeScope scope(10);
    KMesh meshes[2];
    MakeSoup(meshes[0], 3000, 11);
    MakeLumpySphere(meshes[1], 30, 40);
    for (KMesh& m : meshes) {
        KOctTree tree(m);
        const KPoint3* pos = tree.GetMesh()->GetVerts();
        // Holds a flag for each face and not a count, since a face that straddles octants may be
        // filed in several leaves.
        std::vector<int> seen(size_t(m.GetFaceCount()), 0);
        for (KOctTree::Leaf* leaf : Leaves(tree)) {
            for (const KMeshFace* f : leaf->faces) {
                // The pointer difference gives the face's index, which works because leaves point
                // into the tree's own face array.
                seen[size_t(f - tree.GetMesh()->GetFaces())] = 1;
                for (int k = 0; k < 3; ++k)
                    EXPECT_LE((pos[f->v[k]] - leaf->centre).Length(), leaf->radius * 1.0001f + 1e-6f);
            }
        }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 0), 0);
    }
}

TEST(OctTreeBuild, FacesWithCornersOutsideTheMeshAreLeftOut)
{
    KMesh m;
    MakeGrid(m, 2);
    // A 2 by 2 grid has 9 vertices and 8 faces. Index 99 lies past the end and -1 before the
    // start, so two faces drop out and 6 remain.
    m.GetFaces()[3].v[1] = 99;
    m.GetFaces()[5].v[0] = -1;
    KOctTree tree(m);
    auto leaves = Leaves(tree);
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves[0]->faces.size(), 6u);
    std::vector<int> verts;
    // The sphere query must still work on a mesh that contains such faces.
    EXPECT_TRUE(tree.GatherVertsInSphere(KPoint3(1, 1, 0), 10.0f, verts));
}

TEST(OctTreeContainers, StackAndQueueOverflowToTheHeapInOrder)
{
    // The containers never look into the nodes: tokens are enough.
    auto token = [](int i) { return reinterpret_cast<KOctTree::Node*>(uintptr_t(i + 1) * 16); };
    KOctTree::NodeStack stack;
    // The pushes and pops are counted so that the order is checked in full, down to the failing
    // pop on an empty stack.
    for (int i = 0; i < 250; ++i) stack.Push(token(i));
    KOctTree::Node* n = nullptr;
    for (int i = 249; i >= 0; --i) {
        ASSERT_TRUE(stack.Pop(n));
        ASSERT_EQ(n, token(i));
    }
    EXPECT_FALSE(stack.Pop(n));
    for (int i = 0; i < 150; ++i) stack.Push(token(i));
    stack.Clear();
    EXPECT_TRUE(stack.IsEmpty());

    // Interleaved use keeps first-in-first-out across the inline ring and
    // the heap overflow.
    KOctTree::NodeQueue queue;
    // These count the tokens put in and taken out. Each round adds 900 and removes 500, so the
    // backlog grows by 400 a round and 2000 are left for the final drain.
    int in = 0, out = 0;
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 900; ++i) queue.Enqueue(token(in++));
        for (int i = 0; i < 500; ++i) {
            ASSERT_TRUE(queue.Dequeue(n));
            ASSERT_EQ(n, token(out++));
        }
    }
    while (queue.Dequeue(n)) ASSERT_EQ(n, token(out++));
    EXPECT_EQ(out, in);
    for (int i = 0; i < 1500; ++i) queue.Enqueue(token(i));
    queue.Clear();
    EXPECT_FALSE(queue.Dequeue(n));

    // The pool pairs a node with a face list and gives the pairs back last in, first out. List i
    // holds i + 1 copies of i, so both its length and its content tell which one came back.
    KOctTree::PendingPool pool;
    std::vector<int> list;
    for (int i = 0; i < 130; ++i) {
        list.assign(size_t(i + 1), i);
        pool.Push(reinterpret_cast<KOctTree::Split*>(token(i)), list);
        // Push takes over the contents and leaves the caller's list empty for reuse.
        EXPECT_TRUE(list.empty());
    }
    KOctTree::Split* s = nullptr;
    for (int i = 129; i >= 0; --i) {
        // The same list receives every pop, so Pop must replace what it held: a list that was
        // appended to would fail the size check.
        ASSERT_TRUE(pool.Pop(s, list));
        ASSERT_EQ(s, reinterpret_cast<KOctTree::Split*>(token(i)));
        ASSERT_EQ(list.size(), size_t(i + 1));
        ASSERT_EQ(list[0], i);
    }
    EXPECT_FALSE(pool.Pop(s, list));
}

namespace {
// Notes each node in the order it is visited. The value handed in selects the kind of walk through
// GetTraversal, and the walk ends at stopAt; left null, it matches no node and the walk runs to
// its end.
struct Recorder : KOctTree::NodeCallback {
    int how;
    std::vector<KOctTree::Node*> order;
    KOctTree::Node* stopAt = nullptr;
    explicit Recorder(int h) : how(h) {}
    int GetTraversal() override { return how; }
    bool Visit(KOctTree::Node* n) override
    {
        order.push_back(n);
        return n == stopAt;
    }
};

// Reference orders: depth first takes the first child next and the others in
// reverse octant order afterwards, as a stack gives them.
void DepthFirstReference(KOctTree::Node* root, std::vector<KOctTree::Node*>& out)
{
    std::vector<KOctTree::Node*> stack{root};
    while (!stack.empty()) {
        KOctTree::Node* n = stack.back();
        stack.pop_back();
        out.push_back(n);
        if (n->IsLeaf()) continue;
        auto* s = static_cast<KOctTree::Split*>(n);
        std::vector<KOctTree::Node*> kids;
        for (auto* c : s->child)
            if (c) kids.push_back(c);
        if (kids.empty()) continue;
        // The first child is pushed last so that it is popped next. For children a, b, c the stack
        // receives b, c, a, and the subtrees come out as a, c, b.
        for (size_t i = 1; i < kids.size(); ++i) stack.push_back(kids[i]);
        stack.push_back(kids[0]);
    }
}
}  // namespace

TEST(OctTreeTraversal, DepthAndBreadthFirstVisitEveryNodeInOrder)
{
    LeafSizeScope scope(10);
    KMesh m;
    MakeSoup(m, 20000, 3);
    KOctTree tree(m);

    Recorder depth(KOctTree::NodeCallback::kDepthFirst);
    tree.Traverse(&depth);
    std::vector<KOctTree::Node*> expect;
    DepthFirstReference(tree.GetRoot(), expect);
    EXPECT_EQ(depth.order, expect);
    // Guards the test itself: a small tree would agree in order without putting any load on the
    // walk's containers.
    EXPECT_GT(expect.size(), 1000u);

    Recorder breadth(KOctTree::NodeCallback::kBreadthFirst);
    tree.Traverse(&breadth);
    ASSERT_EQ(breadth.order.size(), expect.size());
    EXPECT_EQ(breadth.order[0], tree.GetRoot());
    // Every node comes after its parent, children in octant order.
    size_t next = 1;
    // The recorded order is replayed as its own queue. Entry 0 is the root, and each split's
    // children must be the next entries not yet claimed, which next keeps track of.
    for (size_t i = 0; i < breadth.order.size(); ++i) {
        if (breadth.order[i]->IsLeaf()) continue;
        for (auto* c : static_cast<KOctTree::Split*>(breadth.order[i])->child)
            if (c) {
                ASSERT_EQ(breadth.order[next++], c);
            }
    }

    // A visit answering true stops the walk there.
    Recorder stop(KOctTree::NodeCallback::kDepthFirst);
    stop.stopAt = expect[expect.size() / 2];
    tree.Traverse(&stop);
    // The node at index size / 2 is recorded before the walk stops, hence the one extra.
    EXPECT_EQ(stop.order.size(), expect.size() / 2 + 1);

    // The value 7 selects neither walk, so nothing is visited. A null callback must be accepted as
    // well.
    Recorder none(7);
    tree.Traverse(&none);
    EXPECT_TRUE(none.order.empty());
    tree.Traverse(nullptr);
}

TEST(OctTreeRefit, BoundsFollowMovedVertices)
{
    LeafSizeScope scope(10);
    KMesh m;
    MakeLumpySphere(m, 24, 32);
    KOctTree tree(m);
    std::vector<KPoint3> moved(size_t(m.GetVertCount()));
    for (int i = 0; i < m.GetVertCount(); ++i) {
        KPoint3 p = *m.GetVert(i);
        // Stretches x, squashes y and staggers z by vertex number, so that boxes grow, shrink and
        // shift and a box left over from the build would be noticed.
        moved[size_t(i)] = KPoint3(p.x * 2.0f + 1.0f, p.y * 0.5f, p.z + (i % 7) * 0.01f);
    }
    tree.UpdateBoundsFrom(moved.data());
    // The update also copies the new positions into the tree's own mesh.
    EXPECT_EQ(*tree.GetMesh()->GetVert(5), moved[5]);

    Recorder all(KOctTree::NodeCallback::kBreadthFirst);
    tree.Traverse(&all);
    for (KOctTree::Node* n : all.order) {
        if (n->IsLeaf()) {
            // Works out the leaf's box afresh from the same faces and the moved positions. The
            // centre is compared before Enlarge and the corners after it, because the tree widens
            // the box by 1 percent.
            KOctTree::Leaf exact(n->min, n->max);
            exact.faces = static_cast<KOctTree::Leaf*>(n)->faces;
            exact.Refit(moved.data());
            EXPECT_EQ(n->centre, exact.centre);
            exact.Enlarge(0.01f);
            EXPECT_EQ(n->min, exact.min);
            EXPECT_EQ(n->max, exact.max);
        } else {
            for (auto* c : static_cast<KOctTree::Split*>(n)->child) {
                if (!c) continue;
                for (int a = 0; a < 3; ++a) {
                    EXPECT_LE(n->min[a], c->min[a]);
                    EXPECT_GE(n->max[a], c->max[a]);
                }
            }
        }
    }
    // The extent now covers the moved shape.
    KPoint3 lo, hi;
    KMesh movedMesh(*tree.GetMesh());
    movedMesh.GetBBox(lo, hi);
    KPoint3 e = tree.GetExtent();
    // The extent may exceed the mesh's size because the node boxes carry a margin, so this is a
    // lower bound only.
    for (int a = 0; a < 3; ++a) EXPECT_GE(e[a], hi[a] - lo[a]);

    tree.UpdateBoundsFrom(nullptr);  // nothing happens
    tree.Clear();
    EXPECT_EQ(tree.GetRoot(), nullptr);
    tree.UpdateBoundsFrom(moved.data());
    EXPECT_EQ(tree.GetRoot(), nullptr);
}
