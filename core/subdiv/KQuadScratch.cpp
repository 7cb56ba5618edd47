#include "core/subdiv/KQuadScratch.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace DorvantaSDK {

namespace {

const size_t kLargePage = size_t(2) << 20;
// Below this a block is an ordinary allocation: a large page would cost
// more than the few small pages it replaces.
const size_t kMapFrom = size_t(256) << 10;

std::mutex g_keptLock;
char* g_kept = nullptr;
size_t g_keptSize = 0;

#if defined(__linux__)
// A block of size bytes (a multiple of kLargePage) aligned to kLargePage,
// so that every large page of it can be backed as one.
char* MapBlock(size_t size)
{
    const size_t span = size + kLargePage;
    void* p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(p);
    const uintptr_t aligned = (begin + kLargePage - 1) & ~(uintptr_t)(kLargePage - 1);
    if (aligned > begin) munmap(p, aligned - begin);
    const uintptr_t end = begin + span, used = aligned + size;
    if (end > used) munmap(reinterpret_cast<void*>(used), end - used);
#if defined(MADV_HUGEPAGE)
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<char*>(aligned);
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
    const size_t size = (bytes + kLargePage - 1) & ~(kLargePage - 1);
    {
        std::lock_guard<std::mutex> hold(g_keptLock);
        if (g_kept && g_keptSize >= size) {
            m_base = g_kept;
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
    char* drop = m_base;
    size_t dropSize = m_size;
    if (m_size <= kKeepBytes) {
        // Keep the larger of this block and the one kept before.
        std::lock_guard<std::mutex> hold(g_keptLock);
        if (!g_kept || g_keptSize < m_size) {
            drop = g_kept;
            dropSize = g_keptSize;
            g_kept = m_base;
            g_keptSize = m_size;
        }
    }
    if (drop) UnmapBlock(drop, dropSize);
}

void* KQuadScratch::TakeBytes(size_t bytes)
{
    if (!m_base) return nullptr;
    const uintptr_t at = (reinterpret_cast<uintptr_t>(m_base) + m_used + kAlign - 1) & ~(uintptr_t)(kAlign - 1);
    const size_t offset = at - reinterpret_cast<uintptr_t>(m_base);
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
