#pragma once

#include <cstddef>

namespace DorvantaSDK {

// Memory for the temporary arrays of one quad subdivision step (the new
// level's values, flags, quads, child records and vertex-quad lists), carved
// from one block. Every fresh 4 KB page costs a page fault when it is first
// written, and on the smaller levels those faults take longer than the
// step's own work. So a large block is backed by 2 MB pages (one fault per
// 2 MB), and the last block released, up to kKeepBytes, is kept for the next
// step, which then writes pages that are already there. A small request is
// an ordinary allocation.
//
// Take hands out 64-byte aligned pieces in order; the memory is not zeroed
// (a kept block holds the previous step's data). Thread-safe: steps on
// different threads each get a block of their own.
class KQuadScratch {
public:
    static const size_t kKeepBytes = size_t(32) << 20;

    // A block of at least bytes; when none can be had, Take returns null.
    explicit KQuadScratch(size_t bytes);
    ~KQuadScratch();

    // n entries of T (trivially constructible); null when the block has no
    // room left.
    template <class T>
    T* Take(size_t n)
    {
        return static_cast<T*>(TakeBytes(sizeof(T) * n));
    }
    void* TakeBytes(size_t bytes);
    // Whether p points into the block.
    bool Holds(const void* p) const;

    // Bytes Take(n) of T uses at most, for summing a step's needs.
    template <class T>
    static size_t Room(size_t n)
    {
        return sizeof(T) * n + kAlign;
    }

private:
    static const size_t kAlign = 64;
    char* m_base;
    size_t m_size;
    size_t m_used;
    bool m_mapped;

    KQuadScratch(const KQuadScratch&) = delete;
    KQuadScratch& operator=(const KQuadScratch&) = delete;
};

}  // namespace DorvantaSDK
