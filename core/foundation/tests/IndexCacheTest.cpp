/*
 * Checks that a set of ints builds exactly the tree a plain binary descent would, because the
 * order of its walk depends on that shape. Order() runs the walk through a Collect callback, and
 * the tests compare the keys it met with hand-written lists, with a ReferenceTree fed the same
 * keys, or with a second set filled one key at a time. The pool count is followed alongside, up to
 * where it stops at 800. The last test fills one set per worker and reads them after the wait.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <random>
#include <vector>

#include "core/foundation/KIndexCache.h"
#include "core/foundation/KThreadGroup.h"

using namespace DorvantaSDK;

namespace {

// Copies the value behind the pointer, so the list outlives any later change to the set.
struct Collect : KIndexCache::NodeCallback {
    std::vector<int> seen;
    bool Visit(int32_t* index) override
    {
        seen.push_back(*index);
        return true;  // ignored: the walk never stops early
    }
};

std::vector<int> Order(KIndexCache& set)
{
    Collect c;
    set.ForEach(c);
    return c.seen;
}

}  // namespace

// Each row pairs an insert order with its walk: a node, then its larger side, then its smaller
// side. For 5, 3, 8, 1, 4 the root is 5, with 8 on its right and 3 on its left, above 1 and 4, so
// the walk is 5, 8, 3, 4, 1.
TEST(IndexCache, VisitOrder)
{
    struct Case {
        std::vector<int> inserts;
        std::vector<int> visits;
    } cases[] = {
        {{5, 3, 8, 1, 4}, {5, 8, 3, 4, 1}},
        {{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}},
        {{4, 3, 2, 1, 0}, {4, 3, 2, 1, 0}},
        {{0, -1, 5, -7, -3, 9}, {0, 5, 9, -1, -7, -3}},
        {{10, 5, 15, 3, 7, 12, 20}, {10, 15, 20, 12, 5, 7, 3}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        KIndexCache set;
        for (int i : c.inserts) EXPECT_TRUE(set.Insert(i));
        EXPECT_EQ(Order(set), c.visits);
    }
}

// Insert tells whether the key was new. The second 7 and the second -1 are refused and take no
// node, so four calls leave a pool count of 2. Here -1 is an ordinary key.
TEST(IndexCache, DuplicatesAndContains)
{
    KIndexCache set;
    EXPECT_TRUE(set.Insert(7));
    EXPECT_TRUE(set.Insert(-1));
    EXPECT_FALSE(set.Insert(7));
    EXPECT_FALSE(set.Insert(-1));
    EXPECT_EQ(Order(set), (std::vector<int>{7, -1}));
    EXPECT_TRUE(set.Contains(-1));
    EXPECT_FALSE(set.Contains(0));
    EXPECT_EQ(set.GetPoolUsed(), 2);
}

TEST(IndexCache, PoolThenHeapThenPoolAgain)
{
    KIndexCache set;
    // The even keys 0 to 1598 fill 800 nodes; 1 and 3 are odd and therefore sure to be new.
    for (int i = 0; i < 800; ++i) set.Insert(i * 2);
    EXPECT_EQ(set.GetPoolUsed(), 800);
    EXPECT_TRUE(set.Insert(1));  // the 801st lives on the heap
    EXPECT_TRUE(set.Insert(3));
    EXPECT_EQ(set.GetPoolUsed(), 800);
    EXPECT_EQ(Order(set).size(), 802u);
    set.Clear();  // heap nodes freed (checked by the leak sanitizer)
    EXPECT_TRUE(set.IsEmpty());
    EXPECT_EQ(Order(set).size(), 0u);
    EXPECT_TRUE(set.Insert(42));
    // Clear starts the pool over as well, so this key is its first node again.
    EXPECT_EQ(set.GetPoolUsed(), 1);
    EXPECT_EQ(Order(set), (std::vector<int>{42}));
    // Many heap nodes left for the destructor to free.
    for (int i = 0; i < 3000; ++i) set.Insert((i * 7919) % 5003);
    // This is 2916, the key of i = 1. 7919 and 5003 share no factor, so the 3000 keys differ from
    // one another and at least 2200 nodes lie outside the pool.
    EXPECT_TRUE(set.Contains(7919 % 5003));
}

namespace {

// The tree every set must build: the plain descent, with the same
// right-first pre-order visit.
class ReferenceTree {
public:
    // Goes right for a larger value and left for a smaller one, and hangs a new value on the first
    // empty side; a value already held returns false and changes nothing. Links are indices, with
    // -1 for no child, so they stay valid when the vector grows.
    bool Insert(int v)
    {
        if (m_nodes.empty()) {
            m_nodes.push_back({v, -1, -1});
            return true;
        }
        int n = 0;
        for (;;) {
            int& next = v > m_nodes[n].v ? m_nodes[n].right : m_nodes[n].left;
            if (v == m_nodes[n].v) return false;
            if (next < 0) {
                // The link must be written before push_back, which may move the nodes and leave
                // this reference dangling. The size before the push is the new node's index.
                next = static_cast<int>(m_nodes.size());
                m_nodes.push_back({v, -1, -1});
                return true;
            }
            n = next;
        }
    }
    std::vector<int> Order() const
    {
        std::vector<int> out, stack;
        if (!m_nodes.empty()) stack.push_back(0);
        while (!stack.empty()) {
            const RefNode& n = m_nodes[stack.back()];
            stack.pop_back();
            out.push_back(n.v);
            // Left goes on the stack first so that right is popped, and visited, first.
            if (n.left >= 0) stack.push_back(n.left);
            if (n.right >= 0) stack.push_back(n.right);
        }
        return out;
    }
    size_t Size() const { return m_nodes.size(); }
    void Clear() { m_nodes.clear(); }

private:
    struct RefNode {
        int v, left, right;
    };
    std::vector<RefNode> m_nodes;
};

}  // namespace

// One set reused across many insert sequences and clears must build exactly
// the tree of the plain descent, whatever the order, range or sign of the
// indices.
TEST(IndexCache, SameTreeAsPlainDescent)
{
    std::mt19937 rng(12345);
    auto uniform = [&](long long lo, long long hi) {
        return static_cast<int>(std::uniform_int_distribution<long long>(lo, hi)(rng));
    };
    const int big = 1 << 27;
    // Start of the current brush row, kept between calls of the lambda below. It is drawn afresh
    // at i = 0, so no run depends on an earlier one.
    int row = 0;
    struct Pattern {
        const char* name;
        std::function<int(int i, int n)> next;
    } patterns[] = {
        {"increasing", [](int i, int) { return i; }},
        {"increasing from 4090", [](int i, int) { return 4090 + 3 * i; }},
        {"decreasing", [](int i, int n) { return n - i; }},
        {"dense duplicates", [&](int, int) { return uniform(0, 300); }},
        {"sparse", [&](int, int) { return uniform(0, 5000000); }},
        {"around zero", [&](int, int) { return uniform(-500, 500); }},
        {"negative", [&](int, int) { return uniform(-100000, -1); }},
        {"around 2^27", [&](int, int) { return uniform(big - 200, big + 200); }},
        {"whole int range", [&](int, int) { return uniform(INT_MIN, INT_MAX); }},
        {"extremes and small",
         [&](int, int) {
             static const int picks[] = {INT_MIN, INT_MAX, -1, 0, 63, 64, 4095, 4096, big - 1, big};
             return uniform(0, 3) ? uniform(0, 2000) : picks[uniform(0, 9)];
         }},
        {"brush rows",
         [&](int i, int) {
             if (i % 40 == 0) row = uniform(0, 400) * 700;
             // A draw of 2 gives the 40 keys 1400 to 1439.
             return row + i % 40;
         }},
        {"zigzag", [](int i, int n) { return i % 2 ? i : n * 2 - i; }},
    };
    KIndexCache set;
    ReferenceTree ref;
    for (int round = 0; round < 6; ++round) {
        for (const Pattern& p : patterns) {
            // Sometimes keep what the previous pattern left, so sequences mix.
            if (uniform(0, 2)) {
                set.Clear();
                ref.Clear();
                ASSERT_TRUE(set.IsEmpty());
            }
            const int n = uniform(1, 2500);
            for (int i = 0; i < n; ++i) {
                const int v = p.next(i, n);
                // Both trees take the key and must agree on whether it was new. A mismatch ends
                // the test, since later comparisons would mean nothing.
                ASSERT_EQ(set.Insert(v), ref.Insert(v)) << p.name << " " << v;
                if (i % 7 == 0) {
                    ASSERT_TRUE(set.Contains(v)) << p.name << " " << v;
                }
            }
            ASSERT_EQ(Order(set), ref.Order()) << p.name << " round " << round;
            ASSERT_EQ(set.GetPoolUsed(), static_cast<int>(std::min<size_t>(ref.Size(), 800)));
            for (int probe : {-2, -1, 0, 1, 64, 4096, big - 1, big, INT_MIN, INT_MAX, uniform(0, 3000)}) {
                // The reference has no lookup, so its Insert stands in for one: false means the
                // key is held. The copy keeps the probes out of the real reference.
                ReferenceTree copy = ref;
                ASSERT_EQ(set.Contains(probe), !copy.Insert(probe)) << p.name << " " << probe;
            }
        }
    }
}

// The bulk insert leaves the tree, the pool use and the list of added
// keys that one Insert per key in range leaves, also on a set that already
// holds some of the keys and with keys listed twice or out of range.
TEST(IndexCache, InsertAllBuildsTheTreeOfOneByOneInserts)
{
    std::mt19937 rng(99);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int limit = 5000;
    std::vector<std::vector<int>> lists;
    lists.emplace_back();
    for (int i = 0; i < 3000; ++i) lists.back().push_back(uniform(-50, limit + 50));  // duplicates, out of range
    lists.emplace_back();
    for (int i = 0; i < 3000; ++i) lists.back().push_back(i);
    lists.emplace_back();
    for (int i = 3000; i > 0; --i) lists.back().push_back(i);
    lists.emplace_back();
    for (int row = 0; row < 60; ++row) {
        // The highest start is 4960, whose row ends at 4999, still below the limit.
        const int start = uniform(0, limit - 40);
        for (int i = 0; i < 40; ++i) lists.back().push_back(start + i);  // brush rows, overlapping
    }
    for (size_t l = 0; l < lists.size(); ++l) {
        for (bool prefilled : {false, true}) {
            KIndexCache bulk, single;
            if (prefilled)
                for (int i = 0; i < 900; ++i) {
                    const int k = uniform(0, limit - 1);
                    bulk.Insert(k);
                    single.Insert(k);
                }
            std::vector<int32_t> added{-7};  // appended to, not replaced
            bulk.InsertAll(lists[l].data(), lists[l].size(), limit, added);
            // A key is expected if it is in range and the one-by-one set did not hold it yet, so a
            // key listed twice appears once, at its first place.
            std::vector<int32_t> expected{-7};
            for (int k : lists[l])
                if (k >= 0 && k < limit && single.Insert(k)) expected.push_back(k);
            SCOPED_TRACE(::testing::Message() << "list " << l << " prefilled " << prefilled);
            EXPECT_EQ(added, expected);
            // Keys added in bulk are held before the tree is next walked,
            // and keys inserted one by one after them come after them.
            for (int probe : {0, 17, 2999, limit - 1})
                EXPECT_EQ(bulk.Contains(probe), single.Contains(probe)) << probe;
            for (int k : {limit / 2, 3, limit - 2}) EXPECT_EQ(bulk.Insert(k), single.Insert(k)) << k;
            const std::vector<int>& next = lists[(l + 1) % lists.size()];
            bulk.InsertAll(next.data(), next.size(), limit, added);
            for (int k : next)
                if (k >= 0 && k < limit && single.Insert(k)) expected.push_back(k);
            EXPECT_EQ(added, expected);
            EXPECT_EQ(Order(bulk), Order(single));
            EXPECT_EQ(bulk.GetPoolUsed(), single.GetPoolUsed());
            // A set cleared with keys still to link starts empty.
            bulk.InsertAll(lists[l].data(), lists[l].size(), limit, added);
            bulk.Clear();
            EXPECT_TRUE(bulk.IsEmpty());
            EXPECT_FALSE(bulk.Contains(lists[2][0]));
            EXPECT_TRUE(Order(bulk).empty());
        }
    }
}

namespace {

struct Collector {
    int index, count;
    KIndexCache* set;
};

// Fills a worker's set with its share of the keys 0 to 4999. With 4 workers, worker 1 takes v = 1,
// 5, 9 and inserts 37, 185, 333. As 37 and 5000 share no factor, different v give different keys
// and the shares cannot overlap. Clear drops the keys of the round before.
void CollectStride(void* p)
{
    Collector* c = static_cast<Collector*>(p);
    c->set->Clear();
    for (int v = c->index; v < 5000; v += c->count) c->set->Insert((v * 37) % 5000);
}

}  // namespace

TEST(IndexCacheParallel, OneSetPerWorker)
{
    KThreadGroup group;
    int n = group.GetCount();
    std::vector<KIndexCache*> sets;
    // Sized before the loop because the workers get pointers to its elements, which must not move.
    std::vector<Collector> args(n);
    for (int i = 0; i < n; ++i) {
        sets.push_back(new KIndexCache);
        args[i] = Collector{i, n, sets[i]};
    }
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < n; ++i) group.Run(i, CollectStride, &args[i]);
        // Reading the sets before this wait would race with the workers' inserts.
        group.WaitAll(-1);
        std::vector<int> hits(5000, 0);
        for (KIndexCache* s : sets)
            for (int v : Order(*s)) ++hits[v];
        // One hit per key means that none was lost and none landed in two sets.
        for (int v = 0; v < 5000; ++v) ASSERT_EQ(hits[v], 1) << v;
    }
    for (KIndexCache* s : sets) delete s;
}
