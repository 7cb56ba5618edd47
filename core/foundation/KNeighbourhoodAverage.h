#pragma once

#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

class KOctTree;

// Relaxes a point toward the mesh vertices around it: vertices near the
// point pull hardest, vertices at the edge of the neighbourhood not at all.
class KNeighbourhoodAverage {
public:
    enum { kScratchSize = 300 };

    explicit KNeighbourhoodAverage(KOctTree* tree = nullptr);

    // The mean over the vertices v within 0.8 radius of p of
    // p t^2 + v (1 - t^2), t being |v - p| over that distance (p itself for
    // a vertex at p). p unchanged when nothing is found. Always true.
    bool Average(const KPoint3& p, float radius, KPoint3& out) const;

    KOctTree* tree;  // not owned
    int count;
    KPoint3 scratch[kScratchSize];
};

}  // namespace DorvantaSDK
