/*
 * Smooths in two stages: each collected vertex is first averaged with its direct neighbours, then
 * those averages are averaged for the seed. The constructor computes the per-vertex weights once,
 * so a pass only looks them up. They depend on the neighbour count and not on positions.
 */
#include "core/foundation/KConnectSmoothCache2.h"

#include "core/foundation/KLoopSmoothCache.h"
#include "core/foundation/KRingCollectorImpl.h"

namespace DorvantaSDK {

KConnectSmoothCache2::KConnectSmoothCache2(const KMesh* mesh, bool protectBorders)
    : KRingCollector(mesh, protectBorders) {
    alpha.assign((size_t)vertCount, 0.0f);
    inverse.assign((size_t)vertCount, 0.0f);
    for (int v = 0; v < vertCount; ++v) {
        const KAdjVertList::VertVector* nb = neighbours->GetItem(v);
        // Both weights stay 0 here; LoopAverage returns before using them.
        if (!nb || nb->empty()) continue;
        float divisor;
        KLoopSmoothCache::GetWeights((int)nb->size(), alpha[v], divisor);
        inverse[v] = 1.0f / divisor;
    }
}

KConnectSmoothCache2::~KConnectSmoothCache2() {}

// A vertex without neighbours keeps its position.
KPoint3 KConnectSmoothCache2::LoopAverage(int u) const {
    const KAdjVertList::VertVector* nb = neighbours->GetItem(u);
    if (!nb || nb->empty()) return source[u];
    KPoint3 sum = source[u] * alpha[u];
    for (int w : *nb) sum += source[w];
    // With alpha 2 and six neighbours, this is twice the vertex plus the six, divided by 8.
    return sum * inverse[u];
}

void KConnectSmoothCache2::Smooth(int iterations, int rings, const std::vector<int>& seeds) {
    Smooth(iterations, rings, seeds, nullptr);
}

void KConnectSmoothCache2::Smooth(int iterations, int rings, const std::vector<int>& seeds,
                                  const unsigned char* mask) {
    ForEachSeed(iterations, seeds, [&](int s) {
        if (mask && mask[s] == 0) {
            result[s] = source[s];
            return;
        }
        int last;
        bool reached;
        const int n =
            Collect(s, rings, [mask](int u, int r) { return r == 1 || !mask || mask[u] != 0; }, last, reached);
        KPoint3 sum;
        // LoopAverage reads sources only, so results already written in this iteration do not leak
        // into later seeds.
        for (int k = 0; k < n; ++k) sum += LoopAverage(collected[k]);
        result[s] = sum / (float)n;
    });
}

}  // namespace DorvantaSDK
