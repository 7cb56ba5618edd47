#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace DorvantaSDK {

// Asks the system to back the untouched pages of a large fresh block with
// huge pages: a level of millions of faces otherwise takes one page fault
// per 4 KB the first time it is written, which costs about as much as the
// writing. Only whole 2 MB stretches inside the block are advised; smaller
// blocks and other systems are left as they are. Contents are unchanged.
inline void AdviseLargeBlock(void* p, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const uintptr_t kHuge = uintptr_t(1) << 21;
    if (!p || bytes < 2 * kHuge) return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kHuge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

}  // namespace DorvantaSDK
