/*
 * Counts, for each edge the base class gathered, the faces its two ends share, and flags those
 * with fewer than two.
 */
#include "core/foundation/KEdgeOpenList.h"

#include "core/foundation/KMesh.h"

namespace DorvantaSDK {

KEdgeOpenList::KEdgeOpenList(const KMesh* mesh, const unsigned char* include,
                             const unsigned char* exclude)
    : KEdgeList(mesh, include, exclude) {
    if (!mesh) return;
    KAdjFaceList faces(mesh, nullptr, nullptr);
    open.assign(edges.size(), 0);
    for (size_t e = 0; e < edges.size(); ++e) {
        int shared = 0;
        // The second shared face settles the answer, so an edge on three faces also gets 0.
        KAdjFaceList::VisitCommonFaces(faces.GetItem(edges[e].a), faces.GetItem(edges[e].b),
                                       [&shared](int) { return ++shared >= 2; });
        open[e] = shared < 2 ? 1 : 0;
    }
}

KEdgeOpenList::~KEdgeOpenList() {}

}  // namespace DorvantaSDK
