/*
 * Collects, for a mesh's vertices, the vertices that share a face or quad with them. The face
 * constructors pass the template Build a lambda that fetches one corner of one face, while the
 * quad constructor walks the quad lists itself. A null adjacency list leaves the table empty and
 * the count 0.
 */
#include "core/foundation/KAdjVertList.h"

#include <cstdio>

#include "core/foundation/KAdjQuadList.h"
#include "core/foundation/KLog.h"
#include "core/foundation/KMesh.h"

namespace DorvantaSDK {

void KAdjVertList::LogLine(int form, bool done) {
    KTextFile* log = GetLogFile();
    if (!log) return;
    char text[64];
    snprintf(text, sizeof text, "KAdjVertList::KAdjVertList(%d)%s\n", form, done ? " -- done" : "");
    TimeLogStep(text, log);
}

KAdjVertList::KAdjVertList(const KAdjFaceList* faces, const KMesh* mesh) : vertCount(0) {
    LogLine(1, false);
    if (faces && mesh)
        Build(faces, mesh->GetFaceCount(), nullptr, nullptr,
              [mesh](int f, int c) { return mesh->GetFace(f)->v[c]; });
    LogLine(1, true);
}

KAdjVertList::KAdjVertList(const KAdjFaceList* faces, const KMesh* mesh, const unsigned char* include,
                           const unsigned char* exclude)
    : vertCount(0) {
    LogLine(2, false);
    if (faces && mesh)
        Build(faces, mesh->GetFaceCount(), include, exclude,
              [mesh](int f, int c) { return mesh->GetFace(f)->v[c]; });
    LogLine(2, true);
}

KAdjVertList::~KAdjVertList() {}

KAdjQuadVertList::KAdjQuadVertList(const KAdjQuadList* quads, const int* firstCorner,
                                   size_t recordBytes)
    : vertCount(0) {
    if (!quads) return;
    vertCount = quads->GetVertCount();
    table.resize((size_t)vertCount);
    for (int v = 0; v < vertCount; ++v) {
        const KAdjQuadList::QuadVector* ql = quads->GetItem(v);
        // Without corners the table keeps its full size with null entries, so GetItem still takes
        // any index below vertCount.
        if (!ql || !firstCorner) continue;
        VertVector* out = new VertVector();
        table[v].reset(out);
        for (int q : *ql) {
            if (q < 0 || q >= quads->GetQuadCount()) continue;
            // The step is in bytes because the record type is unknown here: with recordBytes 24,
            // quad 3 starts 72 bytes in.
            const int* c = reinterpret_cast<const int*>(reinterpret_cast<const char*>(firstCorner) +
                                                        recordBytes * (size_t)q);
            // For vertex 4, corners 4, 7, 9, 7 add just 7 and 9.
            for (int k = 0; k < 4; ++k)
                if (c[k] != v && c[k] >= 0 && c[k] < vertCount) PushUniqueVert(*out, c[k]);
        }
    }
}

KAdjQuadVertList::~KAdjQuadVertList() {}

}  // namespace DorvantaSDK
