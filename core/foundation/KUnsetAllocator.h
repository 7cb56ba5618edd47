#pragma once
// An allocator that leaves the items a vector grows by as they are.

#include <memory>
#include <new>
#include <utility>

namespace DorvantaSDK {

// For arrays sized first and then written item by item (on the workers, or
// through pointers): resize gives the new items no value, so their memory is
// written once, by whoever fills it, instead of zeroed first.
template <class T>
struct KUnsetAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = KUnsetAllocator<U>;
    };
    KUnsetAllocator() = default;
    template <class U>
    KUnsetAllocator(const KUnsetAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

}  // namespace DorvantaSDK
