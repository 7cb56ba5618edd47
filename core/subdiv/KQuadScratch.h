#pragma once

#include <cstddef>

namespace DorvantaSDK {

// Memory for the temporary arrays of one quad subdivision step (the new
// level's values, flags, quads, child records and vertex-quad lists), carved
// from one block. Every fresh page costs a page fault when it is first
// written, and on the smaller levels those faults take longer than the
// step's own work. So the last block released, up to kKeepBytes, is kept for
// the next step, which then writes pages that are already there; while a
// Hold lives, the last block is kept whatever its size. A small request is
// an ordinary allocation.
//
// A block of 8 MB or more asks for 2 MB pages: the first level of a
// 200,000-vertex mesh wrote some 40 MB of fresh scratch, ten thousand 4 KB
// page faults, and the step took 3.6 times as long as with 2 MB pages
// (medians of six runs on a loaded virtual machine). Advice only: where the
// system has none to give, the pages stay small.
//
// Take hands out 64-byte aligned pieces in order; the memory is not zeroed
// (a kept block holds the previous step's data). Thread-safe: steps on
// different threads each get a block of their own.
class KQuadScratch {
public:
    static const size_t kKeepBytes = size_t(32) << 20;

    // Keeps the last block released, of any size, until the last Hold ends:
    // the steps of one new level (its positions, UVs, deltas, colours) each
    // take a block of about the same size. Thread-safe; holds may nest.
    class Hold {
    public:
        Hold();
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    };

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
