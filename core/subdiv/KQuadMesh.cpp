#include "core/subdiv/KQuadMesh.h"

#include <cstdlib>

namespace DorvantaSDK {

KQuadMesh::KQuadMesh() : quadCount(0), vertCount(0), quads(nullptr), positions(nullptr) {}

KQuadMesh::~KQuadMesh()
{
    std::free(positions);
    std::free(quads);
}

namespace {
// Corner order of the two triangles: along 0-2 they start at corners 0 and
// 2, along 1-3 at corners 1 and 3, so every triangle reads (outer edge,
// outer edge, diagonal).
inline int FirstCorner(const KQuad& q) { return (q.flags & KQuad::kSplit02) ? 0 : 1; }
}  // namespace

void KQuadMesh::SplitQuad(const KQuad& q, KMeshFace& f0, KMeshFace& f1)
{
    const int s = FirstCorner(q);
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

void KQuadMesh::SplitQuadIndices(const KQuad& q, int32_t t0[3], int32_t t1[3])
{
    const int s = FirstCorner(q);
    const int32_t* c = q.corner;
    t0[0] = c[s], t0[1] = c[s + 1], t0[2] = c[s + 2];
    t1[0] = c[s + 2], t1[1] = c[(s + 3) % 4], t1[2] = c[s];
}

}  // namespace DorvantaSDK
