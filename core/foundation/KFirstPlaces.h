#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace DorvantaSDK {

// Appends to out, in list order, every key of a list that a bitset does not
// mark yet, at its first place in the list, and marks it. keyAt(k) gives
// the key at place k, or a negative value for a key to skip; the bitset
// must hold every key keyAt gives. unheld(key) may look at other data (a
// key it refuses is skipped), never at the bitset.
//
// One pass on the calling thread: the bitset is the caller's, written by
// this thread at every step, and stays in its cache. Shared out to the
// workers (each the keys of its own lines of the bitset, then the first
// places copied out by stretch of the list) the same work took two to six
// times as long at 200,000 keys: the workers first had to fetch the
// bitset's lines from this thread's cache.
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

}  // namespace DorvantaSDK
