/*
 * Frees a quad mesh's two arrays and lists a quad's triangles as corner indices.
 */
#include "core/subdiv/KQuadMesh.h"

#include <cstdlib>

namespace DorvantaSDK {

KQuadMesh::KQuadMesh() : quadCount(0), vertCount(0), quads(nullptr), positions(nullptr) {}

KQuadMesh::~KQuadMesh()
{
    std::free(positions);
    std::free(quads);
}

// The corners of SplitQuad's triangles.
void KQuadMesh::SplitQuadIndices(const KQuad& q, int32_t t0[3], int32_t t1[3])
{
    const int s = (q.flags & KQuad::kSplit02) ? 0 : 1;
    const int32_t* c = q.corner;
    t0[0] = c[s], t0[1] = c[s + 1], t0[2] = c[s + 2];
    // With s = 1 the triangles are corners 1, 2, 3 and 3, 0, 1.
    t1[0] = c[s + 2], t1[1] = c[(s + 3) % 4], t1[2] = c[s];
}

}  // namespace DorvantaSDK
