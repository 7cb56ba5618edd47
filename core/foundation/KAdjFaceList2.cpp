/*
 * Builds the per-face edge neighbours in two steps: the base constructor makes the vertex table,
 * then FillNeighbours looks up each edge by intersecting its two vertices' face lists through
 * CommonFace.
 */
#include "core/foundation/KAdjFaceList2.h"

#include <cstdio>

#include "core/foundation/KLog.h"
#include "core/foundation/KMesh.h"

namespace DorvantaSDK {

void KAdjFaceList2::LogStart2(int form) {
    KTextFile* log = GetLogFile();
    if (!log) return;
    char text[64];
    snprintf(text, sizeof text, "KAdjFaceList2::KAdjFaceList2(%d)\n", form);
    TimeLogStep(text, log);
}

void KAdjFaceList2::LogDone2(int form) {
    KTextFile* log = GetLogFile();
    if (!log) return;
    char text[64];
    snprintf(text, sizeof text, "KAdjFaceList2::KAdjFaceList2(%d) -- done\n", form);
    TimeLogStep(text, log);
}

// The comma expression logs the start before the base constructor builds the table; a call in the
// body would come after it.
KAdjFaceList2::KAdjFaceList2(const KMesh* mesh, const unsigned char* include,
                             const unsigned char* exclude)
    : KAdjFaceList((LogStart2(1), mesh), include, exclude), adj(nullptr) {
    if (mesh)
        FillNeighbours(include, exclude, false,
                       [mesh](int f, int c) { return mesh->GetFace(f)->v[c]; });
    LogDone2(1);
}

KAdjFaceList2::KAdjFaceList2(const KMeshFace* faces, int nf, int nv, const unsigned char* include,
                             const unsigned char* exclude)
    : KAdjFaceList(faces, nf, nv, include, exclude), adj(nullptr) {
    if (faces) FillNeighbours(include, exclude, false, [faces](int f, int c) { return faces[f].v[c]; });
    LogDone2(3);
}

// The records come from calloc, hence free; null is fine when none were made.
KAdjFaceList2::~KAdjFaceList2() { free(adj); }

// Both lists ascend, so the first accepted face is the lowest: {2, 5, 9} and {2, 5, 7} with self 2
// give 5. Only an accepted face is counted in uses; -1 means none.
int KAdjFaceList2::CommonFace(const int_array* a, const int_array* b, int self, unsigned char* uses) {
    return VisitCommonFaces(a, b, [self, uses](int f) {
        if (f == self || (uses && uses[f] >= 3)) return false;
        if (uses) ++uses[f];
        return true;
    });
}

}  // namespace DorvantaSDK
