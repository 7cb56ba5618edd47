/*
 * Makes one flagged record per edge of a KEdgeList numbering. The numbering is built first; one
 * walk over its face edges then fills the records in edge order.
 */
#include "core/foundation/KEdgeListFlaggedOLD.h"

#include "core/foundation/KMesh.h"

namespace DorvantaSDK {

KEdgeListFlaggedOLD::KEdgeListFlaggedOLD(const KMesh* mesh, const unsigned char* include,
                                         const unsigned char* exclude)
    : numbering(mesh, include, exclude) {
    Fill(mesh);
}

KEdgeListFlaggedOLD::KEdgeListFlaggedOLD(const KMeshFace* faces, int nf, int nv,
                                         const unsigned char* include, const unsigned char* exclude)
    : numbering(faces, nf, nv, include, exclude) {
    FillFromFaces(faces);
}

KEdgeListFlaggedOLD::~KEdgeListFlaggedOLD() {}

void KEdgeListFlaggedOLD::Fill(const KMesh* mesh) {
    // A mesh with fewer faces than the numbering would be read past its end, so it counts as none:
    // records keep their corners, with flags 0.
    FillFromFaces(mesh && mesh->GetFaceCount() >= numbering.GetFaceCount() ? mesh->GetFaces() : nullptr);
}

// Edges are made in face order, edge 0, 1, 2 within a face, so the face edge
// that first names the next new index is the edge's maker.
void KEdgeListFlaggedOLD::FillFromFaces(const KMeshFace* faces) {
    records.assign((size_t)numbering.GetEdgeCount(), KOldEdge{0, 0, 0, {0, 0, 0}});
    int next = 0;
    for (int f = 0; f < numbering.GetFaceCount(); ++f) {
        const int32_t* fe = numbering.GetFaceEdges(f);
        for (int j = 0; j < 3; ++j) {
            // A reused edge has a number below next. Linked faces (0,1,2) and (2,1,3) get edges
            // 0,1,2 and 1,3,4: the second face skips 1, then makes 3 and 4.
            if (fe[j] != next) continue;
            const KEdgeList::KEdge* e = numbering.GetEdge(next);
            KOldEdge& r = records[next++];
            r.a = e->a;
            r.b = e->b;
            if (!faces) continue;
            uint8_t fl = faces[f].flags;
            uint8_t mine = (uint8_t)(KMeshFace::kEdge0 << j);
            uint8_t others = (uint8_t)(KMeshFace::kAllEdges & ~mine);
            if (fl & mine) r.flags |= kMarked;
            if (fl & (KMeshFace::kDiag0 << j)) r.flags |= kDiagonal;
            // Compares the whole edge mask, so a single other marked edge is not enough.
            if ((fl & KMeshFace::kAllEdges) == others) r.flags |= kOthersMarked;
        }
    }
}

}  // namespace DorvantaSDK
