#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/foundation/KParallelFor.h"

namespace DorvantaSDK {

// Helpers for the malloc'd arrays that stream readers adopt.
namespace KBlockArray {

// Makes arr hold newCount zeroed elements: an array whose count is unchanged
// is kept, any other is freed and allocated anew. A count of 0 (or below)
// leaves no array. On failure the array is missing and the count 0; false.
template <class T>
bool AllocZeroed(T*& arr, int& count, int newCount)
{
    if (newCount <= 0) {
        std::free(arr);
        arr = nullptr;
        count = 0;
        return newCount == 0;
    }
    if (arr && count != newCount) {
        std::free(arr);
        arr = nullptr;
    }
    if (arr) {
        // Kept at its size: only a reused array needs clearing; calloc's pages come zeroed.
        std::memset(static_cast<void*>(arr), 0, static_cast<size_t>(newCount) * sizeof(T));
    } else {
        arr = static_cast<T*>(std::calloc(static_cast<size_t>(newCount), sizeof(T)));
        if (!arr) {
            count = 0;
            return false;
        }
    }
    count = newCount;
    return true;
}

// A malloc'd copy of n elements (null for n <= 0 or on failure).
template <class T>
T* Duplicate(const T* src, int n)
{
    if (!src || n <= 0) return nullptr;
    const size_t bytes = static_cast<size_t>(n) * sizeof(T);
    T* p = static_cast<T*>(std::malloc(bytes));
    if (p) KParallelCopy(static_cast<void*>(p), src, bytes);
    return p;
}

// Copies the elements both arrays hold (the smaller count) from src to dst.
template <class T>
void CopyCommon(T* dst, int dstCount, const T* src, int srcCount)
{
    int n = dstCount < srcCount ? dstCount : srcCount;
    if (dst && src && n > 0) std::memmove(static_cast<void*>(dst), src, static_cast<size_t>(n) * sizeof(T));
}

// Grows or shrinks arr to n elements keeping its content; false (arr
// unchanged) when memory runs out.
template <class T>
bool Resize(T*& arr, int n)
{
    if (n <= 0) {
        std::free(arr);
        arr = nullptr;
        return true;
    }
    void* p = std::realloc(arr, static_cast<size_t>(n) * sizeof(T));
    if (!p) return false;
    arr = static_cast<T*>(p);
    return true;
}

// Frees a malloc'd block shared by several holders once the last lets go.
// Checked builds note what the block held when it was first shared and stop
// when it was written while shared: a holder changes a shared block only by
// copying it first (CopyShared).
template <class T>
struct SharedDeleter {
    size_t bytes = 0;
#ifndef NDEBUG
    uint64_t sum = 0;
#endif
    // Only ever compared with another sum of the same block: eight bytes a step where the block
    // is aligned for it (a malloc'd one is), since the check runs on every share and every copy of
    // a level's faces. Each step is a one-to-one map of the sum for a given word, so a change to a
    // single word always changes it.
    static uint64_t Sum(const void* p, size_t n)
    {
        typedef uint64_t __attribute__((__may_alias__)) Word;
        uint64_t h = 1469598103934665603ull;
        const unsigned char* b = static_cast<const unsigned char*>(p);
        size_t i = 0;
        if (reinterpret_cast<uintptr_t>(b) % alignof(uint64_t) == 0)
            for (const Word* w = reinterpret_cast<const Word*>(b); i + sizeof(Word) <= n; i += sizeof(Word), ++w)
                h = (h ^ *w) * 1099511628211ull;
        for (; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
        return h;
    }
    void Check(const T* p) const
    {
#ifndef NDEBUG
        if (p && Sum(p, bytes) != sum) {
            std::fprintf(stderr, "KBlockArray: a block shared between copies was written in place\n");
            std::abort();
        }
#else
        (void)p;
#endif
    }
    void operator()(T* p) const
    {
        Check(p);
        std::free(p);
    }
};

inline std::mutex& ShareMutex()
{
    static std::mutex m;
    return m;
}

// The shared form of a holder's block p of n elements, made on first use
// (share holds it from then on, for every copy to take); null for no block.
template <class T>
std::shared_ptr<T> ShareOf(std::shared_ptr<T>& share, T* p, int n)
{
    if (!p || n <= 0) return nullptr;
    std::lock_guard<std::mutex> lock(ShareMutex());
    if (!share) {
        SharedDeleter<T> d;
        d.bytes = sizeof(T) * (size_t)n;
#ifndef NDEBUG
        d.sum = SharedDeleter<T>::Sum(p, d.bytes);
#endif
        share = std::shared_ptr<T>(p, d);
    }
    return share;
}

// A holder's own malloc'd copy of its shared block, all the elements it was
// shared with (null for none), in `own`; the holder lets go of the shared one.
// False when the copy cannot be had: the holder keeps the shared block then,
// and must not write it.
template <class T>
bool CopyShared(std::shared_ptr<T>& share, T*& own)
{
    const SharedDeleter<T>* d = std::get_deleter<SharedDeleter<T>>(share);
    const int n = d ? (int)(d->bytes / sizeof(T)) : 0;
    own = n > 0 ? Duplicate(share.get(), n) : nullptr;
    if (n > 0 && !own) return false;
    if (d) d->Check(share.get());
    share.reset();
    return true;
}

}  // namespace KBlockArray
}  // namespace DorvantaSDK
