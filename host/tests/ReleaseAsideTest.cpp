// Large blocks handed to a thread of their own to be dropped: each dropped once, in the order
// handed over, only when its last reference goes, and all of them by the time waitReleased
// returns.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include "core/Threads.h"

namespace {

TEST(ReleaseAsideParallel, DropsEachBlockOnceInOrderWhenItsLastReferenceGoes) {
    std::mutex m;
    std::vector<int> dropped;
    std::vector<std::thread::id> where;
    auto block = [&](int id) {
        return std::shared_ptr<const void>(new int(id), [&, id](const void* p) {
            delete static_cast<const int*>(p);
            std::lock_guard<std::mutex> l(m);
            dropped.push_back(id);
            where.push_back(std::this_thread::get_id());
        });
    };
    std::shared_ptr<const void> kept = block(2);
    reze::releaseAside(block(1));
    reze::releaseAside(kept);   // another reference stays here
    reze::releaseAside(block(3));
    reze::releaseAside(nullptr);
    reze::waitReleased();
    {
        std::lock_guard<std::mutex> l(m);
        EXPECT_EQ((std::vector<int>{1, 3}), dropped);
        for (auto& id : where) EXPECT_NE(std::this_thread::get_id(), id);
    }
    kept.reset();   // the last reference: dropped here, now
    EXPECT_EQ((std::vector<int>{1, 3, 2}), dropped);
    EXPECT_EQ(std::this_thread::get_id(), where.back());

    // Handed over from several threads at once: every block dropped once.
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t)
        senders.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) reze::releaseAside(block(100 + t * 50 + i));
        });
    for (auto& t : senders) t.join();
    reze::waitReleased();
    std::lock_guard<std::mutex> l(m);
    ASSERT_EQ(203u, dropped.size());
    std::vector<int> seen(200, 0);
    for (size_t i = 3; i < dropped.size(); ++i) ++seen[dropped[i] - 100];
    for (int n : seen) EXPECT_EQ(1, n);
}

}  // namespace
