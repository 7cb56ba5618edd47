#pragma once

#include "core/foundation/KPoint4.h"
#include "core/subdiv/KSubdivLevelValues.h"

namespace DorvantaSDK {

// Means of RGBA colours: one per edge of a split's edge list.
class KSubdivLevelAColor : public KSubdivLevelValues<KPoint4, KHalfSum<KPoint4> > {
public:
    KSubdivLevelAColor(const KEdgeList* edges, const KPoint4* values, int valueCount)
        : KSubdivLevelValues<KPoint4, KHalfSum<KPoint4> >(edges, values, valueCount) {}
};

}  // namespace DorvantaSDK
