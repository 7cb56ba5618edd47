#include <gtest/gtest.h>

#include <vector>

#include "core/foundation/KIndexCache.h"
#include "core/foundation/KThreadGroup.h"

using namespace DorvantaSDK;

namespace {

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
    EXPECT_EQ(set.GetPoolUsed(), 1);
    EXPECT_EQ(Order(set), (std::vector<int>{42}));
    // Many heap nodes left for the destructor to free.
    for (int i = 0; i < 3000; ++i) set.Insert((i * 7919) % 5003);
    EXPECT_TRUE(set.Contains(7919 % 5003));
}

namespace {

struct Collector {
    int index, count;
    KIndexCache* set;
};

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
    std::vector<Collector> args(n);
    for (int i = 0; i < n; ++i) {
        sets.push_back(new KIndexCache);
        args[i] = Collector{i, n, sets[i]};
    }
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < n; ++i) group.Run(i, CollectStride, &args[i]);
        group.WaitAll(-1);
        std::vector<int> hits(5000, 0);
        for (KIndexCache* s : sets)
            for (int v : Order(*s)) ++hits[v];
        for (int v = 0; v < 5000; ++v) ASSERT_EQ(hits[v], 1) << v;
    }
    for (KIndexCache* s : sets) delete s;
}
