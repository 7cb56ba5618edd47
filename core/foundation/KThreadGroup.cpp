#include "core/foundation/KThreadGroup.h"

#include <chrono>
#include <thread>

namespace DorvantaSDK {

int GetProcessorCount()
{
    unsigned n = std::thread::hardware_concurrency();
    return n ? static_cast<int>(n) : 1;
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
