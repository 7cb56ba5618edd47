#pragma once

#include "core/foundation/KPoint3.h"
#include "core/subdiv/KSubdivLevelTopo.h"

namespace DorvantaSDK {

// A one-to-four split with the new positions: the topology of
// KSubdivLevelTopo and, per edge, the midpoint of its two ends read through
// the source's GetVert (the current level of a subdivided mesh).
class KSubdivLevel : public KSubdivLevelTopo {
public:
    // The last argument is carried by callers and not read.
    KSubdivLevel(const KMesh* source, int firstFace, int lastFace, const unsigned char* include,
                 const unsigned char* exclude, int unused);
    ~KSubdivLevel() override;

    int GetNewVertCount() const;
    // Copies midpoint j when the midpoints exist; unchecked index.
    void GetNewVert(int j, KPoint3& out) const {
        if (midpoints) out = midpoints[j];
    }
    const KPoint3* GetNewVerts() const { return midpoints; }

private:
    KPoint3* midpoints;
};

}  // namespace DorvantaSDK
