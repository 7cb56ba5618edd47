#pragma once

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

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
// hand-overs and the joining cost more than they save.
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

// The parts of a bitset KFirstPlacesShared hands out, one at a time: groups
// of eight words (a cache line's worth, 512 keys) go to part
// (group % kSharedMarkParts), so that keys that lie close together, as a
// brush's do, spread over every part, and no two workers write one word.
const int kSharedMarkParts = 32;

inline int KSharedMarkPart(int key) { return int((unsigned(key) >> 9) & unsigned(kSharedMarkParts - 1)); }

// A buffer of at least n ints for KFirstPlacesShared, kept by the calling
// thread from call to call (a step marks lists of similar lengths). There is
// one a thread: the keys and tests handed to the shared marking must not mark
// through it themselves, or they would write over the keys being sorted.
inline int* KSharedMarkBuffer(size_t n)
{
    thread_local std::unique_ptr<int[]> buffer;
    thread_local size_t size = 0;
    if (size < n) {
        buffer.reset();
        size = 0;
        buffer.reset(new int[n]);
        size = n;
    }
    return buffer.get();
}

// Turns the key counts of a stretch's parts into the parts' starts
// (start[p], and start[kSharedMarkParts] the stretch's total), and count[p]
// into the place the part's next key goes.
inline void KPartStarts(uint32_t* count, uint32_t* start)
{
    uint32_t at = 0;
    for (int p = 0; p < kSharedMarkParts; ++p) {
        start[p] = at;
        at += count[p];
        count[p] = start[p];
    }
    start[kSharedMarkParts] = at;
}

// The keys of a list of n keys in stretches of the step bookkeeping range,
// each stretch's keys sorted by part (KSharedMarkPart), in list order
// within a part: stretch r's keys of part p are Part(r, p)[0, Count(r, p)).
struct KKeysByPart {
    size_t least = 0;
    int stretches = 0;
    int* sorted = nullptr;
    std::vector<uint32_t> starts;  // per stretch, kSharedMarkParts + 1
    bool skips = false;            // a key was skipped (negative)

    const uint32_t* Starts(int r) const { return starts.data() + size_t(r) * (kSharedMarkParts + 1); }
    int* Part(int r, int p) const { return sorted + size_t(r) * least + Starts(r)[p]; }
    uint32_t Count(int r, int p) const { return Starts(r)[p + 1] - Starts(r)[p]; }

    // Calls visit(p, r, keys, count) for every part p and stretch r, each
    // part on the one worker that claims it, its stretches in order.
    template <class Visit>
    void ForParts(const Visit& visit) const
    {
        KParallelFor(kSharedMarkParts, 1, [&](int first, int last) {
            for (int p = first; p < last; ++p)
                for (int r = 0; r < stretches; ++r) visit(p, r, Part(r, p), Count(r, p));
        });
    }
};

// Sorts the keys keyAt(k) for k < n by part into keys, on the workers, in
// the given number of stretches (KSharedMarkStretches(n)). Each stretch
// sorts its own keys, in its own cache.
template <class Key>
void KSortKeysByPart(size_t n, int stretches, const Key& keyAt, KKeysByPart& keys)
{
    const size_t least = size_t(GetStepBookkeepingRange());
    const size_t P = size_t(kSharedMarkParts);
    keys.least = least;
    keys.stretches = stretches;
    keys.sorted = KSharedMarkBuffer(n);
    keys.starts.assign(size_t(stretches) * (P + 1), 0);
    std::atomic<bool> skips{false};
    KParallelFor(stretches, 1, [&](int first, int last) {
        for (int r = first; r < last; ++r) {
            const size_t begin = size_t(r) * least, end = std::min(n, begin + least);
            uint32_t* start = keys.starts.data() + size_t(r) * (P + 1);
            uint32_t count[kSharedMarkParts] = {};
            bool skipped = false;
            for (size_t k = begin; k < end; ++k) {
                const int key = keyAt(k);
                if (key >= 0) ++count[KSharedMarkPart(key)];
                else skipped = true;
            }
            if (skipped) skips.store(true, std::memory_order_relaxed);
            KPartStarts(count, start);
            int* into = keys.sorted + begin;
            for (size_t k = begin; k < end; ++k) {
                const int key = keyAt(k);
                if (key >= 0) into[count[KSharedMarkPart(key)]++] = key;
            }
        }
    });
    keys.skips = skips.load();
}

// Per-piece bitsets for KMarkKeysShared, kept by the calling thread from call
// to call and all clear between calls (each call clears what it set in them),
// so that a call writes and reads only the words its keys reach.
inline std::vector<std::vector<uint64_t>>& KSharedMarkPieces()
{
    thread_local std::vector<std::vector<uint64_t>> pieces;
    return pieces;
}

// Words of the bitset per slice of KMarkKeysShared's joining pass.
const size_t kSharedMarkJoinWords = 512;

// Sets, on the workers of the pool, the bit of every key keyAt(k) gives for
// k < n (a negative key is skipped) in a bitset that is clear before; when
// list is given, list[k] gets keyAt(k) for every k, skipped keys included.
// met tells whether a key's bit was set by an earlier key (a repeat) and
// whether a key was skipped. On a repeat the bitset is cleared again, so
// that the caller can start over one key at a time. Returns false, doing
// nothing, when KSharedMarkStretches(n) is 0; the caller then marks on its
// own thread. With bits null only met is told: whether the list holds a
// repeat or a skipped key, with no bitset written.
//
// No two workers write one word of the bitset. The list is cut in one piece
// per processor; each piece's keys are set, with plain writes, in a bitset
// of the piece's own (a repeat within the piece seen as an old bit), and
// then the words the pieces reached are shared out in slices: each slice's
// worker joins the pieces' words into the bitset (a bit in two pieces, or
// already set, is a repeat) and clears them in the pieces. Locked updates of
// shared words made the workers wait for each other's cache lines (on eight
// workers the faces of a 10% brush on a 1M mesh were marked no faster than
// on one); sorting each stretch's keys by part of the bitset first read and
// wrote every key twice more, and scaled about 1.4x from one worker to
// eight.
template <class Key>
bool KMarkKeysShared(size_t n, const Key& keyAt, uint64_t* bits, int* list, KSharedMarks& met)
{
    const int stretches = KSharedMarkStretches(n);
    if (stretches == 0) return false;
    const size_t P = size_t(std::max(1, std::min(stretches, KParallelProcessorCount())));
    std::vector<std::vector<uint64_t>>& pieces = KSharedMarkPieces();
    if (pieces.size() < P) pieces.resize(P);
    // The first and last word each piece reached (first > last: none).
    std::vector<size_t> first(P, SIZE_MAX), last(P, 0);
    std::atomic<bool> repeats{false}, skips{false};
    try {
        KParallelFor(int(P), 1, [&](int from, int to) {
            for (int r = from; r < to; ++r) {
                std::vector<uint64_t>& mine = pieces[size_t(r)];
                const size_t begin = n * size_t(r) / P, end = n * size_t(r + 1) / P;
                size_t lo = SIZE_MAX, hi = 0;
                bool repeated = false, skipped = false;
                for (size_t k = begin; k < end; ++k) {
                    const int key = keyAt(k);
                    if (list) list[k] = key;
                    if (key < 0) {
                        skipped = true;
                        continue;
                    }
                    const size_t w = size_t(key) >> 6;
                    if (w >= mine.size()) mine.resize(std::max(w + 1, 2 * mine.size()), 0);
                    const uint64_t bit = uint64_t(1) << (key & 63);
                    repeated |= (mine[w] & bit) != 0;
                    mine[w] |= bit;
                    lo = std::min(lo, w);
                    hi = std::max(hi, w);
                }
                first[size_t(r)] = lo;
                last[size_t(r)] = hi;
                if (repeated) repeats.store(true, std::memory_order_relaxed);
                if (skipped) skips.store(true, std::memory_order_relaxed);
            }
        });
    } catch (...) {
        // A piece may be left with bits set: the pieces go.
        pieces.clear();
        throw;
    }
    size_t lo = SIZE_MAX, hi = 0;
    for (size_t r = 0; r < P; ++r) {
        if (first[r] > last[r]) continue;
        lo = std::min(lo, first[r]);
        hi = std::max(hi, last[r]);
    }
    if (lo <= hi) {
        const size_t span = hi - lo + 1;
        const int slices = int((span + kSharedMarkJoinWords - 1) / kSharedMarkJoinWords);
        KParallelFor(slices, 1, [&](int from, int to) {
            bool repeated = false;
            const size_t end = std::min(hi + 1, lo + size_t(to) * kSharedMarkJoinWords);
            for (size_t w = lo + size_t(from) * kSharedMarkJoinWords; w < end; ++w) {
                uint64_t joined = 0;
                for (size_t r = 0; r < P; ++r) {
                    if (w < first[r] || w > last[r]) continue;
                    uint64_t& x = pieces[r][w];
                    if (!x) continue;
                    repeated |= (joined & x) != 0;
                    joined |= x;
                    x = 0;
                }
                if (!joined || !bits) continue;
                repeated |= (bits[w] & joined) != 0;
                bits[w] |= joined;
            }
            if (repeated) repeats.store(true, std::memory_order_relaxed);
        });
    }
    met.repeats = repeats.load();
    met.skips = skips.load();
    if (met.repeats && bits) KClearMarksShared(n, keyAt, bits);
    return true;
}

// Takes, on the workers, the keys of the stretches of an open list (keys
// neither marked nor refused) at their first places: stretch r's keys are
// open[r * keys.least ...] in list order, keys.Starts(r)[kSharedMarkParts]
// of them, and the same keys sorted by part in keys. Each part's keys are
// marked by the worker that claims the part (a key taken at an earlier
// place leaves -1 at its place in the sorted keys), and handed to take(keys,
// count) there; each stretch then appends its taken keys in list order from
// where the stretches before it end.
template <class List, class Take>
void KTakeKeysByPart(KKeysByPart& keys, const int* open, uint64_t* bits, List& out, const Take& take)
{
    const size_t P = size_t(kSharedMarkParts);
    const int stretches = keys.stretches;
    std::vector<uint32_t> taken(size_t(stretches) * P, 0);
    keys.ForParts([&](int p, int r, int* part, uint32_t count) {
        uint32_t kept = 0;
        for (uint32_t k = 0; k < count; ++k) {
            uint64_t& word = bits[size_t(part[k]) >> 6];
            const uint64_t bit = uint64_t(1) << (part[k] & 63);
            if (word & bit) {
                part[k] = -1;
                continue;
            }
            word |= bit;
            ++kept;
        }
        taken[size_t(r) * P + size_t(p)] = kept;
        if (kept) take(static_cast<const int*>(part), count);
    });
    std::vector<size_t> at(size_t(stretches) + 1, out.size());
    for (int r = 0; r < stretches; ++r) {
        size_t sum = 0;
        for (size_t p = 0; p < P; ++p) sum += taken[size_t(r) * P + p];
        at[size_t(r) + 1] = at[size_t(r)] + sum;
    }
    out.resize(at[size_t(stretches)]);
    auto* into = out.data();
    KParallelFor(stretches, 1, [&](int first, int last) {
        for (int r = first; r < last; ++r) {
            uint32_t next[kSharedMarkParts] = {};
            size_t o = at[size_t(r)];
            const int* mine = open + size_t(r) * keys.least;
            const uint32_t count = keys.Starts(r)[P];
            for (uint32_t k = 0; k < count; ++k) {
                const int p = KSharedMarkPart(mine[k]);
                const int kept = keys.Part(r, p)[next[p]++];
                if (kept >= 0) into[o++] = kept;
            }
        }
    });
}

// KFirstPlaces on the workers, for a bitset in any state: the same keys
// appended to out in the same order and the same bits set. A first pass
// lists in order the keys that may be taken (neither marked before nor
// refused), reading the bits only; in a step most keys of a list are
// usually marked already (a stroke's undo record, a change list added to).
// Those are then taken at their first places on the calling thread, or,
// when they are many, each part's keys by the worker that claims the part
// (KTakeKeysByPart). Returns false, doing nothing, when
// KSharedMarkStretches(n) is 0: the caller then calls KFirstPlaces.
// unheld must be safe to call from any thread at once, and may be asked
// about a key more than once.
template <class Key, class Unheld, class List>
bool KFirstPlacesShared(size_t n, const Key& keyAt, const Unheld& unheld, uint64_t* bits, List& out)
{
    if (KSharedMarkStretches(n) == 0) return false;
    std::vector<int> open;
    KParallelList(
        int(n), GetStepBookkeepingRange(),
        [&](int k, std::vector<int>& part) {
            const int key = keyAt(size_t(k));
            if (key < 0 || ((bits[size_t(key) >> 6] >> (key & 63)) & 1) || !unheld(key)) return;
            part.push_back(key);
        },
        open);
    const int* list = open.data();
    const size_t m = open.size();
    auto openAt = [list](size_t k) { return list[k]; };
    const int stretches = KSharedMarkStretches(m);
    if (stretches == 0) {
        KFirstPlaces(m, openAt, unheld, bits, out);
        return true;
    }
    KKeysByPart keys;
    KSortKeysByPart(m, stretches, openAt, keys);
    KTakeKeysByPart(keys, list, bits, out, [](const int*, uint32_t) {});
    return true;
}

// KFirstPlacesShared that also hands the taken keys to take(keys, count)
// on the workers, where many are taken: each part's keys of a stretch in
// one call as they are taken (each taken key once, in no particular order;
// an entry of -1 is to be skipped), so that work on the taken keys (an undo
// record's copy of their values) rides on the pass that takes them, near in
// memory within a part. Returns whether it did (take then saw every taken
// key); false when the list is too short to share, or too few keys were
// open to take on the workers: the keys are then taken as KFirstPlaces
// takes them, and take is not called. For the first pass, the list's
// stretches list their open keys and sort them by part at once: one hand-over
// fewer than KFirstPlacesShared's list and sort.
template <class Key, class Unheld, class List, class Take>
bool KFirstPlacesTaking(size_t n, const Key& keyAt, const Unheld& unheld, uint64_t* bits, List& out,
                        const Take& take)
{
    const int stretches = KSharedMarkStretches(n);
    if (stretches == 0) {
        KFirstPlaces(n, keyAt, unheld, bits, out);
        return false;
    }
    const size_t least = size_t(GetStepBookkeepingRange());
    const size_t P = size_t(kSharedMarkParts);
    // Each stretch's open keys in list order, from its start in open, and
    // the same keys sorted by part, from its start in keys.sorted.
    int* open = KSharedMarkBuffer(2 * n);
    KKeysByPart keys;
    keys.least = least;
    keys.stretches = stretches;
    keys.sorted = open + n;
    keys.starts.assign(size_t(stretches) * (P + 1), 0);
    KParallelFor(stretches, 1, [&](int first, int last) {
        for (int r = first; r < last; ++r) {
            const size_t begin = size_t(r) * least, end = std::min(n, begin + least);
            int* mine = open + begin;
            uint32_t count[kSharedMarkParts] = {};
            uint32_t m = 0;
            for (size_t k = begin; k < end; ++k) {
                const int key = keyAt(k);
                if (key < 0 || ((bits[size_t(key) >> 6] >> (key & 63)) & 1) || !unheld(key)) continue;
                mine[m++] = key;
                ++count[KSharedMarkPart(key)];
            }
            uint32_t* start = keys.starts.data() + size_t(r) * (P + 1);
            KPartStarts(count, start);
            int* into = keys.sorted + begin;
            for (uint32_t k = 0; k < m; ++k) into[count[KSharedMarkPart(mine[k])]++] = mine[k];
        }
    });
    size_t m = 0;
    for (int r = 0; r < stretches; ++r) m += keys.Starts(r)[P];
    if (KSharedMarkStretches(m) == 0) {
        // Few to take: in list order on this thread.
        std::vector<int> list;
        list.reserve(m);
        for (int r = 0; r < stretches; ++r) {
            const int* mine = open + size_t(r) * least;
            list.insert(list.end(), mine, mine + keys.Starts(r)[P]);
        }
        KFirstPlaces(m, [&list](size_t k) { return list[k]; }, unheld, bits, out);
        return false;
    }
    KTakeKeysByPart(keys, open, bits, out, take);
    return true;
}

}  // namespace DorvantaSDK
