#include "core/foundation/KIndexCache.h"

#include <algorithm>

#include "core/foundation/KFirstPlaces.h"

namespace DorvantaSDK {

KIndexCache::KIndexCache() : m_root(nullptr), m_poolUsed(0), m_heapUsed(0), m_hasBelow(false), m_hasAbove(false)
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
        const size_t block = m_heapUsed >> kBlockBits;
        if (block == m_blocks.size()) m_blocks.emplace_back(new Node[kBlockSize]);
        n = &m_blocks[block][m_heapUsed & (kBlockSize - 1)];
        ++m_heapUsed;
        n->inPool = 0;
    }
    n->index = index;
    n->left = n->right = nullptr;
    return n;
}

// The original insert: descend from the root and link a new node where the
// path ends. Returns null when the index is already stored.
KIndexCache::Node* KIndexCache::LinkByDescent(int32_t index)
{
    Node* n = m_root;
    for (;;) {
        if (index > n->index) {
            if (!n->right) return n->right = NewNode(index);
            n = n->right;
        } else if (index < n->index) {
            if (!n->left) return n->left = NewNode(index);
            n = n->left;
        } else {
            return nullptr;
        }
    }
}

bool KIndexCache::Insert(int32_t index)
{
    LinkNoted();
    const bool fast = index >= 0 && index < kMaxFast;
    if (fast) Grow(index);
    if (!m_root) {
        m_root = NewNode(index);
        Note(index, m_root);
        return true;
    }
    if (!fast) {
        Node* n = LinkByDescent(index);
        if (!n) return false;
        Note(index, n);
        return true;
    }
    if (Test(index)) return false;

    // The new node hangs below its predecessor when that has no right child,
    // otherwise below its successor, whose left child is then free. Keys
    // outside the bitset lie beyond every key in it, so a neighbour found in
    // the bitset is the true one; when the wanted neighbour is missing there
    // (it is a key outside, or the shortcut meets an unexpected shape) the
    // plain descent decides.
    Node* n = nullptr;
    const int32_t prev = Prev(index);
    Node* p = prev >= 0 ? NodeAt(prev) : nullptr;
    if (p && !p->right) {
        n = p->right = NewNode(index);
    } else {
        const int32_t next = Next(index);
        Node* s = next >= 0 ? NodeAt(next) : nullptr;
        if (s && !s->left) n = s->left = NewNode(index);
    }
    if (!n) n = LinkByDescent(index);
    Note(index, n);
    return true;
}

void KIndexCache::InsertAll(const int32_t* keys, size_t n, int32_t limit, std::vector<int32_t>& added)
{
    InsertAll(keys, n, limit, added, nullptr);
}

bool KIndexCache::InsertAll(const int32_t* keys, size_t n, int32_t limit, std::vector<int32_t>& added,
                            const std::function<void(const int32_t*, uint32_t)>& take)
{
    // Keys past the bitset's range are linked at once, as Insert does.
    if (limit > kMaxFast) {
        for (size_t i = 0; i < n; ++i) {
            const int32_t k = keys[i];
            if (k >= 0 && k < limit && Insert(k)) added.push_back(k);
        }
        return false;
    }
    const size_t words = (static_cast<size_t>(std::max(limit, 0)) + 63) >> 6;
    if (m_notedBits.size() < words) m_notedBits.resize(words, 0);
    // Noted keys are marked in the noted bits, keys in the tree in the
    // tree's own; a key listed twice is noted at its first place.
    const size_t first = m_noted.size();
    auto keyAt = [keys, limit](size_t i) {
        const int32_t k = keys[i];
        return k >= 0 && k < limit ? k : int32_t(-1);
    };
    // The tree's bits are only read while the keys are noted: a long list
    // may be noted on the workers.
    auto unheld = [this](int32_t k) { return !Test(k); };
    bool took = false;
    if (take)
        took = KFirstPlacesTaking(n, keyAt, unheld, m_notedBits.data(), m_noted, take);
    else if (!KFirstPlacesShared(n, keyAt, unheld, m_notedBits.data(), m_noted))
        KFirstPlaces(n, keyAt, unheld, m_notedBits.data(), m_noted);
    added.insert(added.end(), m_noted.begin() + std::ptrdiff_t(first), m_noted.end());
    return took;
}

void KIndexCache::LinkNoted()
{
    if (m_noted.empty()) return;
    // Insert links nothing noted while the list is empty.
    std::vector<int32_t> noted;
    noted.swap(m_noted);
    for (int32_t k : noted) {
        m_notedBits[static_cast<size_t>(k) >> 6] = 0;
        Insert(k);
    }
    noted.clear();
    m_noted.swap(noted);
}

bool KIndexCache::Contains(int32_t index) const
{
    if (index >= 0 && index < kMaxFast) return Test(index) || Noted(index);
    if (index < 0 ? !m_hasBelow : !m_hasAbove) return false;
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

void KIndexCache::Grow(int32_t index)
{
    const size_t need = (static_cast<size_t>(index) >> 6) + 1;
    if (need > m_bits[0].size()) {
        size_t words = m_bits[0].size() * 2;
        if (words < need) words = need;
        if (words > (static_cast<size_t>(kMaxFast) >> 6)) words = static_cast<size_t>(kMaxFast) >> 6;
        for (int l = 0; l < kLevels; ++l) {
            if (words > m_bits[l].size()) m_bits[l].resize(words, 0);
            words = (words + 63) >> 6;
        }
    }
    const size_t page = static_cast<size_t>(index) >> kPageBits;
    if (page >= m_pages.size()) m_pages.resize(page + 1);
    if (!m_pages[page]) m_pages[page].reset(new Node*[kPageSize]);
}

// Records a stored key: its node in the page table (fast range) or the flag
// telling Contains that the tree holds keys the bitset lacks.
void KIndexCache::Note(int32_t index, Node* n)
{
    if (index < 0) {
        m_hasBelow = true;
    } else if (index >= kMaxFast) {
        m_hasAbove = true;
    } else {
        m_pages[index >> kPageBits][index & (kPageSize - 1)] = n;
        uint32_t i = static_cast<uint32_t>(index);
        for (int l = 0; l < kLevels; ++l, i >>= 6) {
            uint64_t& word = m_bits[l][i >> 6];
            const bool wasEmpty = word == 0;
            word |= uint64_t(1) << (i & 63);
            if (!wasEmpty) break;  // the levels above already see this word
        }
    }
}

// Clear empties every stored key, so whole words go at once; a word that is
// already zero was cleared, with everything above it, by an earlier key.
void KIndexCache::Forget(int32_t index)
{
    if (index < 0 || index >= kMaxFast) return;
    uint32_t i = static_cast<uint32_t>(index);
    for (int l = 0; l < kLevels; ++l) {
        i >>= 6;
        uint64_t& word = m_bits[l][i];
        if (word == 0) break;
        word = 0;
    }
}

bool KIndexCache::Test(int32_t index) const
{
    const size_t w = static_cast<size_t>(index) >> 6;
    return w < m_bits[0].size() && ((m_bits[0][w] >> (index & 63)) & 1);
}

// Both searches climb until a word holds a key on the wanted side, then go
// down along the nearest set bits. index lies inside the grown range.
int32_t KIndexCache::Prev(int32_t index) const
{
    uint32_t i = static_cast<uint32_t>(index);
    for (int l = 0; l < kLevels; ++l, i >>= 6) {
        const uint64_t below = m_bits[l][i >> 6] & ((uint64_t(1) << (i & 63)) - 1);
        if (below) {
            i = (i & ~63u) | (63 - __builtin_clzll(below));
            while (l-- > 0) i = (i << 6) | (63 - __builtin_clzll(m_bits[l][i]));
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

int32_t KIndexCache::Next(int32_t index) const
{
    uint32_t i = static_cast<uint32_t>(index);
    for (int l = 0; l < kLevels; ++l, i >>= 6) {
        const uint64_t above = (i & 63) == 63 ? 0 : m_bits[l][i >> 6] & (~uint64_t(0) << ((i & 63) + 1));
        if (above) {
            i = (i & ~63u) | __builtin_ctzll(above);
            while (l-- > 0) i = (i << 6) | __builtin_ctzll(m_bits[l][i]);
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// Pre-order, right subtree before left: a node with two children pushes its
// left child and goes right; a leaf pops.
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
    LinkNoted();
    Walk([&](Node* n) { visitor.Visit(&n->index); });
}

// Every stored key sits in one of the nodes handed out since the last
// Clear, so those are read in the order they lie in memory instead of
// walking the tree.
void KIndexCache::Clear()
{
    for (int32_t k : m_noted) m_notedBits[static_cast<size_t>(k) >> 6] = 0;
    m_noted.clear();
    for (int32_t i = 0; i < m_poolUsed; ++i) Forget(m_pool[i].index);
    for (size_t i = 0; i < m_heapUsed; ++i) Forget(m_blocks[i >> kBlockBits][i & (kBlockSize - 1)].index);
    m_root = nullptr;
    m_poolUsed = 0;
    m_heapUsed = 0;
    m_hasBelow = m_hasAbove = false;
}

}  // namespace DorvantaSDK
