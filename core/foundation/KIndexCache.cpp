#include "core/foundation/KIndexCache.h"

namespace DorvantaSDK {

KIndexCache::KIndexCache() : m_root(nullptr), m_poolUsed(0)
{
    for (Node& n : m_pool) {
        n.index = -1;
        n.inPool = 1;
        n.left = n.right = nullptr;
    }
}

KIndexCache::~KIndexCache()
{
    Clear();
}

KIndexCache::Node* KIndexCache::NewNode(int32_t index)
{
    Node* n;
    if (m_poolUsed < kPoolSize) {
        n = &m_pool[m_poolUsed++];
        n->inPool = 1;
    } else {
        n = new Node;
        n->inPool = 0;
    }
    n->index = index;
    n->left = n->right = nullptr;
    return n;
}

bool KIndexCache::Insert(int32_t index)
{
    if (!m_root) {
        m_root = NewNode(index);
        return true;
    }
    Node* n = m_root;
    for (;;) {
        if (index > n->index) {
            if (!n->right) {
                n->right = NewNode(index);
                return true;
            }
            n = n->right;
        } else if (index < n->index) {
            if (!n->left) {
                n->left = NewNode(index);
                return true;
            }
            n = n->left;
        } else {
            return false;
        }
    }
}

bool KIndexCache::Contains(int32_t index) const
{
    const Node* n = m_root;
    while (n) {
        if (index > n->index)
            n = n->right;
        else if (index < n->index)
            n = n->left;
        else
            return true;
    }
    return false;
}

// Pre-order, right subtree before left: a node with two children pushes its
// left child and goes right; a leaf pops. f may release the node, since its
// children are noted before f is called.
template <class F>
void KIndexCache::Walk(F&& f)
{
    Node* n = m_root;
    m_stack.clear();
    while (n) {
        Node* left = n->left;
        Node* right = n->right;
        f(n);
        if (left && right) {
            m_stack.push_back(left);
            n = right;
        } else if (left || right) {
            n = left ? left : right;
        } else if (!m_stack.empty()) {
            n = m_stack.back();
            m_stack.pop_back();
        } else {
            n = nullptr;
        }
    }
}

void KIndexCache::ForEach(NodeCallback& visitor)
{
    Walk([&](Node* n) { visitor.Visit(&n->index); });
}

void KIndexCache::Clear()
{
    Walk([](Node* n) {
        if (!n->inPool) delete n;
    });
    m_root = nullptr;
    m_poolUsed = 0;
}

}  // namespace DorvantaSDK
