#include "core/foundation/KThreadGroup.h"

#include <chrono>
#include <thread>

#include <sched.h>

namespace DorvantaSDK {

int GetProcessorCount()
{
    // The processors this process may run on (a process started under
    // taskset or in a limited container sees fewer than the machine has),
    // counted once: the pool and every pass's records are sized by it, so
    // it must not change when a thread is pinned later.
    static const int count = [] {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
            const int n = CPU_COUNT(&allowed);
            if (n > 0) return n;
        }
        const unsigned n = std::thread::hardware_concurrency();
        return n ? static_cast<int>(n) : 1;
    }();
    return count;
}

KThreadGroup::KThreadGroup(KThreadProc defaultProc)
{
    int n = GetProcessorCount();
    m_threads.reserve(n);
    for (int i = 0; i < n; ++i) m_threads.push_back(new KThread(defaultProc, nullptr, 0, 0, false));
    // A worker whose thread cannot be made stays in the group and runs its
    // jobs on the caller's thread (see KThread::Run).
    for (KThread* t : m_threads) t->Start();
}

KThreadGroup::~KThreadGroup()
{
    for (KThread* t : m_threads) delete t;
}

bool KThreadGroup::Run(int i, KThreadProc proc, void* arg)
{
    KThread* t = GetThread(i);
    return t ? t->Run(proc, arg) : false;
}

bool KThreadGroup::Run(int i, KThreadJob job, void* arg)
{
    KThread* t = GetThread(i);
    return t ? t->Run(job, arg) : false;
}

void KThreadGroup::WaitAll(int timeoutMs)
{
    // Only this thread resets done events, so waiting for them one after
    // the other is waiting for all of them at once.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (KThread* t : m_threads) {
        KEvent* done = t ? t->GetDoneEvent() : nullptr;
        if (!done) continue;
        if (timeoutMs < 0) {
            done->Wait();
            continue;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!done->Wait(left.count() > 0 ? static_cast<int>(left.count()) : 0)) return;
    }
}

}  // namespace DorvantaSDK
