#include "core/foundation/KFreshPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "core/foundation/KParallelFor.h"

namespace DorvantaSDK {

namespace {

// Threads that give one block's pages back.
const int kReleaseThreads = 4;

}  // namespace

#ifdef MADV_POPULATE_WRITE
namespace {

// Blocks at least this large are asked to be backed by large pages of this size.
const size_t kLargePagesLeast = size_t(8) << 20;
const uintptr_t kLargePage = uintptr_t(2) << 20;

// Threads that populate one block: past four they were found to wait on one another in the
// system (a 256 MB block: 0.27 ms a megabyte on one thread, 0.12-0.17 on four, 0.21-0.27 on eight).
const int kPrefaultThreads = 4;

// Whether the first, middle and last of the whole pages [from, to) are in memory.
bool AllThere(uintptr_t from, uintptr_t to, uintptr_t page)
{
    const uintptr_t pages = (to - from) / page;
    for (uintptr_t at : {from, from + pages / 2 * page, to - page}) {
        unsigned char in = 0;
        if (mincore(reinterpret_cast<void*>(at), page, &in) != 0 || !(in & 1)) return false;
    }
    return true;
}

}  // namespace
#endif

void KPrefault(void* p, size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    if (!p || bytes < kFreshPagesLeast) return;
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096);
    // Whole pages only: the partial pages at either end may be shared with other data.
    const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + page - 1) / page * page;
    const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes) / page * page;
    if (to <= from) return;
    // A block the allocator hands out again (its pages there already) needs nothing: a pass for it
    // would only wake threads. Fresh blocks have none of their pages yet.
    if (AllThere(from, to, page)) return;
#ifdef MADV_HUGEPAGE
    // A large block's whole large pages are asked for as such: on some machines the first touch
    // of every small page costs several microseconds more even once populated, one touch at a
    // time across threads; a large page pays it once. Advice only: refused, small pages stay.
    if (bytes >= kLargePagesLeast) {
        const uintptr_t lfrom = (from + kLargePage - 1) / kLargePage * kLargePage;
        const uintptr_t lto = to / kLargePage * kLargePage;
        if (lto > lfrom) madvise(reinterpret_cast<void*>(lfrom), lto - lfrom, MADV_HUGEPAGE);
    }
#endif
    const uintptr_t pages = (to - from) / page;
    KParallelFor(kPrefaultThreads, 1, [&](int b, int e) {
        const uintptr_t first = from + pages * uintptr_t(b) / kPrefaultThreads * page;
        const uintptr_t last = from + pages * uintptr_t(e) / kPrefaultThreads * page;
        // A refusal (an older system) leaves the pages to their first write.
        if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
    });
#else
    (void)p;
    (void)bytes;
#endif
}

void KReleasePages(void* p, size_t bytes)
{
    if (!p || bytes < kReleasePagesLeast) return;
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096);
    const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + page - 1) / page * page;
    const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes) / page * page;
    if (to <= from) return;
    const uintptr_t pages = (to - from) / page;
    KParallelFor(kReleaseThreads, 1, [&](int b, int e) {
        const uintptr_t first = from + pages * uintptr_t(b) / kReleaseThreads * page;
        const uintptr_t last = from + pages * uintptr_t(e) / kReleaseThreads * page;
        // A refusal leaves the pages to the free that follows.
        if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    });
}

}  // namespace DorvantaSDK
