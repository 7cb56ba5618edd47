/*
 * Gathers vertices breadth-first around a seed and drives smoothing passes over a seed list.
 * Collect overwrites the shared buffer and stamps, so one object serves one collection at a time.
 */
#pragma once

#include "core/foundation/KAdjVertList.h"
#include "core/foundation/KRingCollector.h"

namespace DorvantaSDK {

template <class Grow>
int KRingCollector::Collect(int seed, int rings, Grow grow, int& lastRing, bool& reached) {
    // A fresh stamp marks every vertex not yet collected for this seed.
    if (++stamp == 0) {
        stamps.assign(stamps.size(), 0);
        stamp = 1;
    }
    int n = 0;
    collected[n++] = seed;
    stamps[seed] = stamp;
    // The previous ring is [ringStart, ringEnd) in collected. A seed with 6 neighbours gives n =
    // 7, then the range 1 to 7 is expanded for ring 2.
    int ringStart = 0, ringEnd = 1;
    lastRing = 0;
    reached = rings <= 0;
    for (int r = 1; r <= rings && n < kMaxCollected; ++r) {
        for (int k = ringStart; k < ringEnd && n < kMaxCollected; ++k) {
            const int u = collected[k];
            if (!grow(u, r)) continue;
            const KAdjVertList::VertVector* nb = neighbours->GetItem(u);
            if (!nb) continue;
            for (int w : *nb) {
                if (w < 0 || w >= vertCount || stamps[w] == stamp) continue;
                stamps[w] = stamp;
                collected[n++] = w;
                // Leaves only the neighbour loop; the bounds on n in both outer loops then stop
                // the collection before it overruns the buffer.
                if (n == kMaxCollected) break;
            }
        }
        // Here lastRing still marks the last non-empty ring, and reached stays false.
        if (n == ringEnd) break;  // nothing new: no further ring
        ringStart = ringEnd;
        ringEnd = n;
        lastRing = ringStart;
        if (r == rings) reached = true;
    }
    return n;
}

template <class Each>
void KRingCollector::ForEachSeed(int iterations, const std::vector<int>& seeds, Each each) {
    for (int it = 0; it < iterations; ++it) {
        // The last iteration's results are not copied back, so callers find them in result only.
        if (it > 0) ResultsToSources();
        for (int s : seeds) {
            if (!ValidSeed(s)) continue;
            if (IsOpen(s))
                result[s] = source[s];
            else
                each(s);
        }
    }
}

}  // namespace DorvantaSDK
