#pragma once
// Large blocks whose fresh pages the worker pool makes ready before the calling thread fills them.
//
// A block of many megabytes that the system hands out fresh costs a page fault for every 4 KB the
// first time it is written: at a million vertices the arrays a step makes (tens of megabytes each)
// spent more time in those faults on the calling thread than in the work that filled them. Here the
// pages are populated on a few of the pool's threads at once; the fill that follows runs on pages
// that are already there.

#include <cstddef>
#include <vector>

namespace DorvantaSDK {

// Blocks smaller than this are left to the thread that fills them.
const size_t kFreshPagesLeast = size_t(2) << 20;

// Has the system give every whole page of [p, p + bytes) its memory now, on a few of the pool's
// threads, without changing a byte of what the block holds (pages already there stay as they are).
// Does nothing for a block below kFreshPagesLeast, or where the system cannot do it: the pages
// are then faulted in by their first write, as without it.
void KPrefault(void* p, size_t bytes);

// Blocks smaller than this are freed whole by the thread that frees them.
const size_t kReleasePagesLeast = size_t(64) << 20;

// Gives the whole pages of [p, p + bytes) back to the system on a few of the pool's threads: the
// calling thread's free of a block of hundreds of megabytes then has little left to do (freeing
// 500 MB at once took 20-25 ms of the thread). The block's bytes are lost (they read as zeros): for
// a block about to be freed only. Does nothing for a block below kReleasePagesLeast.
void KReleasePages(void* p, size_t bytes);

// Reserves room for v to grow to n entries and populates the pages of the growth first
// (KPrefault), when the growth is large and does not fit the room v has.
template <class T, class A>
void KReserveFresh(std::vector<T, A>& v, size_t n)
{
    if (n > v.capacity() && (n - v.size()) * sizeof(T) >= kFreshPagesLeast) {
        v.reserve(n);
        KPrefault(v.data() + v.size(), (n - v.size()) * sizeof(T));
    }
}

// v.resize(n), the room for a large growth reserved and its pages populated first: the same
// entries as resize gives, the same capacity or more.
template <class T, class A>
void KResizeFresh(std::vector<T, A>& v, size_t n)
{
    KReserveFresh(v, n);
    v.resize(n);
}

// v.resize(n, value), room for a large growth reserved and populated first as above.
template <class T, class A>
void KResizeFresh(std::vector<T, A>& v, size_t n, const T& value)
{
    KReserveFresh(v, n);
    v.resize(n, value);
}

// v.assign(n, value), room for it reserved and populated first as KResizeFresh does.
template <class T, class A>
void KAssignFresh(std::vector<T, A>& v, size_t n, const T& value)
{
    if (n > v.capacity() && n * sizeof(T) >= kFreshPagesLeast) {
        v.clear();
        v.reserve(n);
        KPrefault(v.data(), n * sizeof(T));
    }
    v.assign(n, value);
}

}  // namespace DorvantaSDK
