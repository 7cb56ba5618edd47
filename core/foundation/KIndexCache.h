#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace DorvantaSDK {

// A set of vertex or face indices collected during a step (changed
// vertices, dirty faces), walked with a visitor and cleared between steps.
// A plain binary search tree without rebalancing; its first 800 nodes come
// from a pool inside the object, later ones from heap blocks that the set
// keeps across Clear, so that a warmed-up set neither allocates nor frees
// per node. One set is used
// by one thread at a time; passes on the worker pool keep one set per
// worker.
//
// Callers rely on the exact tree shape (through the visit order), so it is
// never rebalanced. Increasing inserts would make every insert walk a chain;
// instead a side index finds the new node's parent directly: in a tree built
// by successive inserts that parent is the key's in-set predecessor when the
// predecessor has no right child, otherwise its successor. The side index is
// a hierarchical bitset over non-negative indices (predecessor and successor
// in a few word scans) plus a paged table from index to node. Both grow on
// demand and are kept across Clear, so a warmed-up set inserts without
// allocating. Keys outside the bitset's range use the plain descent.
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
    // Inserts keys[0, n) in order, skipping keys outside [0, limit): the
    // same tree, and so the same visit order, as one Insert per key. The
    // keys it added are appended to `added` in that order. The keys not yet
    // held are only noted here, in list order (KFirstPlaces, on the workers
    // for a long list), and linked into the tree when it is next walked or
    // inserted into one by one: a stroke step adds its keys at the cost of a
    // list append, and the linking, which one thread must do key by key,
    // waits for the stroke's end.
    void InsertAll(const int32_t* keys, size_t n, int32_t limit, std::vector<int32_t>& added);
    // InsertAll that, where the keys are noted on the workers with many to
    // add, also hands every added key to take(keys, count) there, in the
    // same pass (an entry of -1 is to be skipped), and returns true; false
    // when take was not called. take runs on several threads at once.
    bool InsertAll(const int32_t* keys, size_t n, int32_t limit, std::vector<int32_t>& added,
                   const std::function<void(const int32_t* keys, uint32_t count)>& take);
    bool Contains(int32_t index) const;
    // Visits every index once, pre-order with the right subtree first:
    // inserting 5, 3, 8, 1, 4 visits 5, 8, 3, 4, 1; increasing inserts are
    // visited in increasing order.
    void ForEach(NodeCallback& visitor);
    void ForEach(NodeCallback* visitor)
    {
        if (visitor) ForEach(*visitor);
    }
    // Empties the set; the pool and the heap blocks are handed out again
    // from their starts. Takes time in the number of stored indices.
    void Clear();
    bool IsEmpty() const { return m_root == nullptr && m_noted.empty(); }
    int GetPoolUsed()
    {
        LinkNoted();
        return m_poolUsed;
    }

private:
    // Side index range: [0, kMaxFast). Larger or negative keys are rare and
    // take the plain descent.
    enum { kLevels = 5, kPageBits = 12, kPageSize = 1 << kPageBits, kBlockBits = 12, kBlockSize = 1 << kBlockBits };
    static const int32_t kMaxFast = 1 << 27;

    Node* NewNode(int32_t index);
    // Links the keys InsertAll noted into the tree, in the order noted.
    void LinkNoted();
    bool Noted(int32_t index) const
    {
        const size_t w = static_cast<size_t>(index) >> 6;
        return w < m_notedBits.size() && ((m_notedBits[w] >> (index & 63)) & 1);
    }
    Node* LinkByDescent(int32_t index);
    void Grow(int32_t index);
    void Note(int32_t index, Node* n);
    void Forget(int32_t index);
    Node* NodeAt(int32_t index) const { return m_pages[index >> kPageBits][index & (kPageSize - 1)]; }
    bool Test(int32_t index) const;
    int32_t Prev(int32_t index) const;  // largest marked key below, or -1
    int32_t Next(int32_t index) const;  // smallest marked key above, or -1
    template <class F>
    void Walk(F&& f);

    Node* m_root;
    std::vector<Node*> m_stack;  // traversal stack, empty between walks
    Node m_pool[kPoolSize];
    int32_t m_poolUsed;
    // Nodes past the pool, handed out in order from fixed-size blocks.
    std::vector<std::unique_ptr<Node[]>> m_blocks;
    size_t m_heapUsed;

    // m_bits[0] has one bit per index; a bit of m_bits[l] says whether the
    // matching word of m_bits[l - 1] is non-zero.
    std::vector<uint64_t> m_bits[kLevels];
    std::vector<std::unique_ptr<Node*[]>> m_pages;  // entries valid where marked
    bool m_hasBelow;  // a negative key is stored
    bool m_hasAbove;  // a key at or above kMaxFast is stored
    // Keys InsertAll added that are not linked into the tree yet, in the
    // order added, with a bit per key (all within [0, kMaxFast)).
    std::vector<int32_t> m_noted;
    std::vector<uint64_t> m_notedBits;
};

}  // namespace DorvantaSDK
