// Nearest-hit ray casts over the flattened boxes of an octree.
#include "core/foundation/KOctTreeRayCaster.h"

#include <algorithm>
#include <cmath>

#include "core/foundation/KGeometry.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KOctTree.h"
#include "core/foundation/KParallelFor.h"

namespace DorvantaSDK {

namespace {

// Where the tree's own casts start to count hits.
const float kStartDistance = 1000000.0f;

}  // namespace

KOctTreeRayCaster::KOctTreeRayCaster(const KOctTree& tree)
{
    const KOctTree::Node* root = tree.GetRoot();
    m_mesh = tree.GetMesh();
    if (!root || !m_mesh || !m_mesh->GetVerts() || !m_mesh->GetFaces()) return;
    m_rootMin = root->min;
    m_rootMax = root->max;
    // A face's computed hit may lie a rounding error outside the box of its
    // corners: every box is widened by a small share of the mesh's size and
    // distance from the origin, so that culling never drops a face that the
    // ray-triangle test would hit.
    float reach = (root->max - root->min).Length();
    for (int a = 0; a < 3; ++a) reach = std::max(reach, std::max(std::fabs(root->min[a]), std::fabs(root->max[a])));
    m_pad = reach * 1e-4f;
    const KPoint3 pad(m_pad, m_pad, m_pad);
    const KMeshFace* faces = m_mesh->GetFaces();

    // Breadth first, so that each split's children get consecutive places.
    // The arrays are sized first: they are large, and growing them would
    // copy them several times.
    std::vector<const KOctTree::Node*> order(1, root);
    size_t entries = 0, groups = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i]->IsLeaf()) {
            const size_t n = static_cast<const KOctTree::Leaf*>(order[i])->faces.size();
            entries += n;
            groups += (n + kGroupSize - 1) / kGroupSize;
            continue;
        }
        for (const KOctTree::Node* c : static_cast<const KOctTree::Split*>(order[i])->child)
            if (c) order.push_back(c);
    }
    m_nodes.reserve(order.size());
    m_groups.reserve(groups);
    m_faces.reserve(entries);
    order.resize(1);
    m_nodes.push_back(Node{root->min - pad, root->max + pad, 0, 0, root->IsLeaf()});
    for (size_t i = 0; i < order.size(); ++i) {
        const KOctTree::Node* n = order[i];
        if (n->IsLeaf()) {
            const auto& list = static_cast<const KOctTree::Leaf*>(n)->faces;
            m_nodes[i].first = (int32_t)m_groups.size();
            for (size_t k = 0; k < list.size(); k += kGroupSize)
                m_groups.push_back(Group{KPoint3(), KPoint3(), (int32_t)(m_faces.size() + k),
                                         (int32_t)std::min<size_t>(kGroupSize, list.size() - k)});
            m_nodes[i].count = (int32_t)m_groups.size() - m_nodes[i].first;
            for (const KMeshFace* f : list) m_faces.push_back((int32_t)(f - faces));
            continue;
        }
        m_nodes[i].first = (int32_t)m_nodes.size();
        for (const KOctTree::Node* c : static_cast<const KOctTree::Split*>(n)->child) {
            if (!c) continue;
            order.push_back(c);
            m_nodes.push_back(Node{c->min - pad, c->max + pad, 0, 0, c->IsLeaf()});
        }
        m_nodes[i].count = (int32_t)(m_nodes.size() - m_nodes[i].first);
    }
    const KPoint3* pos = m_mesh->GetVerts();
    const int32_t* items = m_faces.data();
    Group* runs = m_groups.data();
    KParallelFor((int)m_groups.size(), 8192, [=](int begin, int end) {
        for (int g = begin; g < end; ++g) {
            const KMeshFace& first = faces[items[runs[g].first]];
            KPoint3 lo = pos[first.v[0]], hi = lo;
            for (int k = runs[g].first; k < runs[g].first + runs[g].count; ++k)
                for (int c = 0; c < 3; ++c)
                    for (int a = 0; a < 3; ++a) {
                        const float x = pos[faces[items[k]].v[c]][a];
                        lo[a] = std::min(lo[a], x);
                        hi[a] = std::max(hi[a], x);
                    }
            runs[g].min = lo - pad;
            runs[g].max = hi + pad;
        }
    });
}

namespace {

// Whether the ray from s with inverse direction inv crosses the box before
// limit: the slab test of KOctTree::RayBoxEntry with the divisions made
// once per ray.
inline bool Crosses(const KPoint3& s, const KPoint3& inv, const KPoint3& min, const KPoint3& max, float limit,
                    float& entry)
{
    float tin = 0.0f, tout = limit;
    for (int a = 0; a < 3; ++a) {
        float t1 = (min[a] - s[a]) * inv[a];
        float t2 = (max[a] - s[a]) * inv[a];
        if (t1 > t2) std::swap(t1, t2);
        if (t1 > tin) tin = t1;
        if (t2 < tout) tout = t2;
    }
    entry = tin;
    return !(tin > tout);
}

}  // namespace

bool KOctTreeRayCaster::Nearest(const KPoint3& origin, const KPoint3& dir, bool cull, float maxDistance, Stack& stack,
                                Hit& out) const
{
    if (m_nodes.empty()) return false;
    float entry;
    if (!KOctTree::RayBoxEntry(origin, dir, m_rootMin, m_rootMax, entry)) return false;
    const KPoint3 s = origin + dir * entry;
    const KPoint3* pos = m_mesh->GetVerts();
    const KMeshFace* faces = m_mesh->GetFaces();
    float best = kStartDistance;
    int bestFace = -1;
    KPoint3 bestPoint, bestBary;
    // Boxes entered beyond this hold no hit that could be answered.
    const float limit = maxDistance - entry;
    auto bound = [&] { return std::min(best, limit); };
    const KPoint3 inv(1.0f / dir.x, 1.0f / dir.y, 1.0f / dir.z);

    std::vector<Stack::Entry>& pending = stack.entries;
    pending.clear();
    pending.push_back({0, 0.0f});
    while (!pending.empty()) {
        const Stack::Entry e = pending.back();
        pending.pop_back();
        if (e.entry > bound()) continue;
        const Node& n = m_nodes[e.node];
        if (n.leaf) {
            for (int gi = n.first; gi < n.first + n.count; ++gi) {
                const Group& g = m_groups[gi];
                float tBox;
                if (!Crosses(s, inv, g.min, g.max, bound(), tBox)) continue;
                for (int k = g.first; k < g.first + g.count; ++k) {
                    const int fi = m_faces[k];
                    const KMeshFace& f = faces[fi];
                    const KPoint3 &p0 = pos[f.v[0]], &p1 = pos[f.v[1]], &p2 = pos[f.v[2]];
                    // The face's own widened box first: much cheaper than the
                    // exact test, which most faces of a crossed group fail.
                    KPoint3 lo, hi;
                    for (int a = 0; a < 3; ++a) {
                        lo[a] = std::min(p0[a], std::min(p1[a], p2[a])) - m_pad;
                        hi[a] = std::max(p0[a], std::max(p1[a], p2[a])) + m_pad;
                    }
                    if (!Crosses(s, inv, lo, hi, bound(), tBox)) continue;
                    float t;
                    KPoint3 hit, bary;
                    if (!IntersectRayTriangle(p0, p1, p2, s, dir, t, hit, bary, cull)) continue;
                    if (t < best || (t == best && bestFace >= 0 && fi < bestFace)) {
                        best = t;
                        bestFace = fi;
                        bestPoint = hit;
                        bestBary = bary;
                    }
                }
            }
            continue;
        }
        // The children the ray enters in time, pushed farthest first so
        // that the nearest is taken next.
        const size_t base = pending.size();
        for (int c = n.first; c < n.first + n.count; ++c) {
            float t;
            if (!Crosses(s, inv, m_nodes[c].min, m_nodes[c].max, bound(), t)) continue;
            pending.push_back({c, t});
            for (size_t j = pending.size() - 1; j > base && pending[j - 1].entry < pending[j].entry; --j)
                std::swap(pending[j - 1], pending[j]);
        }
    }
    if (bestFace < 0 || !(best + entry < maxDistance)) return false;
    out.face = bestFace;
    out.distance = best + entry;
    out.point = bestPoint;
    out.barycentric = bestBary;
    return true;
}

}  // namespace DorvantaSDK
