// The octree built on the worker pool against the build on one thread, and
// the refit of a stroke's faces against a whole refit.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/BboxRecalcCallback3.h"
#include "core/foundation/KCoreSettings.h"
#include "core/foundation/KOctTree.h"
#include "core/foundation/tests/OctTreeTestMeshes.h"
#include "core/subdiv/KSubdivMesh.h"

using namespace DorvantaSDK;
using namespace octtest;

namespace {

// Sets the face count above which a build divides nodes on every worker for one scope.
using ParallelFacesScope = KSettingScope<GetOctTreeParallelFaces, SetOctTreeParallelFaces>;

}  // namespace

namespace {

// The tree the division rule makes, worked out the plain way: the octants of a node take the
// faces still offered one octant after another, each taking those with a corner in its box (a
// corner on a dividing plane lies below it), and a face with exactly two corners in an octant is
// offered to no later one. An octant's node splits further while it holds more faces than a leaf
// and fewer than were offered after it.
struct RuleNode {
    bool leaf = false;
    std::vector<int> faces;
    std::unique_ptr<RuleNode> child[8];
};

bool Inside(const KPoint3& p, const KPoint3& lo, const KPoint3& hi)
{
    return lo.x < p.x && p.x <= hi.x && lo.y < p.y && p.y <= hi.y && lo.z < p.z && p.z <= hi.z;
}

void Divide(const KMesh& mesh, const KOctTree::Node& box, std::vector<int> offered, RuleNode& out)
{
    for (int k = 0; k < 8; ++k) {
        // The corner octants are cut at the sphere's centre, the others halfway to the box's corner.
        KPoint3 lo = box.min, hi = box.centre;
        if (k == 7) {
            lo = box.centre;
            hi = box.max;
        } else if (k != 0) {
            const KPoint3 corner((k & 1) ? box.max.x : box.min.x, (k & 2) ? box.max.y : box.min.y,
                                 (k & 4) ? box.max.z : box.min.z);
            lo = (box.min + corner) * 0.5f;
            hi = (corner + box.max) * 0.5f;
        }
        std::vector<int> here, still;
        for (int f : offered) {
            int corners = 0;
            for (int c = 0; c < 3; ++c) corners += Inside(mesh.GetVerts()[mesh.GetFaces()[f].v[c]], lo, hi) ? 1 : 0;
            if (corners > 0) here.push_back(f);
            if (corners != 2) still.push_back(f);
        }
        offered.swap(still);
        if (here.empty()) continue;
        out.child[k].reset(new RuleNode);
        KOctTree::Split next(lo, hi);
        next.Normalise();
        next.Enlarge(0.1f);
        if (here.size() > size_t(GetOctTreeLeafSize()) && here.size() < offered.size()) {
            Divide(mesh, next, here, *out.child[k]);
        } else {
            out.child[k]->leaf = true;
            out.child[k]->faces = here;
        }
    }
}

// Where a built tree first departs from the rule's tree ("" when nowhere).
std::string DepartureFromRule(const KOctTree& tree, const KMesh& mesh)
{
    KPoint3 lo, hi;
    mesh.GetBBox(lo, hi, nullptr);
    for (int a = 0; a < 3; ++a)
        if (std::fabs(lo[a] - hi[a]) < 0.0001f) {
            lo[a] -= 0.001f;
            hi[a] += 0.001f;
        }
    KOctTree::Split root(lo, hi);
    root.Enlarge(0.01f);
    std::vector<int> all(size_t(mesh.GetFaceCount()));
    for (size_t i = 0; i < all.size(); ++i) all[i] = int(i);
    RuleNode rule;
    Divide(mesh, root, all, rule);
    std::vector<const RuleNode*> want{&rule};
    std::vector<const KOctTree::Node*> got{tree.GetRoot()};
    const KMeshFace* first = tree.GetMesh()->GetFaces();
    for (size_t i = 0; i < want.size(); ++i) {
        const std::string at = "node " + std::to_string(i);
        if (want[i]->leaf != got[i]->IsLeaf()) return at + ": kind";
        if (got[i]->IsLeaf()) {
            std::vector<int> faces;
            for (const KMeshFace* f : static_cast<const KOctTree::Leaf*>(got[i])->faces) faces.push_back(int(f - first));
            if (faces != want[i]->faces) return at + ": faces";
            continue;
        }
        for (int k = 0; k < 8; ++k) {
            const KOctTree::Node* c = static_cast<const KOctTree::Split*>(got[i])->child[k];
            if (!c != !want[i]->child[k]) return at + ": octant " + std::to_string(k);
            if (!c) continue;
            want.push_back(want[i]->child[k].get());
            got.push_back(c);
        }
    }
    return "";
}

}  // namespace

// The build on one thread divides the faces as the rule says, corners on the dividing planes
// included (the grid's vertices lie on them at every level), and a build that divides its nodes
// on every worker makes the same tree, however small the nodes it divides that way, also when it
// builds again into a tree it made: the sphere, the flat grid, and faces of every size and place.
TEST(KOctTreeParallel, BuildOnWorkersMakesTheTreeOfOneThread)
{
    LeafSizeScope leaves(12);
    struct Case {
        const char* name;
        std::function<void(KMesh&)> make;
    };
    const Case cases[] = {
        {"lumpy sphere", [](KMesh& m) { MakeLumpySphere(m, 60, 80); }},
        {"flat grid on the planes", [](KMesh& m) { MakeGrid(m, 64); }},
        {"soup", [](KMesh& m) { MakeSoup(m, 6000, 7); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KMesh mesh;
        c.make(mesh);
        ASSERT_GT(mesh.GetFaceCount(), 5000);
        std::unique_ptr<KOctTree> one;
        {
            ParallelFacesScope serial(INT_MAX);
            one.reset(new KOctTree(mesh));
        }
        ASSERT_TRUE(one->GetRoot() && !one->GetRoot()->IsLeaf());
        EXPECT_EQ(DepartureFromRule(*one, mesh), "");
        for (int faces : {40, 700, 4000}) {
            ParallelFacesScope split(faces);
            KOctTree workers(mesh);
            EXPECT_EQ(TreeDifference(*one, workers), "") << "divided above " << faces << " faces";
            // Built again over the nodes the workers made, which the workers free.
            workers.buildTree();
            EXPECT_EQ(TreeDifference(*one, workers), "") << "built again above " << faces << " faces";
        }
    }
}

// A build on the workers finds the mesh's box in ranges; the box, and so every node below it, is
// the one-thread build's to the bit also where corners compare with nothing: every 64th corner
// at NaN, so that ranges begin with one, each followed by a new lowest and highest point; and a
// first vertex at NaN, which the one-thread box never moves from.
TEST(KOctTreeParallel, WorkersBoxTheMeshAsOneThreadDoes)
{
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        std::function<void(KMesh&)> plant;
    };
    const Case cases[] = {
        {"NaN corners before the extremes",
         [nan](KMesh& m) {
             for (int v = 64; v + 1 < m.GetVertCount(); v += 64) {
                 m.SetVert(v, KPoint3(nan, nan, nan));
                 m.SetVert(v + 1, KPoint3(-1.5f - v * 1e-5f, 1.5f + v * 1e-5f, -1.5f));
             }
         }},
        {"first vertex at NaN", [nan](KMesh& m) { m.SetVert(0, KPoint3(nan, 0.0f, nan)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KMesh mesh;
        MakeSoup(mesh, 20000, 3);
        c.plant(mesh);
        std::unique_ptr<KOctTree> one;
        {
            ParallelFacesScope serial(INT_MAX);
            one.reset(new KOctTree(mesh));
        }
        ParallelFacesScope split(1000);
        KOctTree workers(mesh);
        EXPECT_EQ(TreeDifference(*one, workers), "");
    }
}

// A whole refit of a large tree copies the positions and refits the leaves on the workers: the
// positions (the level plus the delta) and every box and sphere come out as a refit on one
// thread, the breadth-first walk that refits the last node first, makes them, to the bit. The
// moves cover whole leaves pushed out, a flat stretch (zero extents), and corners at NaN and at
// both signed zeros, which the leaves' strict tests keep in the order they were met.
TEST(KOctTreeParallel, WholeRefitOnWorkersBoxesAsOneThread)
{
    LeafSizeScope leaves(12);
    KMesh base;
    MakeLumpySphere(base, 60, 80);
    const int nv = base.GetVertCount();
    KSubdivMesh mesh(base), delta(base);
    delta.ZeroAllLevels();
    const float nan = std::nanf("");
    for (int v = 0; v < nv; ++v) {
        const KPoint3 p = *base.GetVert(v);
        if (v % 97 == 0)
            delta.SetGlobalVert(v, KPoint3(nan, 0.0f, 0.0f));
        else if (v % 89 == 0)
            delta.SetGlobalVert(v, KPoint3(-p.x, -0.0f - p.y, 0.0f - p.z));
        else if (p.z > 0.5f)
            delta.SetGlobalVert(v, KPoint3(0.0f, 0.0f, 0.5f - p.z));
        else
            delta.SetGlobalVert(v, p * (0.05f * float(v % 7)));
    }
    std::vector<KPoint3> moved(static_cast<size_t>(nv));
    for (int v = 0; v < nv; ++v) moved[size_t(v)] = *base.GetVert(v) + delta.GetGlobalVert(v);

    std::unique_ptr<KOctTree> one;
    {
        ParallelFacesScope serial(INT_MAX);
        one.reset(new KOctTree(base));
        std::memcpy(one->GetMesh()->GetVerts(), moved.data(), moved.size() * sizeof(KPoint3));
        BboxRecalcCallback3 refit(one->GetMesh()->GetVerts());
        one->Traverse(&refit);
    }
    ASSERT_GT(Leaves(*one).size(), size_t(1000));
    for (int faces : {1000, INT_MAX}) {
        SCOPED_TRACE(faces);
        ParallelFacesScope split(faces);
        KOctTree tree(mesh, 0, nullptr);
        tree.UpdateBoundsFrom(mesh, &delta);
        EXPECT_EQ(std::memcmp(tree.GetMesh()->GetVerts(), moved.data(), moved.size() * sizeof(KPoint3)), 0);
        EXPECT_EQ(TreeDifference(*one, tree), "");
        // From an array, as a stroke's end refits.
        KOctTree fromArray(base);
        fromArray.UpdateBoundsFrom(moved.data());
        EXPECT_EQ(TreeDifference(*one, fromArray), "");
    }
}

namespace {

// A sphere tree and the faces a stroke step gathers around a surface point with the vertices
// inside its sphere, which the step moves.
struct Stroke {
    std::vector<KMeshFace*> faces;
    std::vector<int> moved;
};

Stroke Gather(KOctTree& tree, const KPoint3& centre, float radius)
{
    Stroke s;
    std::vector<int> verts;
    tree.GatherSphere(centre, radius, s.faces, verts);
    const KPoint3* pos = tree.GetMesh()->GetVerts();
    for (int v : verts)
        if ((pos[v] - centre).Length() < radius) s.moved.push_back(v);
    return s;
}

}  // namespace

// Strokes refitted by their faces leave every box as a whole refit at the same positions does,
// including the first refit after the build (which is whole) and strokes that overlap.
TEST(KOctTreeRefit, AStrokesFacesRefitAsTheWholeTree)
{
    LeafSizeScope leaves(10);
    KMesh mesh;
    MakeLumpySphere(mesh, 40, 48);
    KOctTree strokes(mesh);
    std::vector<KPoint3> pos(mesh.GetVerts(), mesh.GetVerts() + mesh.GetVertCount());
    const KPoint3 centres[] = {KPoint3(0, 0, 1), KPoint3(1, 0, 0), KPoint3(0.9f, 0.1f, 0.1f), KPoint3(0, -1, 0)};
    int step = 0;
    for (const KPoint3& c : centres) {
        SCOPED_TRACE(step);
        const Stroke s = Gather(strokes, c, 0.3f);
        ASSERT_FALSE(s.moved.empty());
        // Pushed out along the stroke's centre, far enough to leave the leaves' margins.
        for (int v : s.moved) pos[size_t(v)] += c * (0.2f + 0.05f * float(step));
        strokes.UpdateBoundsOfFaces(s.faces, pos.data());
        KOctTree whole(mesh);
        whole.UpdateBoundsFrom(pos.data());
        EXPECT_EQ(TreeDifference(strokes, whole), "");
        EXPECT_EQ(std::memcmp(strokes.GetMesh()->GetVerts(), pos.data(), pos.size() * sizeof(KPoint3)), 0);
        ++step;
    }
    // An empty stroke changes nothing; a null array is ignored.
    strokes.UpdateBoundsOfFaces({}, pos.data());
    strokes.UpdateBoundsOfFaces({}, nullptr);
    KOctTree whole(mesh);
    whole.UpdateBoundsFrom(pos.data());
    EXPECT_EQ(TreeDifference(strokes, whole), "");
}

// Long lists of moved vertices are looked through on the workers: each
// vertex in range is noted once over a stroke, whatever repeats, indices
// out of range or vertices noted at an earlier step the lists hold.
TEST(KOctTreeParallel, MovedVerticesAreNotedOnceFromLongLists)
{
    const KSettingScope<GetStepSharingProcessors, SetStepSharingProcessors> sharing(1);
    KMesh mesh;
    MakeLumpySphere(mesh, 40, 48);
    const int nv = mesh.GetVertCount();
    std::vector<int> first, second;
    for (int v = 0; v < nv; v += 3) first.push_back(v);
    for (int k = 0; k < 3 * nv; ++k) second.push_back((k * 7919) % (nv + 50) - 25);
    std::vector<bool> in(size_t(nv), false);
    int distinct = 0;
    for (const std::vector<int>* list : {&first, &second})
        for (int v : *list)
            if (v >= 0 && v < nv && !in[size_t(v)]) in[size_t(v)] = true, ++distinct;
    const int old = GetStepBookkeepingRange();
    for (int range : {1 << 30, 16}) {
        SCOPED_TRACE(range);
        SetStepBookkeepingRange(range);
        KOctTree tree(mesh);
        tree.NoteMovedVerts(first);
        EXPECT_EQ(tree.GetMovedVertCount(), int(first.size()));
        tree.NoteMovedVerts(second);
        EXPECT_EQ(tree.GetMovedVertCount(), distinct);
    }
    SetStepBookkeepingRange(old);
}
