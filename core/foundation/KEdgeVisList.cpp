/*
 * Finds one face shared by both ends of each gathered edge and copies a single bit of that face's
 * flags into the table.
 */
#include "core/foundation/KEdgeVisList.h"

#include "core/foundation/KMesh.h"

namespace DorvantaSDK {

KEdgeVisList::KEdgeVisList(const KMesh* mesh, const unsigned char* include,
                           const unsigned char* exclude)
    : KEdgeList(mesh, include, exclude) {
    if (!mesh) return;
    KAdjFaceList faces(mesh, nullptr, nullptr);
    visible.assign(edges.size(), 0);
    for (size_t e = 0; e < edges.size(); ++e) {
        int a = edges[e].a;
        int f = KAdjFaceList::VisitCommonFaces(faces.GetItem(a), faces.GetItem(edges[e].b),
                                               [](int) { return true; });
        // An edge without a common face keeps the 0 from assign and counts as hidden.
        if (f < 0) continue;
        const KMeshFace* face = mesh->GetFace(f);
        for (int c = 0; c < 3; ++c) {
            // The corner holding a picks the bit: a at v[2] tests flags & 4.
            if (face->v[c] == a) {
                visible[e] = (face->flags & (1 << c)) ? 1 : 0;
                break;
            }
        }
    }
}

KEdgeVisList::~KEdgeVisList() {}

}  // namespace DorvantaSDK
