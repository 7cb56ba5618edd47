#pragma once

#include <vector>

#include "core/foundation/KRingCollector.h"

namespace DorvantaSDK {

// Ring smoothing of chosen (seed) vertices in which every collected vertex
// first takes its Loop-style average (the weights of KLoopSmoothCache, kept
// per vertex); a seed's result is the plain average of those values over
// its collection. Iterations, border protection and the copy of results
// into sources work as in KConnectSmoothCache.
class KConnectSmoothCache2 : public KRingCollector {
public:
    KConnectSmoothCache2(const KMesh* mesh, bool protectBorders);
    ~KConnectSmoothCache2() override;

    void Smooth(int iterations, int rings, const std::vector<int>& seeds);
    // Rings after the first grow only from masked vertices; a seed whose
    // mask byte is 0 keeps its source position.
    void Smooth(int iterations, int rings, const std::vector<int>& seeds, const unsigned char* mask);

    float GetAlpha(int v) const { return alpha[v]; }

private:
    KPoint3 LoopAverage(int u) const;

    std::vector<float> alpha;     // per vertex with a neighbour entry
    std::vector<float> inverse;   // 1 / (n + alpha)
};

}  // namespace DorvantaSDK
