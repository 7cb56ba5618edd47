// The octree built on the worker pool against the build on one thread, and
// the refit of a stroke's faces against a whole refit.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/KCoreSettings.h"
#include "core/foundation/KOctTree.h"
#include "core/foundation/tests/OctTreeTestMeshes.h"

using namespace DorvantaSDK;
using namespace octtest;

namespace {

// Sets the face count above which a build divides nodes on every worker for one scope.
struct ParallelFacesScope {
    int old;
    explicit ParallelFacesScope(int faces) : old(GetOctTreeParallelFaces()) { SetOctTreeParallelFaces(faces); }
    ~ParallelFacesScope() { SetOctTreeParallelFaces(old); }
};

bool SameBits(const KPoint3& a, const KPoint3& b) { return std::memcmp(&a, &b, sizeof(KPoint3)) == 0; }

// Both trees node by node, children in octant order: the same kinds in the same slots, the same
// boxes and spheres to the bit, and each leaf listing the same faces of its own mesh in the same
// order. An empty string when they match, else where they first differ.
std::string Difference(const KOctTree& a, const KOctTree& b)
{
    std::vector<const KOctTree::Node*> x{a.GetRoot()}, y{b.GetRoot()};
    const KMeshFace* fa = a.GetMesh()->GetFaces();
    const KMeshFace* fb = b.GetMesh()->GetFaces();
    for (size_t i = 0; i < x.size(); ++i) {
        const std::string at = "node " + std::to_string(i);
        const KOctTree::Node* n = x[i];
        const KOctTree::Node* m = y[i];
        if (!n || !m) return n == m ? "" : at + ": one tree is empty";
        if (n->kind != m->kind) return at + ": kind";
        if (!SameBits(n->min, m->min) || !SameBits(n->max, m->max) || !SameBits(n->centre, m->centre) ||
            std::memcmp(&n->radius, &m->radius, sizeof(float)) != 0 ||
            std::memcmp(&n->radiusSq, &m->radiusSq, sizeof(float)) != 0)
            return at + ": box or sphere";
        if (n->IsLeaf()) {
            const auto& p = static_cast<const KOctTree::Leaf*>(n)->faces;
            const auto& q = static_cast<const KOctTree::Leaf*>(m)->faces;
            if (p.size() != q.size()) return at + ": face count";
            for (size_t k = 0; k < p.size(); ++k)
                if (p[k] - fa != q[k] - fb) return at + ": face " + std::to_string(k);
            continue;
        }
        for (int k = 0; k < 8; ++k) {
            const KOctTree::Node* c = static_cast<const KOctTree::Split*>(n)->child[k];
            const KOctTree::Node* d = static_cast<const KOctTree::Split*>(m)->child[k];
            if (!c != !d) return at + ": octant " + std::to_string(k);
            if (!c) continue;
            x.push_back(c);
            y.push_back(d);
        }
    }
    return x.size() == y.size() ? "" : "node count";
}

}  // namespace

// A build that divides its nodes on every worker makes the tree that the build on one thread
// makes, however small the nodes it divides that way: the sphere, a flat grid whose vertices lie
// on the dividing planes, and faces of every size and place.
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
        for (int faces : {40, 700, 4000}) {
            ParallelFacesScope split(faces);
            KOctTree workers(mesh);
            EXPECT_EQ(Difference(*one, workers), "") << "divided above " << faces << " faces";
        }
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
        EXPECT_EQ(Difference(strokes, whole), "");
        EXPECT_EQ(std::memcmp(strokes.GetMesh()->GetVerts(), pos.data(), pos.size() * sizeof(KPoint3)), 0);
        ++step;
    }
    // An empty stroke changes nothing; a null array is ignored.
    strokes.UpdateBoundsOfFaces({}, pos.data());
    strokes.UpdateBoundsOfFaces({}, nullptr);
    KOctTree whole(mesh);
    whole.UpdateBoundsFrom(pos.data());
    EXPECT_EQ(Difference(strokes, whole), "");
}
