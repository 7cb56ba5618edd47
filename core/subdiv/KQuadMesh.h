#pragma once

#include <cstdint>

#include "core/foundation/KMeshFace.h"
#include "core/foundation/KPoint3.h"
#include "core/subdiv/KQuad.h"

namespace DorvantaSDK {

// A plain quad mesh: quads as KQuad records over a vertex array. The fields
// are public so that adjacency builders and the quad subdivision read them
// directly (no bounds checks). Both arrays are malloc'd and freed here.
class KQuadMesh {
public:
    KQuadMesh();
    virtual ~KQuadMesh();

    // The two triangles of a quad, split along its diagonal (corner 0 - 2
    // with KQuad::kSplit02, else 1 - 3). Each triangle's edges 0 and 1 are
    // the quad's outer edges in order and carry their marks; edge 2 is the
    // diagonal (0x20). Face ids are not touched.
    static void SplitQuad(const KQuad& quad, KMeshFace& face0, KMeshFace& face1);
    // The same corner triples as plain indices (UV faces).
    static void SplitQuadIndices(const KQuad& quad, int32_t tri0[3], int32_t tri1[3]);

    int quadCount;
    int vertCount;
    KQuad* quads;
    KPoint3* positions;

private:
    KQuadMesh(const KQuadMesh&) = delete;
    KQuadMesh& operator=(const KQuadMesh&) = delete;
};

}  // namespace DorvantaSDK
