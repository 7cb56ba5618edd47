#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <vector>

namespace DorvantaSDK {

// Runs body(begin, end) over [0, count) split into contiguous ranges, up to
// four per worker of a process-wide worker pool (KThreadGroup), each of at
// least minPerWorker items, and returns when every range is done. A pass
// wakes at most one worker per range, less one; they and the calling thread
// claim the ranges one at a time, so a range whose worker the system wakes
// late, or runs beside another process, is run by the others. Small counts
// (below minPerWorker per worker), and calls made
// while the pool is busy with another pass (from another thread, or from
// inside a body), run inline on the calling thread instead, so a pass never
// waits for the pool. The bodies must write disjoint data.
void KParallelFor(int count, int minPerWorker, const std::function<void(int begin, int end)>& body);

// The number of workers of the pool (the processors the process may use
// when the pool is made).
int KParallelWorkerCount();

// The processors the calling thread may run on now, at most
// KParallelWorkerCount(): fewer when the process was held to fewer
// processors after the pool was made. A pass that runs more threads than
// this at once has them wait on one another.
int KParallelProcessorCount();

// The number of ranges KParallelRanges splits count items into: one per
// worker at most, each of at least minPerRange items (1 when the count is
// too small to split, 0 when it is empty).
int KParallelRangeCount(int count, int minPerRange);

// Runs body(range, begin, end) for the KParallelRangeCount ranges of
// [0, count), range r being [count * r / R, count * (r + 1) / R), on the
// pool as KParallelFor does, and returns R. The range number lets a body
// keep a result per range that the caller merges in range order, so the
// merged result does not depend on which worker ran what.
int KParallelRanges(int count, int minPerRange, const std::function<void(int range, int begin, int end)>& body);

// Calls visit(i, parts) for every i of [0, count), in stretches of `least`
// items that the pool's threads claim as KParallelFor hands out its ranges
// (one stretch at a time when there are few, a range of several when there
// are many); visit appends what it lists for i to parts[0 .. lists - 1], the
// stretch's own lists. Appends each list k of the stretches to out[k] in
// stretch order: the lists one thread visiting every i in turn makes,
// whoever ran which stretch.
template <class Visit>
void KParallelLists(int count, int least, size_t lists, const Visit& visit, std::vector<int>* out)
{
    if (count <= 0 || lists == 0) return;
    const int stretch = int(std::min<long long>(std::max(least, 1), count));
    const int stretches = (count - 1) / stretch + 1;
    std::vector<std::vector<int>> parts(static_cast<size_t>(stretches) * lists);
    KParallelFor(stretches, 1, [&](int first, int last) {
        for (int s = first; s < last; ++s) {
            std::vector<int>* part = parts.data() + static_cast<size_t>(s) * lists;
            // Summed wide: the last stretch may end past INT_MAX.
            const int begin = s * stretch;
            const int end = int(std::min<long long>(count, (long long)begin + stretch));
            for (int i = begin; i < end; ++i) visit(i, part);
        }
    });
    for (size_t k = 0; k < lists; ++k) {
        size_t total = out[k].size();
        for (int s = 0; s < stretches; ++s) total += parts[static_cast<size_t>(s) * lists + k].size();
        out[k].reserve(total);
        for (int s = 0; s < stretches; ++s) {
            const std::vector<int>& part = parts[static_cast<size_t>(s) * lists + k];
            out[k].insert(out[k].end(), part.begin(), part.end());
        }
    }
}

// KParallelLists with one list: visit(i, part) appends what it lists for i
// to part, and out receives the stretches' lists in stretch order.
template <class Visit>
void KParallelList(int count, int least, const Visit& visit, std::vector<int>& out)
{
    KParallelLists(count, least, 1, [&](int i, std::vector<int>* part) { visit(i, *part); }, &out);
}

// Copies bytes from src to dst (not overlapping), a large block on the pool
// in slices, the fresh pages of a destination of megabytes populated first
// (KPrefault).
void KParallelCopy(void* dst, const void* src, size_t bytes);

// Sets bytes of dst to zero, a large block on the pool in the same slices
// as KParallelCopy.
void KParallelZero(void* dst, size_t bytes);

// Runs each task once, beside one another on the pool as KParallelFor runs
// its ranges (one after another where it would run inline). For steps that
// each fill or copy a large array of their own on one thread (a vector's
// resize sets every new entry on the thread that calls it). The tasks must
// write disjoint data.
void KParallelTasks(std::initializer_list<std::function<void()>> tasks);

}  // namespace DorvantaSDK
