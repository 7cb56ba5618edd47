#include "core/Threads.h"

#include <sys/mman.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace reze {

#ifdef MADV_POPULATE_WRITE
namespace {

// Whether the first, middle and last of the whole pages [from, to) are in memory.
bool AllThere(uintptr_t from, uintptr_t to, uintptr_t page) {
    const uintptr_t pages = (to - from) / page;
    for (uintptr_t at : {from, from + pages / 2 * page, to - page}) {
        unsigned char in = 0;
        if (mincore(reinterpret_cast<void*>(at), page, &in) != 0 || !(in & 1)) return false;
    }
    return true;
}

}  // namespace
#endif

namespace {

// One thread that drops what it is handed, started at the first block and joined when the program
// ends.
class Releaser {
public:
    ~Releaser() {
        {
            std::lock_guard<std::mutex> l(m_);
            stop_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    void add(std::shared_ptr<const void> block) {
        std::unique_lock<std::mutex> l(m_);
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { run(); });
            } catch (const std::system_error&) {
                l.unlock();
                block.reset();
                return;
            }
        }
        queue_.push_back(std::move(block));
        ++handed_;
        cv_.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> l(m_);
        const size_t upto = handed_;
        cv_.wait(l, [&] { return dropped_ >= upto; });
    }

private:
    void run() {
        std::unique_lock<std::mutex> l(m_);
        for (;;) {
            cv_.wait(l, [this] { return stop_ || !queue_.empty(); });
            if (queue_.empty()) return;
            std::shared_ptr<const void> block = std::move(queue_.front());
            queue_.pop_front();
            l.unlock();
            block.reset();
            l.lock();
            ++dropped_;
            cv_.notify_all();
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::shared_ptr<const void>> queue_;
    size_t handed_ = 0, dropped_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

Releaser& releaser() {
    static Releaser r;
    return r;
}

}  // namespace

void releaseAside(std::shared_ptr<const void> block) {
    if (block) releaser().add(std::move(block));
}

void waitReleased() { releaser().wait(); }

void populatePages(void* p, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    if (!p || bytes < kFreshPagesLeast) return;
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096);
    // Whole pages only: the partial pages at either end may hold other data.
    const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + page - 1) / page * page;
    const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes) / page * page;
    if (to <= from) return;
    // A block the allocator hands out again (its pages there already) needs nothing: a pass for it
    // would only wake threads. Fresh blocks have none of their pages yet.
    if (AllThere(from, to, page)) return;
#ifdef MADV_HUGEPAGE
    if (bytes >= kHugePagesLeast) {
        const uintptr_t hfrom = (from + kHugePage - 1) / kHugePage * kHugePage, hto = to / kHugePage * kHugePage;
        // Advice only: refused (large pages switched off), small pages stay.
        if (hto > hfrom) madvise(reinterpret_cast<void*>(hfrom), hto - hfrom, MADV_HUGEPAGE);
    }
#endif
    // Past four threads they were found to wait on one another in the system.
    const size_t parts = std::min<size_t>(4, hardwareThreads());
    const uintptr_t pages = (to - from) / page;
    runParts(parts, [&](size_t t) {
        const uintptr_t first = from + pages * t / parts * page, last = from + pages * (t + 1) / parts * page;
        // A refusal (an older system) leaves the pages to their first write.
        if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
    });
#else
    (void)p;
    (void)bytes;
#endif
}

}  // namespace reze
