#include "core/foundation/KParallelFor.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/foundation/KEvent.h"
#include "core/foundation/KFreshPages.h"
#include "core/foundation/KThreadGroup.h"

namespace DorvantaSDK {

namespace {

// The pass the pool works on. Ranges are claimed, not assigned: every
// woken worker and the calling thread take the next unclaimed range until
// none is left, so a worker that the system wakes late (a loaded machine)
// finds its ranges run by the others instead of holding up the pass. The
// claim word packs the pass's number, its range count and the next range:
// a worker that wakes after its pass is over claims nothing from it and
// never touches that pass's body. Which thread runs a range does not change
// what the range computes.
struct Pass {
    std::atomic<uint64_t> claim{0};
    std::atomic<int> done{0};  // ranges finished in the current pass
    // Valid while a claimed range of the current pass runs: set before the
    // claim word that publishes the pass.
    const std::function<void(int, int)>* body = nullptr;
    int count = 0;
    KEvent finished;  // set by whoever finishes the last range
};

const uint64_t kMaxRanges = 0xffff;

// The most ranges a pass is split into per worker.
const int kRangesPerWorker = 4;

uint64_t Pack(uint64_t pass, uint64_t ranges, uint64_t next) { return (pass << 32) | (ranges << 16) | next; }

// Claims and runs ranges until none is left unclaimed; true when this
// thread finished the pass's last range.
bool Work(Pass& p)
{
    bool last = false;
    uint64_t c = p.claim.load(std::memory_order_acquire);
    for (;;) {
        const int ranges = int((c >> 16) & kMaxRanges);
        const int r = int(c & kMaxRanges);
        if (r >= ranges) return last;
        if (!p.claim.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel, std::memory_order_acquire))
            continue;
        const int begin = int((long long)p.count * r / ranges);
        const int end = int((long long)p.count * (r + 1) / ranges);
        if (begin < end) (*p.body)(begin, end);
        if (p.done.fetch_add(1, std::memory_order_acq_rel) + 1 == ranges) {
            last = true;
            p.finished.Set();
        }
        c = p.claim.load(std::memory_order_acquire);
    }
}

void RunPass(void* arg) { static_cast<void>(Work(*static_cast<Pass*>(arg))); }

// Set when the pool is destroyed at the process's end. Objects that static
// destructors free after that (a tree cached by a static made before the
// pool) still split their work: it then runs on the calling thread.
bool g_poolGone = false;

// The pool is made on first use and lives until the process ends; its
// destructor stops and joins the workers.
// The workers are joined before the pass they read goes.
struct PoolHolder {
    Pass pass;
    KThreadGroup group;
    ~PoolHolder() { g_poolGone = true; }
};

PoolHolder& Pool() {
    static PoolHolder pool;
    return pool;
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

int KParallelProcessorCount()
{
    const int pool = KParallelWorkerCount();
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return pool;
    return std::min(pool, std::max(1, CPU_COUNT(&set)));
}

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

#ifdef DORVANTA_STEP_PHASES
namespace {
std::atomic<int64_t> g_handOvers{0};
}

// The passes handed to the pool's workers so far (read by the step phase
// timers).
int64_t KParallelHandOvers() { return g_handOvers.load(std::memory_order_relaxed); }
#endif

void KParallelFor(int count, int minPerWorker, const std::function<void(int, int)>& body) {
    if (count <= 0) return;
    const int workers = KParallelWorkerCount();
    if (minPerWorker < 1) minPerWorker = 1;
    // A few ranges per worker: a thread that the system runs late, or
    // that shares its processor, leaves the ranges it has not claimed to
    // the others, and the pass waits for one small range at most.
    int ranges = count / minPerWorker;
    if (ranges > workers * kRangesPerWorker) ranges = workers * kRangesPerWorker;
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
    PoolHolder& pool = Pool();
    Pass& p = pool.pass;
    if (ranges > int(kMaxRanges)) ranges = int(kMaxRanges);
    p.done.store(0, std::memory_order_relaxed);
    p.finished.Reset();
    p.body = &body;
    p.count = count;
    const uint64_t number = (p.claim.load(std::memory_order_relaxed) >> 32) + 1;
    p.claim.store(Pack(number & 0xffffffffu, uint64_t(ranges), 0), std::memory_order_release);
    // Only as many workers as there are ranges are woken, less one: this
    // thread, which would otherwise only wait, takes ranges too. Nor more
    // than the processors this thread may run on: the ranges are claimed,
    // so the woken threads take them all, and a thread with no processor
    // free would only hold a claimed range up.
    const int woken = std::min(ranges, KParallelProcessorCount()) - 1;
#ifdef DORVANTA_STEP_PHASES
    if (woken > 0) g_handOvers.fetch_add(1, std::memory_order_relaxed);
#endif
    for (int i = 0; i < woken && i < pool.group.GetCount(); ++i) pool.group.Run(i, RunPass, &p);
    // Unless this thread finished the last range, a worker that claimed one
    // finishes it and sets the event; waiting for that event (not only for
    // the count) keeps its late Set out of the next pass.
    if (!Work(p)) p.finished.Wait();
}

namespace {

// Calls fill(from, to) for the byte ranges of a block of `bytes`: one call
// below a megabyte, where one thread is done sooner than a pass starts, else
// slices of a quarter megabyte on the pool. A block of a few megabytes is
// worth the pass: copied or zeroed into fresh pages, each page's first touch
// costs the kernel's fault and zeroing on whichever thread touches it.
template <class Fill>
void ForSlices(size_t bytes, const Fill& fill)
{
    const size_t kSlice = size_t(256) << 10;
    if (bytes < 4 * kSlice) {
        fill(size_t(0), bytes);
        return;
    }
    const int slices = (int)((bytes + kSlice - 1) / kSlice);
    KParallelFor(slices, 1, [&](int b, int e) {
        const size_t from = (size_t)b * kSlice;
        fill(from, std::min(bytes, (size_t)e * kSlice));
    });
}

}  // namespace

void KParallelCopy(void* dst, const void* src, size_t bytes) {
    if (!dst || !src || bytes == 0) return;
    // A fresh destination's faults would fall on every slice's thread, the calling one among them:
    // its pages are had first, a few threads at once, at a fraction of a fault's cost each.
    KPrefault(dst, bytes);
    ForSlices(bytes, [dst, src](size_t from, size_t to) {
        std::memcpy(static_cast<char*>(dst) + from, static_cast<const char*>(src) + from, to - from);
    });
}

void KParallelZero(void* dst, size_t bytes) {
    if (!dst || bytes == 0) return;
    KPrefault(dst, bytes);
    ForSlices(bytes, [dst](size_t from, size_t to) { std::memset(static_cast<char*>(dst) + from, 0, to - from); });
}

void KParallelTasks(std::initializer_list<std::function<void()>> tasks) {
    const std::function<void()>* first = tasks.begin();
    KParallelFor((int)tasks.size(), 1, [first](int begin, int end) {
        for (int i = begin; i < end; ++i) first[i]();
    });
}

}  // namespace DorvantaSDK
