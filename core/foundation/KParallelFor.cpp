#include "core/foundation/KParallelFor.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/foundation/KThreadGroup.h"

namespace DorvantaSDK {

namespace {

struct RangeJob {
    const std::function<void(int, int)>* body;
    int begin, end;
};

void RunRange(void* arg) {
    RangeJob* job = static_cast<RangeJob*>(arg);
    if (job->begin < job->end) (*job->body)(job->begin, job->end);
}

// Set when the pool is destroyed at the process's end. Objects that static
// destructors free after that (a tree cached by a static made before the
// pool) still split their work: it then runs on the calling thread.
bool g_poolGone = false;

// The pool is made on first use and lives until the process ends; its
// destructor stops and joins the workers.
struct PoolHolder {
    KThreadGroup group;
    ~PoolHolder() { g_poolGone = true; }
};

KThreadGroup& Pool() {
    static PoolHolder pool;
    return pool.group;
}

std::mutex& PoolLock() {
    static std::mutex lock;
    return lock;
}

// Set on the thread that holds the pool for a pass, so that a nested call
// there (a job the pool ran on the caller's thread) runs inline instead of
// locking again.
thread_local bool t_holdsPool = false;

}  // namespace

int KParallelWorkerCount() { return GetProcessorCount(); }

int KParallelRangeCount(int count, int minPerRange)
{
    if (count <= 0) return 0;
    if (minPerRange < 1) minPerRange = 1;
    const int ranges = std::min(count / minPerRange, KParallelWorkerCount());
    return std::max(ranges, 1);
}

int KParallelRanges(int count, int minPerRange, const std::function<void(int, int, int)>& body)
{
    const int ranges = KParallelRangeCount(count, minPerRange);
    if (ranges == 1) body(0, 0, count);
    if (ranges <= 1) return ranges;
    KParallelFor(ranges, 1, [&](int first, int last) {
        for (int r = first; r < last; ++r)
            body(r, (int)((long long)count * r / ranges), (int)((long long)count * (r + 1) / ranges));
    });
    return ranges;
}

void KParallelFor(int count, int minPerWorker, const std::function<void(int, int)>& body) {
    if (count <= 0) return;
    const int workers = KParallelWorkerCount();
    if (minPerWorker < 1) minPerWorker = 1;
    int ranges = count / minPerWorker;
    if (ranges > workers) ranges = workers;
    if (ranges <= 1 || g_poolGone) {
        body(0, count);
        return;
    }
    if (t_holdsPool) {
        body(0, count);
        return;
    }
    std::unique_lock<std::mutex> held(PoolLock(), std::try_to_lock);
    if (!held.owns_lock()) {
        body(0, count);
        return;
    }
    struct Holding {
        Holding() { t_holdsPool = true; }
        ~Holding() { t_holdsPool = false; }
    } holding;
    KThreadGroup& pool = Pool();
    std::vector<RangeJob> jobs((size_t)ranges);
    for (int i = 0; i < ranges; ++i) {
        jobs[i].body = &body;
        jobs[i].begin = (int)((long long)count * i / ranges);
        jobs[i].end = (int)((long long)count * (i + 1) / ranges);
    }
    // Only as many workers as there are ranges are woken, less one: the
    // last range runs here, on the thread that would otherwise only wait.
    // Ranges beyond the pool's workers (none in practice) run here too.
    int handed = 0;
    for (int i = 0; i + 1 < ranges && i < pool.GetCount(); ++i, ++handed) pool.Run(i, RunRange, &jobs[i]);
    for (int i = handed; i < ranges; ++i) RunRange(&jobs[i]);
    pool.WaitAll(-1);
}

}  // namespace DorvantaSDK
