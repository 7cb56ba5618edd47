#include "core/Threads.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace reze {

void populatePages(void* p, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    if (!p || bytes < kFreshPagesLeast) return;
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096);
    // Whole pages only: the partial pages at either end may hold other data.
    const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + page - 1) / page * page;
    const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes) / page * page;
    if (to <= from) return;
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
