#pragma once

#include "core/foundation/KPoint3.h"
#include "core/subdiv/KSubdivLevelValues.h"

namespace DorvantaSDK {

// Means of RGB colours: one per edge of a split's edge list.
class KSubdivLevelColor : public KSubdivLevelValues<KPoint3, KHalfSum<KPoint3> > {
public:
    KSubdivLevelColor(const KEdgeList* edges, const KPoint3* values, int valueCount)
        : KSubdivLevelValues<KPoint3, KHalfSum<KPoint3> >(edges, values, valueCount) {}
};

}  // namespace DorvantaSDK
