#include "core/foundation/BboxRecalcCallback3.h"

namespace DorvantaSDK {

BboxRecalcCallback3::BboxRecalcCallback3(const KPoint3* verts) : m_verts(verts) {}

BboxRecalcCallback3::~BboxRecalcCallback3()
{
    for (size_t i = m_nodes.size(); i-- > 0;) {
        KOctTree::Node* n = m_nodes[i];
        n->Refit(m_verts);
        if (n->IsLeaf()) n->Enlarge(0.01f);
    }
}

bool BboxRecalcCallback3::Visit(KOctTree::Node* node)
{
    m_nodes.push_back(node);
    return false;
}

}  // namespace DorvantaSDK
