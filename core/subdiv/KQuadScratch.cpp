/*
 * Hands out pieces of one block per object by moving an offset forward, and passes large blocks
 * from one object to the next through a single shared slot. A constructor empties the slot if the
 * block there is big enough and otherwise gets a new one; the destructor offers its block back.
 * Pieces are not freed singly: they all end with the object.
 */
#include "core/subdiv/KQuadScratch.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace DorvantaSDK {

namespace {

// Mapped blocks are sized in steps of this, so that the steps of one level,
// asking for a little more or less, can take the same kept block.
const size_t kSizeStep = size_t(2) << 20;
// From this size on a block asks for large pages.
const size_t kLargePagesFrom = size_t(8) << 20;
// Below this a block is an ordinary allocation.
const size_t kMapFrom = size_t(256) << 10;

// Guards the three variables below; g_keptSize is 0 whenever g_kept is null.
std::mutex g_keptLock;
char* g_kept = nullptr;
size_t g_keptSize = 0;
int g_holds = 0;

#if defined(__linux__)
char* MapBlock(size_t size)
{
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    if (size >= kLargePagesFrom) madvise(p, size, MADV_HUGEPAGE);
    return static_cast<char*>(p);
}
void UnmapBlock(char* p, size_t size) { munmap(p, size); }
#else
char* MapBlock(size_t size) { return static_cast<char*>(std::malloc(size)); }
void UnmapBlock(char* p, size_t) { std::free(p); }
#endif

}  // namespace

KQuadScratch::KQuadScratch(size_t bytes) : m_base(nullptr), m_size(0), m_used(0), m_mapped(false)
{
    if (bytes == 0) return;
    if (bytes < kMapFrom) {
        m_base = static_cast<char*>(std::malloc(bytes));
        m_size = m_base ? bytes : 0;
        return;
    }
    // Rounds up to whole steps: 3 MB becomes 4 MB, while exactly 2 MB stays.
    const size_t size = (bytes + kSizeStep - 1) & ~(kSizeStep - 1);
    {
        std::lock_guard<std::mutex> hold(g_keptLock);
        if (g_kept && g_keptSize >= size) {
            m_base = g_kept;
            // The block's full size, which may exceed the request, so a later release records and
            // unmaps all of it.
            m_size = g_keptSize;
            g_kept = nullptr;
            g_keptSize = 0;
        }
    }
    if (!m_base) {
        m_base = MapBlock(size);
        m_size = m_base ? size : 0;
    }
    m_mapped = m_base != nullptr;
}

KQuadScratch::~KQuadScratch()
{
    if (!m_base) return;
    if (!m_mapped) {
        std::free(m_base);
        return;
    }
    // Starts as this block; if this one is kept, the block it displaces is dropped instead. On
    // equal sizes the earlier one stays. Unmapping waits until the lock is released.
    char* drop = m_base;
    size_t dropSize = m_size;
    {
        // Keep the larger of this block and the one kept before.
        std::lock_guard<std::mutex> hold(g_keptLock);
        if ((m_size <= kKeepBytes || g_holds > 0) && (!g_kept || g_keptSize < m_size)) {
            drop = g_kept;
            dropSize = g_keptSize;
            g_kept = m_base;
            g_keptSize = m_size;
        }
    }
    if (drop) UnmapBlock(drop, dropSize);
}

KQuadScratch::Hold::Hold()
{
    std::lock_guard<std::mutex> hold(g_keptLock);
    ++g_holds;
}

KQuadScratch::Hold::~Hold()
{
    char* drop = nullptr;
    size_t dropSize = 0;
    {
        std::lock_guard<std::mutex> hold(g_keptLock);
        if (--g_holds == 0 && g_keptSize > kKeepBytes) {
            drop = g_kept;
            dropSize = g_keptSize;
            g_kept = nullptr;
            g_keptSize = 0;
        }
    }
    if (drop) UnmapBlock(drop, dropSize);
}

void* KQuadScratch::TakeBytes(size_t bytes)
{
    if (!m_base) return nullptr;
    // Rounds the address, not the offset, because malloc may return a base off a 64-byte boundary.
    // With an aligned base and 100 bytes used, the next piece starts at 128.
    const uintptr_t at = (reinterpret_cast<uintptr_t>(m_base) + m_used + kAlign - 1) & ~(uintptr_t)(kAlign - 1);
    const size_t offset = at - reinterpret_cast<uintptr_t>(m_base);
    // Testing offset first keeps the subtraction from wrapping below zero.
    if (offset > m_size || bytes > m_size - offset) return nullptr;
    m_used = offset + bytes;
    return m_base + offset;
}

bool KQuadScratch::Holds(const void* p) const
{
    const char* c = static_cast<const char*>(p);
    return m_base && c >= m_base && c < m_base + m_size;
}

}  // namespace DorvantaSDK
