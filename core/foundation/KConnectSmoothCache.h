#pragma once

#include <vector>

#include "core/foundation/KRingCollector.h"

namespace DorvantaSDK {

// Smooths chosen (seed) vertices by averaging whole rings of neighbours
// around each. Every operation reads the source positions and writes the
// seeds' results; those with an iteration count copy the results into the
// sources before each iteration after the first. With borders protected an
// open seed keeps its source position, and open collected vertices count
// with the weight of the ring count.
class KConnectSmoothCache : public KRingCollector {
public:
    KConnectSmoothCache(const KMesh* mesh, bool protectBorders);
    ~KConnectSmoothCache() override;

    // The plain average of each seed's collection (itself included).
    void RingAverage(int rings, const std::vector<int>& seeds);
    // The same over iterations, open vertices weighted.
    void WeightedRingAverage(int iterations, int rings, const std::vector<int>& seeds);
    // Rings after the first grow only from masked vertices; collected
    // vertices outside the mask are weighted like open ones.
    void MaskedRingAverage(int iterations, int rings, const std::vector<int>& seeds, const unsigned char* mask);
    // Rings after the first grow only from masked vertices whose value does
    // not exceed the limit. When no collected vertex is weighted, only the
    // last ring is averaged; a seed whose collection never reaches the last
    // ring keeps its previous result.
    void LimitedRingAverage(int iterations, int rings, const std::vector<int>& seeds, const unsigned char* mask,
                            const float* values, float limit);
    // The ring average, then each seed's source moves towards its result
    // by 0.3 x its weight (when there is one weight per seed).
    void BlendedRingAverage(int iterations, int rings, const std::vector<int>& seeds,
                            const std::vector<float>& weights);

private:
    // Weighted average over the collection: entries whose flag is set count
    // rings times.
    KPoint3 Average(int first, int n, int rings) const;

    unsigned char weighted[kMaxCollected];
};

}  // namespace DorvantaSDK
