/*
 * Gathers an octree's nodes during the walk and refits their boxes only when the object is
 * destroyed, so the boxes stay old until then, and both the tree and the positions must outlive
 * it.
 */
#include "core/foundation/BboxRecalcCallback3.h"

#include "core/foundation/KParallelFor.h"

namespace DorvantaSDK {

BboxRecalcCallback3::BboxRecalcCallback3(const KPoint3* verts, int leafRange) : m_verts(verts), m_leafRange(leafRange) {}

BboxRecalcCallback3::~BboxRecalcCallback3()
{
    // With the default range one backward pass on this thread serves leaves and splits alike.
    if (m_leafRange == INT_MAX) {
        for (size_t i = m_nodes.size(); i-- > 0;) {
            KOctTree::Node* n = m_nodes[i];
            n->Refit(m_verts);
            if (n->IsLeaf()) n->Enlarge(0.01f);
        }
        return;
    }
    std::vector<KOctTree::Node*> leaves;
    for (KOctTree::Node* n : m_nodes)
        if (n->IsLeaf()) leaves.push_back(n);
    const KPoint3* verts = m_verts;
    KParallelFor(int(leaves.size()), m_leafRange, [&leaves, verts](int b, int e) {
        for (int i = b; i < e; ++i) {
            leaves[size_t(i)]->Refit(verts);
            leaves[size_t(i)]->Enlarge(0.01f);
        }
    });
    // The leaves are finished by now, so the splits read new boxes; they add no margin of their
    // own.
    for (size_t i = m_nodes.size(); i-- > 0;)
        if (!m_nodes[i]->IsLeaf()) m_nodes[i]->Refit(m_verts);
}

bool BboxRecalcCallback3::Visit(KOctTree::Node* node)
{
    m_nodes.push_back(node);
    return false;
}

}  // namespace DorvantaSDK
