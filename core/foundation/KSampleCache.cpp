/*
 * Keeps samples in a key-ordered binary tree and counts hits on them. Insert places a node, Hit
 * raises its count, and Test weighs that count against the node's weight. Nodes come from the pool
 * until it is full, then from the heap, and Clear alone gives them back.
 */
#include "core/foundation/KSampleCache.h"

namespace DorvantaSDK {

namespace {

const KPoint3 kZeroSample;

void ResetPoolNode(KSampleCache::Node& n)
{
    n.sample = KPoint3();
    n.key = -1;
    n.hits = 0;
    n.weight = 0.0f;
    n.inPool = 1;
    n.left = n.right = nullptr;
}

}  // namespace

KSampleCache::KSampleCache(int m) : mode(m), root(nullptr), poolUsed(0)
{
    for (Node& n : pool) ResetPoolNode(n);
}

KSampleCache::~KSampleCache() { Clear(); }

template <class F>
void KSampleCache::Walk(F f)
{
    // An explicit stack replaces recursion because keys inserted in ascending order make the tree
    // one long chain.
    if (!root) return;
    stack.clear();
    stack.push_back(root);
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        // Children are read before the visit, which may free the node.
        Node* l = n->left;
        Node* r = n->right;
        if (l) stack.push_back(l);
        if (r) stack.push_back(r);
        f(n);
    }
}

KSampleCache::Node* KSampleCache::Find(int32_t key) const
{
    Node* n = root;
    while (n) {
        if (key == n->key) return n;
        n = key < n->key ? n->left : n->right;
    }
    return nullptr;
}

KSampleCache::Node* KSampleCache::NewNode(int32_t key, float weight, const KPoint3& sample)
{
    Node* n;
    // Nodes are never removed singly, so poolUsed only grows until Clear.
    if (poolUsed < kPoolSize) {
        n = &pool[poolUsed++];
        n->inPool = 1;
    } else {
        n = new Node();
        n->inPool = 0;
    }
    n->sample = sample;
    n->key = key;
    n->hits = 0;
    n->weight = weight;
    n->left = n->right = nullptr;
    return n;
}

void KSampleCache::Insert(int32_t key, float weight, const KPoint3& sample)
{
    // Following the address of each link lets an empty root and an empty child be filled by the
    // same assignment.
    Node** link = &root;
    while (*link) {
        if (key == (*link)->key) return;
        link = key < (*link)->key ? &(*link)->left : &(*link)->right;
    }
    *link = NewNode(key, weight, sample);
}

const KPoint3& KSampleCache::Hit(int32_t key)
{
    Node* n = Find(key);
    if (!n) return kZeroSample;
    ++n->hits;
    return n->sample;
}

void KSampleCache::Reset(int32_t key, const KPoint3& sample)
{
    if (Node* n = Find(key)) {
        n->hits = 0;
        n->sample = sample;
    }
}

void KSampleCache::NormalizeAll()
{
    Walk([](Node* n) { n->sample.Normalize(); });
}

void KSampleCache::CopyOut(KPoint3* out)
{
    Walk([out](Node* n) {
        n->sample.Normalize();
        // The caller's array must reach the largest key; negative keys are skipped, and a null out
        // still normalises the stored samples.
        if (out && n->key >= 0) out[n->key] = n->sample;
    });
}

bool KSampleCache::Test(int32_t key) const
{
    if (mode < 1 || mode > 3) return false;
    const Node* n = Find(key);
    if (!n || n->weight == 0.0f) return false;
    const float w = n->weight;
    // Such a heavy weight passes with no hits at all, while a weight of exactly 0 never passes.
    if (w >= 0.96f) return true;
    // Thresholds per weight band (below 0.2, 0.6, 0.8, 0.96) and mode.
    static const int kThreshold[4][3] = {{26, 26, 4}, {16, 15, 3}, {12, 10, 3}, {12, 6, 2}};
    const int band = w < 0.2f ? 0 : (w < 0.6f ? 1 : (w < 0.8f ? 2 : 3));
    // The count must exceed the threshold: weight 0.5 in mode 3 gives band 1 and threshold 3, so
    // the fourth hit passes.
    return n->hits > kThreshold[band][mode - 1];
}

void KSampleCache::Clear()
{
    Walk([](Node* n) {
        // Pool nodes are part of the object and must not be deleted; they are reset below for
        // reuse.
        if (!n->inPool) delete n;
    });
    stack.clear();
    root = nullptr;
    for (int i = 0; i < poolUsed; ++i) ResetPoolNode(pool[i]);
    poolUsed = 0;
}

}  // namespace DorvantaSDK
