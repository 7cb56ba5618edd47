/*
 * Sets up the buffers and adjacency that ring collection reads, and answers simple queries on
 * them. The constructor copies the positions into both source and result, so a vertex no pass
 * writes keeps its place.
 */
#include "core/foundation/KRingCollector.h"

#include "core/foundation/KRingCollectorImpl.h"

#include "core/foundation/KAdjFaceList.h"
#include "core/foundation/KEdgeOpenList.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KVertOpenList.h"

namespace DorvantaSDK {

KRingCollector::KRingCollector(const KMesh* mesh, bool protectBorders) : stamp(0), vertCount(0) {
    // Leaves vertCount at 0, so ValidSeed rejects every seed and the null neighbours are never
    // reached.
    if (!mesh || mesh->GetVertCount() <= 0) return;
    vertCount = mesh->GetVertCount();
    source.resize((size_t)vertCount);
    for (int i = 0; i < vertCount; ++i) source[i] = *mesh->GetVert(i);
    result = source;
    stamps.assign((size_t)vertCount, 0);
    KAdjFaceList faces(mesh, nullptr, nullptr);
    neighbours.reset(new KAdjVertList(&faces, mesh));
    if (protectBorders) {
        KEdgeOpenList edges(mesh, nullptr, nullptr);
        open.reset(new KVertOpenList(mesh, &edges));
    }
}

KRingCollector::~KRingCollector() {}

// Without border protection the list is null and every vertex counts as closed.
bool KRingCollector::IsOpen(int v) const { return open && open->IsOpen(v); }

int KRingCollector::CountCollected(int seed, int rings) {
    if (!ValidSeed(seed)) return 0;
    int last;
    bool reached;
    return Collect(seed, rings, [](int, int) { return true; }, last, reached);
}

void KRingCollector::ResultsToSources() { source = result; }

}  // namespace DorvantaSDK
