#pragma once

#include <cstdint>
#include <vector>

namespace DorvantaSDK {

// A set of vertex or face indices collected during a step (changed
// vertices, dirty faces), walked with a visitor and cleared between steps.
// A plain binary search tree without rebalancing; its first 800 nodes come
// from a pool inside the object, later ones from the heap. One set is used
// by one thread at a time; passes on the worker pool keep one set per
// worker.
class KIndexCache {
public:
    enum { kPoolSize = 800 };

    struct Node {
        int32_t index;
        int32_t inPool;  // 1 for a pool node, 0 for a heap node
        Node* left;      // smaller indices
        Node* right;     // larger indices
    };

    // Visitor: Visit receives the address of the stored index; its result
    // is not used by the set.
    class NodeCallback {
    public:
        NodeCallback() {}
        virtual ~NodeCallback() {}
        virtual bool Visit(int32_t* index) = 0;
    };

    KIndexCache();
    ~KIndexCache();
    KIndexCache(const KIndexCache&) = delete;
    KIndexCache& operator=(const KIndexCache&) = delete;

    // True when the index was added, false when it was already present.
    bool Insert(int32_t index);
    bool Contains(int32_t index) const;
    // Visits every index once, pre-order with the right subtree first:
    // inserting 5, 3, 8, 1, 4 visits 5, 8, 3, 4, 1; increasing inserts are
    // visited in increasing order.
    void ForEach(NodeCallback& visitor);
    void ForEach(NodeCallback* visitor)
    {
        if (visitor) ForEach(*visitor);
    }
    // Frees the heap nodes; the pool is handed out again from its start.
    void Clear();
    bool IsEmpty() const { return m_root == nullptr; }
    int GetPoolUsed() const { return m_poolUsed; }

private:
    Node* NewNode(int32_t index);
    template <class F>
    void Walk(F&& f);

    Node* m_root;
    std::vector<Node*> m_stack;  // traversal stack, empty between walks
    Node m_pool[kPoolSize];
    int32_t m_poolUsed;
};

}  // namespace DorvantaSDK
