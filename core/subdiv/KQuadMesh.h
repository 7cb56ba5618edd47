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
    // Inline: the level builders split millions of quads.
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

// Corner order of the two triangles: along 0-2 they start at corners 0 and
// 2, along 1-3 at corners 1 and 3, so every triangle reads (outer edge,
// outer edge, diagonal). The corner s they start at is a constant in each
// form.
namespace KQuadSplit {
template <int s>
inline void From(const KQuad& q, KMeshFace& f0, KMeshFace& f1)
{
    const int32_t* c = q.corner;
    f0.v[0] = c[s], f0.v[1] = c[s + 1], f0.v[2] = c[s + 2];
    f1.v[0] = c[s + 2], f1.v[1] = c[(s + 3) % 4], f1.v[2] = c[s];
    // Quad edge k is marked by bit 0x02 << k; the triangle starting at corner
    // j takes quad edges j and j + 1 as its edges 0 and 1.
    auto mark = [&q](int quadEdge, uint8_t triBit) -> uint8_t {
        return (q.flags & (KQuad::kEdge0 << (quadEdge % 4))) ? triBit : 0;
    };
    f0.flags = (uint8_t)(KMeshFace::kDiag2 | mark(s, KMeshFace::kEdge0) | mark(s + 1, KMeshFace::kEdge1));
    f1.flags = (uint8_t)(KMeshFace::kDiag2 | mark(s + 2, KMeshFace::kEdge0) | mark(s + 3, KMeshFace::kEdge1));
}
}  // namespace KQuadSplit

inline void KQuadMesh::SplitQuad(const KQuad& q, KMeshFace& f0, KMeshFace& f1)
{
    if (q.flags & KQuad::kSplit02)
        KQuadSplit::From<0>(q, f0, f1);
    else
        KQuadSplit::From<1>(q, f0, f1);
}

}  // namespace DorvantaSDK
