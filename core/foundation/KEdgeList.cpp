/*
 * Builds the edge numbering of a mesh or a bare face array: each constructor makes the neighbour
 * links first, then hands Number a corner lookup, so both share one walk over the faces.
 */
#include "core/foundation/KEdgeList.h"

#include "core/foundation/KMesh.h"

namespace DorvantaSDK {

KEdgeList::KEdgeList(const KMesh* mesh, const unsigned char* include, const unsigned char* exclude) {
    // Null or empty input leaves both lists empty and both counts 0.
    if (!mesh || mesh->GetVertCount() <= 0 || mesh->GetFaceCount() <= 0) return;
    KAdjFaceList2 adj(mesh, include, exclude);
    Number(mesh->GetFaceCount(), adj, [mesh](int f, int c) { return mesh->GetFace(f)->v[c]; });
}

KEdgeList::KEdgeList(const KMeshFace* faces, int nf, int nv, const unsigned char* include,
                     const unsigned char* exclude) {
    if (!faces || nv <= 0 || nf <= 0) return;
    KAdjFaceList2 adj(faces, nf, nv, include, exclude);
    Number(nf, adj, [faces](int f, int c) { return faces[f].v[c]; });
}

KEdgeList::~KEdgeList() {
    edges.clear();
    faceEdges.clear();
}

}  // namespace DorvantaSDK
