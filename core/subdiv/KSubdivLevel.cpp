#include "core/subdiv/KSubdivLevel.h"

#include "core/foundation/KEdgeList.h"
#include "core/subdiv/KSubdivLevelGeom.h"
#include "core/subdiv/KSubdivLevelSource.h"

namespace DorvantaSDK {

KSubdivLevel::KSubdivLevel(const KMesh* src, int first, int last, const unsigned char* include,
                           const unsigned char* exclude, int)
    : KSubdivLevelTopo(src, first, last, include, exclude), midpoints(nullptr) {
    if (!edgeList || edgeList->GetEdgeCount() <= 0) return;
    KSubdivLevelSource s(src);
    // The midpoints are the positions' edge means; the value class computes
    // them and hands its array over.
    KSubdivLevelGeom means(edgeList, s.verts, s.vertCount);
    midpoints = means.ReleaseMeans();
}

KSubdivLevel::~KSubdivLevel() { std::free(midpoints); }

int KSubdivLevel::GetNewVertCount() const { return edgeList ? edgeList->GetEdgeCount() : 0; }

}  // namespace DorvantaSDK
