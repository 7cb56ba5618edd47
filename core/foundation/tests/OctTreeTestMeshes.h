#pragma once

// Meshes shared by the octree tests.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/foundation/KCoreSettings.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KOctTree.h"

namespace octtest {

using namespace DorvantaSDK;

// A closed, lumpy sphere with outward-facing triangles; face ids are the
// face indices.
inline void MakeLumpySphere(KMesh& m, int rings, int segs, float radius = 1.0f)
{
    int nv = 2 + (rings - 1) * segs;
    int nf = 2 * segs * (rings - 1);
    m.Allocate(nv, nf);
    m.SetVert(0, KPoint3(0.0f, 0.0f, radius));
    m.SetVert(nv - 1, KPoint3(0.0f, 0.0f, -radius));
    for (int r = 1; r < rings; ++r) {
        double th = M_PI * r / rings;
        for (int s = 0; s < segs; ++s) {
            double ph = 2 * M_PI * s / segs;
            double rr = radius * (1.0 + 0.15 * std::sin(3 * ph) * std::sin(2 * th));
            m.SetVert(1 + (r - 1) * segs + s,
                      KPoint3(rr * std::sin(th) * std::cos(ph), rr * std::sin(th) * std::sin(ph), rr * std::cos(th)));
        }
    }
    int f = 0;
    auto ring = [&](int r, int s) { return 1 + (r - 1) * segs + (s % segs); };
    for (int s = 0; s < segs; ++s) {
        m.SetFace(f, KMeshFace(0, ring(1, s), ring(1, s + 1), f));
        ++f;
    }
    for (int r = 1; r < rings - 1; ++r) {
        for (int s = 0; s < segs; ++s) {
            int a = ring(r, s), b = ring(r, s + 1), c = ring(r + 1, s), d = ring(r + 1, s + 1);
            m.SetFace(f, KMeshFace(a, c, b, f));
            ++f;
            m.SetFace(f, KMeshFace(b, c, d, f));
            ++f;
        }
    }
    for (int s = 0; s < segs; ++s) {
        m.SetFace(f, KMeshFace(nv - 1, ring(rings - 1, s + 1), ring(rings - 1, s), f));
        ++f;
    }
}

// A flat grid of n x n quads, two triangles each, in z = 0 over [0, n]^2,
// normals +z.
inline void MakeGrid(KMesh& m, int n)
{
    m.Allocate((n + 1) * (n + 1), 2 * n * n);
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) m.SetVert(y * (n + 1) + x, KPoint3(float(x), float(y), 0.0f));
    int f = 0;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            int a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            m.SetFace(f, KMeshFace(a, b, d, f));
            ++f;
            m.SetFace(f, KMeshFace(a, d, c, f));
            ++f;
        }
    }
}

// Small deterministic generator for test data.
struct Rng {
    uint32_t s;
    explicit Rng(uint32_t seed) : s(seed) {}
    float Next()  // [0, 1)
    {
        s = s * 1664525u + 1013904223u;
        return float(s >> 8) / float(1u << 24);
    }
    float Range(float a, float b) { return a + (b - a) * Next(); }
    KPoint3 Point(float a, float b) { return KPoint3(Range(a, b), Range(a, b), Range(a, b)); }
};

// Triangles of random size and place inside [-1, 1]^3.
inline void MakeSoup(KMesh& m, int faces, uint32_t seed)
{
    Rng rng(seed);
    m.Allocate(faces * 3, faces);
    for (int f = 0; f < faces; ++f) {
        KPoint3 c = rng.Point(-1.0f, 1.0f);
        float size = rng.Range(0.01f, 0.3f);
        for (int k = 0; k < 3; ++k) m.SetVert(f * 3 + k, c + rng.Point(-size, size));
        m.SetFace(f, KMeshFace(f * 3, f * 3 + 1, f * 3 + 2, f));
    }
}

// Every leaf of a tree, in depth-first order.
inline std::vector<KOctTree::Leaf*> Leaves(KOctTree& tree)
{
    struct Collect : KOctTree::NodeCallback {
        std::vector<KOctTree::Leaf*> leaves;
        int GetTraversal() override { return kDepthFirst; }
        bool Visit(KOctTree::Node* n) override
        {
            if (n->IsLeaf()) leaves.push_back(static_cast<KOctTree::Leaf*>(n));
            return false;
        }
    } c;
    tree.Traverse(&c);
    return c.leaves;
}

inline bool SameBits(const KPoint3& a, const KPoint3& b) { return std::memcmp(&a, &b, sizeof(KPoint3)) == 0; }

// Both trees node by node, children in octant order: the same kinds in the same slots, the same
// boxes and spheres to the bit, and each leaf listing the same faces of its own mesh in the same
// order. An empty string when they match, else where they first differ.
inline std::string TreeDifference(const KOctTree& a, const KOctTree& b)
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

// Sets the process-wide leaf size for one scope.
struct LeafSizeScope {
    int old;
    explicit LeafSizeScope(int size) : old(GetOctTreeLeafSize()) { SetOctTreeLeafSize(size); }
    ~LeafSizeScope() { SetOctTreeLeafSize(old); }
};

}  // namespace octtest
