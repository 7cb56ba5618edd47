#pragma once

#include <cstddef>
#include <new>
#include <vector>

#include "core/foundation/KParallelFor.h"

namespace DorvantaSDK {

// An allocator for large scratch and record arrays that are sized on the calling thread. A fresh
// block of megabytes comes from the system as pages that the kernel zeroes at their first touch;
// a vector sized on one thread takes every one of those faults there, one after another. This
// allocator touches a large block's pages on the worker pool first (one byte a page), so the
// vector's own fill runs over pages already in memory. What a vector holds is the same as with
// the standard allocator.
template <class T>
class KTouchedAllocator {
public:
    using value_type = T;

    KTouchedAllocator() = default;
    template <class U>
    KTouchedAllocator(const KTouchedAllocator<U>&)
    {
    }

    T* allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        T* p = static_cast<T*>(::operator new(bytes));
        if (bytes >= kTouchFrom) TouchPages(p, bytes);
        return p;
    }
    void deallocate(T* p, std::size_t) { ::operator delete(p); }

    template <class U>
    bool operator==(const KTouchedAllocator<U>&) const
    {
        return true;
    }
    template <class U>
    bool operator!=(const KTouchedAllocator<U>&) const
    {
        return false;
    }

private:
    static constexpr std::size_t kTouchFrom = std::size_t(512) << 10;

    static void TouchPages(void* block, std::size_t bytes)
    {
        const std::size_t kPage = 4096, kChunk = std::size_t(64) << 10;
        char* base = static_cast<char*>(block);
        const int chunks = static_cast<int>((bytes + kChunk - 1) / kChunk);
        KParallelFor(chunks, 4, [&](int begin, int end) {
            const std::size_t to = std::min(bytes, static_cast<std::size_t>(end) * kChunk);
            for (std::size_t at = static_cast<std::size_t>(begin) * kChunk; at < to; at += kPage)
                *reinterpret_cast<volatile char*>(base + at) = 0;
        });
    }
};

// A vector whose large blocks are touched on the pool when it grows.
template <class T>
using KTouchedVector = std::vector<T, KTouchedAllocator<T>>;

}  // namespace DorvantaSDK
