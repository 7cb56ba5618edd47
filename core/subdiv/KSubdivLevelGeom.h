#pragma once

#include "core/foundation/KPoint3.h"
#include "core/subdiv/KSubdivLevelValues.h"

namespace DorvantaSDK {

// Midpoints of positions: one per edge of a split's edge list.
class KSubdivLevelGeom : public KSubdivLevelValues<KPoint3, KHalfSum<KPoint3> > {
public:
    KSubdivLevelGeom(const KEdgeList* edges, const KPoint3* values, int valueCount)
        : KSubdivLevelValues<KPoint3, KHalfSum<KPoint3> >(edges, values, valueCount) {}
};

}  // namespace DorvantaSDK
