#pragma once

#include "core/subdiv/KSubdivLevelValues.h"

namespace DorvantaSDK {

// Per-vertex scalars: the mean of an edge's two ends is computed in double
// and stored as float.
struct KHalfSumDouble {
    float operator()(float a, float b) const { return (float)(((double)a + (double)b) * 0.5); }
};

class KSubdivLevelFloatVert : public KSubdivLevelValues<float, KHalfSumDouble> {
public:
    KSubdivLevelFloatVert(const KEdgeList* edges, const float* values, int valueCount)
        : KSubdivLevelValues<float, KHalfSumDouble>(edges, values, valueCount) {}
};

}  // namespace DorvantaSDK
