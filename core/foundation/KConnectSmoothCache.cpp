/*
 * Moves each seed to an average over the rings collected around it. The public operations differ
 * in which vertices may grow the next ring, which entries get extra weight and which part of the
 * collection is averaged. For each seed, Collect fills the shared collected list, the flags are
 * set for exactly those entries, and Average reads both, so this order must hold.
 */
#include "core/foundation/KConnectSmoothCache.h"

#include "core/foundation/KRingCollectorImpl.h"

namespace DorvantaSDK {

KConnectSmoothCache::KConnectSmoothCache(const KMesh* mesh, bool protectBorders)
    : KRingCollector(mesh, protectBorders) {}

KConnectSmoothCache::~KConnectSmoothCache() {}

// Averages entries first to n - 1. With rings = 3 and four entries of which one is flagged, the
// divisor is 3 + 1 + 1 + 1 = 6 and the flagged one supplies half the result.
KPoint3 KConnectSmoothCache::Average(int first, int n, int rings) const {
    KPoint3 sum;
    float divisor = 0;
    for (int k = first; k < n; ++k) {
        const float w = weighted[k] ? (float)rings : 1.0f;
        sum += source[collected[k]] * w;
        divisor += w;
    }
    // An empty range leaves the divisor at 0 and gives the zero point instead of a division by
    // zero.
    return divisor > 0 ? sum / divisor : sum;
}

void KConnectSmoothCache::RingAverage(int rings, const std::vector<int>& seeds) {
    ForEachSeed(1, seeds, [&](int s) {
        int last;
        bool reached;
        const int n = Collect(s, rings, [](int, int) { return true; }, last, reached);
        // The flags still hold the values of an earlier seed or operation, so they are cleared
        // even for a plain average.
        for (int k = 0; k < n; ++k) weighted[k] = 0;
        result[s] = Average(0, n, rings);
    });
}

void KConnectSmoothCache::WeightedRingAverage(int iterations, int rings, const std::vector<int>& seeds) {
    MaskedRingAverage(iterations, rings, seeds, nullptr);
}

void KConnectSmoothCache::MaskedRingAverage(int iterations, int rings, const std::vector<int>& seeds,
                                            const unsigned char* mask) {
    ForEachSeed(iterations, seeds, [&](int s) {
        int last;
        bool reached;
        // Ring 1 grows whatever the mask says, so a seed outside the mask still meets its direct
        // neighbours.
        const int n =
            Collect(s, rings, [mask](int u, int r) { return r == 1 || !mask || mask[u] != 0; }, last, reached);
        for (int k = 0; k < n; ++k) weighted[k] = IsOpen(collected[k]) || (mask && !mask[collected[k]]);
        result[s] = Average(0, n, rings);
    });
}

void KConnectSmoothCache::LimitedRingAverage(int iterations, int rings, const std::vector<int>& seeds,
                                             const unsigned char* mask, const float* values, float limit) {
    auto grow = [mask, values, limit](int u, int r) {
        return r == 1 || ((!mask || mask[u] != 0) && (!values || values[u] <= limit));
    };
    ForEachSeed(iterations, seeds, [&](int s) {
        int last;
        bool reached;
        const int n = Collect(s, rings, grow, last, reached);
        bool any = false;
        for (int k = 0; k < n; ++k) {
            weighted[k] = IsOpen(collected[k]) || (mask && !mask[collected[k]]);
            any = any || weighted[k];
        }
        if (any) {
            result[s] = Average(0, n, rings);
        } else if (reached) {
            // The last ring starts at index last: with n = 10 and last = 6, entries 6 to 9 are
            // averaged.
            for (int k = last; k < n; ++k) weighted[k] = 0;
            result[s] = Average(last, n, rings);
        }
    });
}

void KConnectSmoothCache::BlendedRingAverage(int iterations, int rings, const std::vector<int>& seeds,
                                             const std::vector<float>& weights) {
    // Without one weight per seed the call falls back to repeated plain ring averages.
    const bool blend = weights.size() == seeds.size();
    for (int it = 0; it < iterations; ++it) {
        // RingAverage runs a single iteration per call, so the copy between iterations has to
        // happen here.
        if (it > 0) ResultsToSources();
        RingAverage(rings, seeds);
        if (!blend) continue;
        // The blended position is the seed's new source and, so that the
        // next iteration starts from it, its result as well.
        for (size_t k = 0; k < seeds.size(); ++k) {
            const int s = seeds[k];
            if (!ValidSeed(s)) continue;
            // All averages are finished before any source moves, so seed order does not affect
            // them. A gap of 2 with weight 0.5 moves the source by 2 x 0.3 x 0.5 = 0.3. A seed
            // listed twice moves once, since its result then equals its source.
            source[s] += (result[s] - source[s]) * 0.3f * weights[k];
            result[s] = source[s];
        }
    }
}

}  // namespace DorvantaSDK
