#pragma once

#include <cstdint>
#include <vector>

#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

// Weighted vector samples keyed by vertex index, held in an unbalanced binary
// tree like the index set: the first 800 nodes come from a pool inside the
// object, later ones from the heap. Test answers whether a sample was hit
// often enough for its weight, by one of three threshold tables (mode 1, 2
// or 3).
class KSampleCache {
public:
    enum { kPoolSize = 800 };

    struct Node {
        KPoint3 sample;
        int32_t key;
        int32_t hits;
        float weight;
        int32_t inPool;  // 1 for a pool node, 0 for a heap node
        Node* left;      // smaller keys
        Node* right;     // larger keys
    };

    explicit KSampleCache(int mode);
    ~KSampleCache();
    KSampleCache(const KSampleCache&) = delete;
    KSampleCache& operator=(const KSampleCache&) = delete;

    // Adds a sample with no hits; a key already present is left unchanged.
    void Insert(int32_t key, float weight, const KPoint3& sample);
    // Counts a hit and answers the sample; the shared zero vector (nothing
    // counted) for an absent key.
    const KPoint3& Hit(int32_t key);
    // Zero hits and a new sample; nothing for an absent key.
    void Reset(int32_t key, const KPoint3& sample);
    void NormalizeAll();
    // Normalises every sample and writes it to out[key].
    void CopyOut(KPoint3* out);
    bool Test(int32_t key) const;
    void Clear();

    int GetMode() const { return mode; }
    int GetPoolUsed() const { return poolUsed; }

private:
    Node* Find(int32_t key) const;
    Node* NewNode(int32_t key, float weight, const KPoint3& sample);
    // Node, then right subtree, then left subtree, with the explicit stack.
    template <class F>
    void Walk(F f);

    int32_t mode;
    Node* root;
    std::vector<Node*> stack;
    Node pool[kPoolSize];
    int32_t poolUsed;
};

}  // namespace DorvantaSDK
