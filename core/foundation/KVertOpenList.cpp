/*
 * Turns per-edge open flags into per-vertex flags by marking both ends of each open edge in a
 * zeroed array the object owns.
 */
#include "core/foundation/KVertOpenList.h"

#include <cstdlib>

#include "core/foundation/KEdgeOpenList.h"
#include "core/foundation/KMesh.h"

namespace DorvantaSDK {

KVertOpenList::KVertOpenList(const KMesh* mesh, const KEdgeOpenList* edges)
    : open(nullptr), vertCount(0) {
    if (mesh) Build(mesh->GetVertCount(), edges);
}

KVertOpenList::KVertOpenList(int n, const KEdgeOpenList* edges) : open(nullptr), vertCount(0) {
    Build(n, edges);
}

void KVertOpenList::Build(int n, const KEdgeOpenList* edges) {
    if (!edges || n <= 0) return;
    open = static_cast<unsigned char*>(std::calloc((size_t)n, 1));
    // With open null and vertCount 0, IsOpen answers false for every vertex.
    if (!open) return;
    vertCount = n;
    for (int e = 0; e < edges->GetEdgeCount(); ++e) {
        if (!edges->IsOpen(e)) continue;
        const KEdgeList::KEdge* edge = edges->GetEdge(e);
        // Each end is checked separately, so one out of range doesn't keep the other from being
        // marked.
        if (edge->a >= 0 && edge->a < n) open[edge->a] = 1;
        if (edge->b >= 0 && edge->b < n) open[edge->b] = 1;
    }
}

KVertOpenList::~KVertOpenList() { std::free(open); }

}  // namespace DorvantaSDK
