/*
 * Builds the topology of one split level in the constructor, and later answers child-face queries
 * from it without storing the new faces. The selected faces are counted first, then listed only if
 * some of the range is left out, and the adjacency feeds the edge list whose numbers become the
 * new vertices. An early exit leaves zero new faces and no edge list, which the queries test for.
 */
#include "core/subdiv/KSubdivLevelTopo.h"

#include <cstdlib>

#include "core/foundation/KEdgeList.h"
#include "core/foundation/KFlatVertAdjacency.h"
#include "core/subdiv/KSubdivLevelSource.h"

namespace DorvantaSDK {

KSubdivLevelTopo::KSubdivLevelTopo(const KMesh* src, int first, int last, const unsigned char* include,
                                   const unsigned char* exclude)
    : firstFace(first),
      lastFace(last),
      newFaceCount(0),
      selected(nullptr),
      edgeList(nullptr),
      source(src),
      adjacency(nullptr) {
    if (!src) {
        firstFace = lastFace = 0;
        return;
    }
    KSubdivLevelSource s(src, false);
    if (s.faceCount <= 0 || s.vertCount <= 0) return;
    // The masks and the child rule index faces of the range: keep it inside
    // the mesh.
    if (firstFace < 0) firstFace = 0;
    if (lastFace >= s.faceCount) lastFace = s.faceCount - 1;
    int count = 0;
    for (int f = firstFace; f <= lastFace; ++f)
        if ((!include || include[f] != 0) && (!exclude || exclude[f] == 0)) ++count;
    if (count != lastFace - firstFace + 1) {
        // At least one entry is requested, since malloc(0) may return null and an empty selection
        // would look like a failed allocation.
        selected = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * (count > 0 ? count : 1)));
        if (!selected) return;
        int k = 0;
        for (int f = firstFace; f <= lastFace; ++f)
            if ((!include || include[f] != 0) && (!exclude || exclude[f] == 0)) selected[k++] = f;
    }
    newFaceCount = 4 * count;
    const KMeshFace* faces = s.faces;
    auto corner = [faces](int f, int c) { return (int)faces[f].v[c]; };
    adjacency = new KFlatVertAdjacency(s.vertCount, s.faceCount, corner);
    edgeList = new KEdgeList(*adjacency, corner, include, exclude);
}

KSubdivLevelTopo::~KSubdivLevelTopo() {
    delete adjacency;
    delete edgeList;
    std::free(selected);
}

// Without a list the whole range is selected, so starting at 0 with four children per source face
// proves full coverage.
bool KSubdivLevelTopo::SplitsEveryFace() const {
    return edgeList && adjacency && !selected && firstFace == 0 && newFaceCount == 4 * adjacency->GetFaceCount();
}

void KSubdivLevelTopo::GetNewFace(int a, KMeshFace& out) const {
    if (!edgeList || !source || a < 0 || a >= newFaceCount) return;
    const int p = GetParentFace(a);
    // With no list and firstFace 10, a = 6 gives parent 11, kind 2.
    out = Child(*source->GetFace(p), edgeList->GetFaceEdges(p), source->GetVertCount(), a % 4);
    out.id = source->GetFaceCount() + a;
}

}  // namespace DorvantaSDK
