#pragma once

#include <vector>

#include "core/foundation/KThread.h"

namespace DorvantaSDK {

// The number of processors the system lets this process use (at least 1),
// fixed at the first call: the worker count of every group and the number
// of ranges a pass is split into.
int GetProcessorCount();

// The worker pool: one persistent KThread per processor, started at
// construction and reused for every pass. A pass:
//
//   int n = GetProcessorCount();
//   std::vector<PassArgs> args(n);            // worker index i, n, inputs
//   for (int i = 0; i < n; ++i) group.Run(i, PassFunction, &args[i]);
//   group.WaitAll(-1);                         // every job has returned
//
// Each pass function touches only the items its index selects, so workers
// write disjoint slots and take no lock. Run and WaitAll are called from
// one thread, and a new pass only after WaitAll of the previous one.
class KThreadGroup {
public:
    explicit KThreadGroup(KThreadProc defaultProc = nullptr);
    virtual ~KThreadGroup();
    KThreadGroup(const KThreadGroup&) = delete;
    KThreadGroup& operator=(const KThreadGroup&) = delete;

    // Hands the job to worker i; false when there is no worker i.
    virtual bool Run(int i, KThreadProc proc, void* arg);
    virtual bool Run(int i, KThreadJob job, void* arg);
    bool Run(int i, std::nullptr_t, void* arg) { return Run(i, static_cast<KThreadProc>(nullptr), arg); }
    // Waits until every worker's done event is set, or the time-out (in
    // milliseconds, negative for none) passes.
    virtual void WaitAll(int timeoutMs = -1);

    int GetCount() const { return static_cast<int>(m_threads.size()); }
    KThread* GetThread(int i) const { return i >= 0 && i < GetCount() ? m_threads[i] : nullptr; }

private:
    std::vector<KThread*> m_threads;
};

}  // namespace DorvantaSDK
