#pragma once

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "core/foundation/KCoreSettings.h"
#include "core/foundation/KParallelFor.h"

namespace DorvantaSDK {

// Appends to out, in list order, every key of a list that a bitset does not
// mark yet, at its first place in the list, and marks it. keyAt(k) gives
// the key at place k, or a negative value for a key to skip; the bitset
// must hold every key keyAt gives. unheld(key) may look at other data (a
// key it refuses is skipped), never at the bitset.
//
// One pass on the calling thread: the bitset is the caller's, written by
// this thread at every step, and stays in its cache. A caller whose bitset
// is clear may mark the list on the workers instead (KMarkKeysShared
// below), which does so only from a list of twice the step bookkeeping
// range up and on at least the step sharing setting's processor count
// (KSharedMarkStretches): on shorter lists or fewer processors the
// hand-over and the locked updates cost more than they save.
template <class Key, class Unheld, class List>
void KFirstPlaces(size_t n, const Key& keyAt, const Unheld& unheld, uint64_t* bits, List& out)
{
    if (out.capacity() - out.size() < n) out.reserve(std::max(out.size() + n, 2 * out.capacity()));
    for (size_t k = 0; k < n; ++k) {
        const auto key = keyAt(k);
        if (key < 0) continue;
        uint64_t& word = bits[size_t(key) >> 6];
        const uint64_t bit = uint64_t(1) << (key & 63);
        if ((word & bit) || !unheld(key)) continue;
        word |= bit;
        out.push_back(key);
    }
}

// The stretches of n keys that KMarkKeysShared hands to the workers, or 0
// when the list is too short (or too long) for the workers to pay or a step
// does not share its work now.
inline int KSharedMarkStretches(size_t n)
{
    const size_t least = size_t(GetStepBookkeepingRange());
    if (n < 2 * least || n >= size_t(INT_MAX) / 2 || !StepSharesWork()) return 0;
    return int((n + least - 1) / least);
}

// Calls visit(begin, end) on the workers for the places [begin, end) of a
// list of n keys, cut in stretches of the step bookkeeping range.
template <class Visit>
void KForMarkStretches(size_t n, const Visit& visit)
{
    const size_t least = size_t(GetStepBookkeepingRange());
    KParallelFor(int((n + least - 1) / least), 1, [&](int first, int last) {
        visit(size_t(first) * least, std::min(n, size_t(last) * least));
    });
}

// Clears, on the workers, the words of a bitset that hold the bits of the
// keys keyAt(k) gives for k < n (negative keys skipped): the undo of
// KMarkKeysShared on a bitset that was clear before it.
template <class Key>
void KClearMarksShared(size_t n, const Key& keyAt, uint64_t* bits)
{
    KForMarkStretches(n, [&](size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) {
            const int key = keyAt(k);
            if (key >= 0) __atomic_store_n(bits + (size_t(key) >> 6), 0, __ATOMIC_RELAXED);
        }
    });
}

// What KMarkKeysShared met in a list.
struct KSharedMarks {
    bool repeats = false;  // a key whose bit an earlier key had set
    bool skips = false;    // a key skipped (keyAt gave a negative value)
};

// Sets, on the workers of the pool in stretches of the step bookkeeping
// range, the bit of every key keyAt(k) gives for k < n (a negative key is
// skipped) in a bitset that is clear before, each with a locked update
// whose old bit tells a repeat; when list is given, list[k] gets keyAt(k)
// for every k, skipped keys included. On a repeat the bitset is cleared
// again (KClearMarksShared), so that the caller can start over one key at
// a time. Returns false, doing nothing, when KSharedMarkStretches(n) is 0;
// the caller then marks on its own thread.
template <class Key>
bool KMarkKeysShared(size_t n, const Key& keyAt, uint64_t* bits, int* list, KSharedMarks& met)
{
    if (KSharedMarkStretches(n) == 0) return false;
    std::atomic<bool> repeats{false}, skips{false};
    KForMarkStretches(n, [&](size_t begin, size_t end) {
        bool repeated = false, skipped = false;
        for (size_t k = begin; k < end; ++k) {
            const int key = keyAt(k);
            if (list) list[k] = key;
            if (key < 0) {
                skipped = true;
                continue;
            }
            const uint64_t bit = uint64_t(1) << (key & 63);
            repeated |= (__atomic_fetch_or(bits + (size_t(key) >> 6), bit, __ATOMIC_RELAXED) & bit) != 0;
        }
        if (repeated) repeats.store(true, std::memory_order_relaxed);
        if (skipped) skips.store(true, std::memory_order_relaxed);
    });
    met.repeats = repeats.load();
    met.skips = skips.load();
    if (met.repeats) KClearMarksShared(n, keyAt, bits);
    return true;
}

}  // namespace DorvantaSDK
