/*
 * Checks a group of worker threads, its events and a mutex by running small jobs and counting what
 * they did. A pass hands each worker a job through Run, and WaitAll is the barrier after which
 * results may be read and arguments reused. Jobs receive a bare pointer, so what it points to has
 * to outlive the job. Atomics count the calls across threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/foundation/KEvent.h"
#include "core/foundation/KMutex.h"
#include "core/foundation/KThread.h"
#include "core/foundation/KThreadGroup.h"

using namespace DorvantaSDK;

namespace {

// The shape of every pass: worker i of n fills the items it selects.
struct PassArgs {
    int index = 0;
    int count = 0;
    std::vector<int>* out = nullptr;
    std::atomic<int>* finished = nullptr;
};

void FillStrided(void* p)
{
    PassArgs* a = static_cast<PassArgs*>(p);
    // Staggers the finishes by 0, 2 or 4 ms, so a WaitAll that returned early would show in the
    // counter.
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * (a->index % 3)));
    // Worker 1 of 4 fills items 1, 5, 9 and so on. No two workers share an item, so the writes
    // need no lock.
    for (size_t k = a->index; k < a->out->size(); k += a->count) (*a->out)[k] = a->index + 1;
    a->finished->fetch_add(1);
}

int CountCalls(void* p)
{
    static_cast<std::atomic<int>*>(p)->fetch_add(1);
    return 5;
}

void BlockOn(void* p)
{
    static_cast<KEvent*>(p)->Wait();
}

}  // namespace

TEST(ThreadGroupParallel, PassRunsOnEveryWorkerAndWaitAllIsTheBarrier)
{
    KThreadGroup group(nullptr);
    const int n = GetProcessorCount();
    ASSERT_EQ(group.GetCount(), n);
    group.WaitAll(-1);  // done events start set: returns at once

    std::vector<int> out(1000, 0);
    std::atomic<int> finished(0);
    std::vector<PassArgs> args(n);
    for (int pass = 0; pass < 20; ++pass) {
        finished = 0;
        std::fill(out.begin(), out.end(), 0);
        for (int i = 0; i < n; ++i) {
            args[i].index = i;
            args[i].count = n;
            args[i].out = &out;
            args[i].finished = &finished;
            ASSERT_TRUE(group.Run(i, FillStrided, &args[i]));
        }
        group.WaitAll(-1);
        ASSERT_EQ(finished.load(), n);
        for (size_t k = 0; k < out.size(); ++k) ASSERT_EQ(out[k], static_cast<int>(k % n) + 1) << k;
    }
    EXPECT_FALSE(group.Run(n, FillStrided, &args[0]));
    EXPECT_FALSE(group.Run(-1, FillStrided, &args[0]));
}

TEST(ThreadGroupParallel, NullFunctionAndArgumentKeepThePreviousOnes)
{
    KThreadGroup group;
    // A fresh worker woken without a job runs nothing and is done again.
    ASSERT_TRUE(group.Run(0, nullptr, nullptr));
    group.WaitAll(-1);
    EXPECT_EQ(group.GetThread(0)->GetState(), KThread::kCreated);

    std::atomic<int> calls(0);
    ASSERT_TRUE(group.Run(0, CountCalls, &calls));
    group.WaitAll(-1);
    ASSERT_TRUE(group.Run(0, static_cast<KThreadJob>(nullptr), nullptr));  // same job, same argument
    group.WaitAll(-1);
    EXPECT_EQ(calls.load(), 2);
    EXPECT_EQ(group.GetThread(0)->GetState(), KThread::kIdle);
}

TEST(ThreadGroupParallel, WaitAllTimesOutWhileAJobRuns)
{
    KThreadGroup group;
    KEvent release(false);
    ASSERT_TRUE(group.Run(0, BlockOn, &release));
    group.WaitAll(20);  // returns although worker 0 is still busy
    EXPECT_FALSE(group.GetThread(0)->GetDoneEvent()->IsSet());
    release.Set();
    // The job must be done with release before the scope ends, since release, declared after
    // group, is destroyed first.
    group.WaitAll(-1);
    EXPECT_TRUE(group.GetThread(0)->GetDoneEvent()->IsSet());
}

TEST(ThreadGroupParallel, DestroyingRightAfterHandingOutJobsEndsCleanly)
{
    // Declared outside the loop, so it outlives each group, whose jobs may still be counting while
    // the group is destroyed.
    std::atomic<int> calls(0);
    for (int round = 0; round < 10; ++round) {
        KThreadGroup group;
        for (int i = 0; i < group.GetCount(); ++i) group.Run(i, CountCalls, &calls);
        // No WaitAll: the workers finish their jobs and then stop.
    }
    EXPECT_GT(calls.load(), 0);
}

TEST(ThreadGroupParallel, WorkerWithoutThreadRunsItsJobOnTheCaller)
{
    // A worker whose thread was never made: its job still runs, and waiting
    // for its done event does not block.
    KThread worker;
    std::atomic<int> calls(0);
    EXPECT_FALSE(worker.HasThread());
    EXPECT_TRUE(worker.Run(CountCalls, &calls));
    // No wait is needed: without a thread, Run has already finished the job when it returns.
    EXPECT_EQ(calls.load(), 1);
    worker.Start();
    ASSERT_TRUE(worker.HasThread());
    EXPECT_TRUE(worker.GetDoneEvent()->IsSet());
    // Null keeps the job and argument from the inline run, so CountCalls is called a second time.
    worker.Run(static_cast<KThreadJob>(nullptr), nullptr);
    worker.GetDoneEvent()->Wait();
    EXPECT_EQ(calls.load(), 2);
}

TEST(EventParallel, ManualResetReleasesEveryWaiter)
{
    KEvent e(false);
    EXPECT_FALSE(e.Wait(5));
    std::atomic<int> woken(0);
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) waiters.emplace_back([&] {
        e.Wait();
        woken.fetch_add(1);
    });
    // Some threads may not have reached Wait yet; as the event stays set, they pass it when they
    // do.
    e.Set();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(woken.load(), 4);
    EXPECT_TRUE(e.IsSet());  // still set after releasing them
    EXPECT_TRUE(e.Wait(0));
    e.Reset();
    EXPECT_FALSE(e.IsSet());

    // Both threads add 1000 below; without the lock, increments could be lost and the sum fall
    // short of 2000.
    KMutex m;
    int shared = 0;
    std::thread a([&] {
        for (int i = 0; i < 1000; ++i) {
            m.Lock();
            ++shared;
            m.Unlock();
        }
    });
    for (int i = 0; i < 1000; ++i) {
        m.Lock();
        ++shared;
        m.Unlock();
    }
    a.join();
    EXPECT_EQ(shared, 2000);
}
