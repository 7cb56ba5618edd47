#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/foundation/KParallelFor.h"

using namespace DorvantaSDK;

namespace {
// Sums 0 .. n - 1 with one slot per range start, so that ranges write
// disjoint data.
long long SumOver(int n, int grain) {
    std::vector<long long> part((size_t)n + 1, 0);
    KParallelFor(n, grain, [&](int b, int e) {
        long long s = 0;
        for (int i = b; i < e; ++i) s += i;
        part[b] = s;
    });
    long long total = 0;
    for (long long s : part) total += s;
    return total;
}
}  // namespace

TEST(ParallelForParallel, CoversEveryIndexOnceAndNests) {
    for (int n : {0, 1, 7, 1000, 100000}) EXPECT_EQ(SumOver(n, 16), (long long)n * (n - 1) / 2) << n;
    // A pass inside a pass, and passes from two threads at once, run inline
    // where the pool is taken.
    std::atomic<long long> nested(0);
    KParallelFor(64, 1, [&](int b, int e) {
        for (int i = b; i < e; ++i) nested += SumOver(1000, 10);
    });
    EXPECT_EQ(nested.load(), 64LL * 499500);
    long long a = 0, c = 0;
    std::thread other([&] { a = SumOver(200000, 100); });
    c = SumOver(200000, 100);
    other.join();
    EXPECT_EQ(a, 200000LL * 199999 / 2);
    EXPECT_EQ(c, a);
}

// A block copied (or zeroed) in slices on the pool is the block (or zeros),
// byte for byte, at sizes below, at and across the slice edges; nothing past
// its end changes.
TEST(ParallelForParallel, CopyGivesTheSameBytes) {
    const size_t mb = size_t(1) << 20;
    for (size_t bytes : {size_t(0), size_t(1), 4 * mb - 1, 4 * mb, 9 * mb + 12345}) {
        SCOPED_TRACE(bytes);
        std::vector<unsigned char> src(bytes), dst(bytes + 16, 0xAB);
        for (size_t i = 0; i < bytes; ++i) src[i] = (unsigned char)((i * 2654435761u) >> 13);
        DorvantaSDK::KParallelCopy(dst.data(), src.data(), bytes);
        EXPECT_TRUE(std::equal(src.begin(), src.end(), dst.begin()));
        for (size_t i = bytes; i < dst.size(); ++i) ASSERT_EQ(dst[i], 0xAB) << i;
        DorvantaSDK::KParallelZero(dst.data(), bytes);
        EXPECT_TRUE(std::all_of(dst.begin(), dst.begin() + (ptrdiff_t)bytes, [](unsigned char b) { return b == 0; }));
        for (size_t i = bytes; i < dst.size(); ++i) ASSERT_EQ(dst[i], 0xAB) << i;
    }
    // Into a fresh block (none of its pages there yet, its pages populated first), from and to
    // addresses inside pages: the bytes written before and after it in its first and last
    // pages stay.
    const size_t bytes = 9 * mb + 12345, before = 1000, after = 3000;
    std::vector<unsigned char> src(bytes);
    for (size_t i = 0; i < bytes; ++i) src[i] = (unsigned char)((i * 2654435761u) >> 13);
    std::unique_ptr<unsigned char[]> fresh(new unsigned char[before + bytes + after]);
    std::fill(fresh.get(), fresh.get() + before, (unsigned char)0xCD);
    std::fill(fresh.get() + before + bytes, fresh.get() + before + bytes + after, (unsigned char)0xEF);
    unsigned char* dst = fresh.get() + before;
    DorvantaSDK::KParallelCopy(dst, src.data(), bytes);
    EXPECT_TRUE(std::equal(src.begin(), src.end(), dst));
    EXPECT_TRUE(std::all_of(fresh.get(), dst, [](unsigned char b) { return b == 0xCD; }));
    EXPECT_TRUE(std::all_of(dst + bytes, dst + bytes + after, [](unsigned char b) { return b == 0xEF; }));
    std::unique_ptr<unsigned char[]> zeroed(new unsigned char[bytes]);
    DorvantaSDK::KParallelZero(zeroed.get(), bytes);
    EXPECT_TRUE(std::all_of(zeroed.get(), zeroed.get() + bytes, [](unsigned char b) { return b == 0; }));
}

// Ranges are numbered in order and cover [0, count) once, R = the documented
// count of them, each of at least the asked size when there are several.
TEST(ParallelForParallel, RangesAreNumberedInOrderAndCoverTheCount) {
    const int workers = KParallelWorkerCount();
    struct Case {
        int count, least;
    } cases[] = {{0, 1}, {1, 1}, {5, 1}, {100, 1}, {100, 30}, {100, 60}, {100, 1000}, {100000, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " / " << c.least);
        const int expected = c.count <= 0 ? 0 : std::max(1, std::min(c.count / c.least, workers));
        EXPECT_EQ(KParallelRangeCount(c.count, c.least), expected);
        std::vector<int> owner((size_t)c.count, -1);
        std::vector<std::pair<int, int>> bounds((size_t)std::max(expected, 1), {-1, -1});
        const int ranges = KParallelRanges(c.count, c.least, [&](int r, int b, int e) {
            bounds[(size_t)r] = {b, e};
            for (int i = b; i < e; ++i) owner[(size_t)i] = r;
        });
        ASSERT_EQ(ranges, expected);
        for (int r = 0; r < ranges; ++r) {
            EXPECT_EQ(bounds[(size_t)r].first, (int)((long long)c.count * r / ranges));
            EXPECT_EQ(bounds[(size_t)r].second, (int)((long long)c.count * (r + 1) / ranges));
            if (ranges > 1) {
                EXPECT_GE(bounds[(size_t)r].second - bounds[(size_t)r].first, c.least);
            }
        }
        for (int i = 0; i < c.count; ++i) ASSERT_GE(owner[(size_t)i], 0) << i;
    }
}

// A large pass is cut into contiguous ranges of at least the asked size,
// up to four per worker, that tile the count once; a worker that is held
// up leaves its unclaimed ranges to the others.
TEST(ParallelForParallel, LargePassesAreCutIntoSmallRangesThatTileTheCount) {
    const int workers = KParallelWorkerCount();
    struct Case {
        int count, least;
    } cases[] = {{100000, 1}, {100000, 7}, {100000, 5000}, {40, 10}, {1000, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " / " << c.least);
        std::mutex lock;
        std::vector<std::pair<int, int>> seen;
        KParallelFor(c.count, c.least, [&](int b, int e) {
            std::lock_guard<std::mutex> held(lock);
            seen.emplace_back(b, e);
        });
        std::sort(seen.begin(), seen.end());
        // Cut among the workers (every one of them has a range when the
        // count has a range's worth for each), no more than four ranges a
        // worker, none smaller than asked unless the count itself is.
        const int ranges = (int)seen.size();
        EXPECT_GE(ranges, std::max(1, std::min(c.count / c.least, workers)));
        EXPECT_LE(ranges, 4 * workers);
        int at = 0;
        for (const auto& r : seen) {
            EXPECT_EQ(r.first, at);
            EXPECT_GE(r.second - r.first, std::min(c.least, c.count));
            at = r.second;
        }
        EXPECT_EQ(at, c.count);
    }
    if (KParallelProcessorCount() < 2) return;
    // The first range to start waits until every other range has run: the
    // others take them all.
    std::atomic<int> started(0), finished(0);
    std::atomic<bool> othersRan(false);
    const int ranges = 4 * workers;
    KParallelFor(ranges, 1, [&](int b, int e) {
        if (started.fetch_add(1) == 0) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (finished.load() < ranges - 1 && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            othersRan = finished.load() == ranges - 1;
        }
        finished.fetch_add(e - b);
    });
    EXPECT_TRUE(othersRan.load());
    EXPECT_EQ(finished.load(), ranges);
}

// A list made by stretches on the pool is the list one thread makes
// visiting every index in turn, for stretches of any size, appended after
// what the list held.
TEST(ParallelForParallel, ListsByStretchJoinInOrder) {
    auto visit = [](int i, std::vector<int>& part) {
        if (i % 3 == 0) part.push_back(i);
        if (i % 7 == 0) part.push_back(-i);
    };
    for (int count : {0, 1, 100, 50000})
        for (int least : {1, 13, 4096, 1 << 30}) {
            SCOPED_TRACE(::testing::Message() << count << " / " << least);
            std::vector<int> expected = {42}, listed = {42};
            for (int i = 0; i < count; ++i) visit(i, expected);
            KParallelList(count, least, visit, listed);
            EXPECT_EQ(listed, expected);
        }
}

// A thread held to fewer processors than the pool has workers wakes no
// more threads than it has processors: every range still runs once, on at
// most that many threads (on one, the calling thread itself).
TEST(ParallelForParallel, HeldToFewerProcessorsRunsOnThatManyThreads) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE && (int)cpus.size() < 2; ++c)
        if (CPU_ISSET(c, &all)) cpus.push_back(c);
    for (size_t held = 1; held <= cpus.size(); ++held) {
        SCOPED_TRACE(held);
        cpu_set_t set;
        CPU_ZERO(&set);
        for (size_t k = 0; k < held; ++k) CPU_SET(cpus[k], &set);
        ASSERT_EQ(sched_setaffinity(0, sizeof(set), &set), 0);
        EXPECT_EQ(KParallelProcessorCount(), std::min((int)held, KParallelWorkerCount()));
        // A worker woken late for an earlier pass has run by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::vector<std::thread::id> ran(64);
        KParallelFor(64, 1, [&](int b, int e) {
            for (int i = b; i < e; ++i) ran[(size_t)i] = std::this_thread::get_id();
        });
        std::vector<std::thread::id> threads;
        for (const std::thread::id& t : ran) {
            ASSERT_NE(t, std::thread::id());
            if (std::find(threads.begin(), threads.end(), t) == threads.end()) threads.push_back(t);
        }
        EXPECT_LE(threads.size(), held);
        if (held == 1) {
            EXPECT_EQ(threads[0], std::this_thread::get_id());
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);
    EXPECT_EQ(KParallelProcessorCount(), KParallelWorkerCount());
}

// An object made before the pool is destroyed after it when the process ends; work it splits in its
// destructor then runs on the calling thread instead of reaching the destroyed workers.
TEST(ParallelForParallelDeathTest, WorkSplitAfterThePoolIsGoneRunsOnTheCaller) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            struct Late {
                ~Late() {
                    std::atomic<int> covered{0};
                    KParallelFor(1 << 16, 1, [&](int b, int e) { covered += e - b; });
                    if (covered != 1 << 16) std::_Exit(3);
                }
            };
            static Late late;
            std::atomic<int> covered{0};
            KParallelFor(1 << 16, 1, [&](int b, int e) { covered += e - b; });
            std::exit(covered == 1 << 16 ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

// Each task runs once, for any number of tasks and from inside a pass (where it runs inline);
// with two workers or more, two tasks run at the same time: each sees the other start.
TEST(ParallelForParallel, TasksRunOnceEachAndBesideOneAnother) {
    for (int n : {0, 1, 3, 11}) {
        std::vector<std::atomic<int>> runs((size_t)n);
        std::vector<std::function<void()>> all;
        for (int i = 0; i < n; ++i) all.push_back([&runs, i] { ++runs[(size_t)i]; });
        switch (n) {
        case 0: KParallelTasks({}); break;
        case 1: KParallelTasks({all[0]}); break;
        case 3: KParallelTasks({all[0], all[1], all[2]}); break;
        default:
            KParallelTasks({all[0], all[1], all[2], all[3], all[4], all[5], all[6], all[7], all[8], all[9], all[10]});
        }
        for (int i = 0; i < n; ++i) EXPECT_EQ(runs[(size_t)i].load(), 1) << n << " tasks, task " << i;
    }

    std::vector<std::atomic<int>> nested(64);
    KParallelFor(32, 1, [&](int b, int e) {
        for (int i = b; i < e; ++i) KParallelTasks({[&, i] { ++nested[(size_t)(2 * i)]; }, [&, i] { ++nested[(size_t)(2 * i + 1)]; }});
    });
    for (size_t i = 0; i < nested.size(); ++i) EXPECT_EQ(nested[i].load(), 1) << i;

    if (KParallelWorkerCount() < 2 || KParallelProcessorCount() < 2) return;
    std::atomic<int> started{0};
    bool saw[2] = {false, false};
    const auto meet = [&](int k) {
        ++started;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (started.load() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        saw[k] = started.load() == 2;
    };
    KParallelTasks({[&] { meet(0); }, [&] { meet(1); }});
    EXPECT_TRUE(saw[0]);
    EXPECT_TRUE(saw[1]);
}
