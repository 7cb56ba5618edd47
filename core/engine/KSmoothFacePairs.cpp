#include "core/engine/KSmoothFacePairs.h"

#include <algorithm>

#include "core/foundation/KFlatVertAdjacency.h"
#include "core/foundation/KMeshFace.h"
#include "core/foundation/KParallelFor.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {

const KMeshFace* KSmoothFacePairs::FaceRun(const KSubdivMesh* mesh)
{
    const int faceCount = mesh ? mesh->GetFaceCount() : 0;
    const KMeshFace* run = faceCount > 0 ? mesh->GetFace(0) : nullptr;
    return run && mesh->GetFace(faceCount - 1) == run + (faceCount - 1) ? run : nullptr;
}

bool KSmoothFacePairs::Prepare(const KFlatVertAdjacency* lists, const KSubdivMesh* mesh, int vertCount)
{
    const KMeshFace* run = FaceRun(mesh);
    if (!lists || !run) return false;
    const int faceCount = mesh->GetFaceCount();
    if (!IsFor(lists, run, faceCount, vertCount)) Build(lists, run, faceCount, vertCount);
    return IsFor(lists, run, faceCount, vertCount);
}

void KSmoothFacePairs::Build(const KFlatVertAdjacency* lists, const KMeshFace* first, int faceCount, int vertCount)
{
    m_built = false;
    if (!lists || !first || faceCount < 0 || vertCount < 0) return;
    const int listed = std::min(vertCount, lists->GetVertCount());
    m_start.assign(size_t(vertCount) + 1, 0);
    m_count.assign(size_t(vertCount), 0);
    uint32_t slots = 0;
    for (int v = 0; v < vertCount; ++v) {
        m_start[size_t(v)] = slots;
        int n = 0;
        if (v < listed) lists->GetFaces(v, n);
        slots += uint32_t(n);
    }
    m_start[size_t(vertCount)] = slots;
    m_pairs.resize(2 * size_t(slots));
    const uint32_t limit = uint32_t(vertCount);
    KParallelFor(listed, 4096, [&](int begin, int end) {
        for (int v = begin; v < end; ++v) {
            int n = 0;
            const int* faces = lists->GetFaces(v, n);
            if (n < 3) continue;
            int32_t* out = m_pairs.data() + 2 * size_t(m_start[size_t(v)]);
            int used = 0;
            for (int k = 0; k < n; ++k) {
                const int fi = faces[k];
                if (fi < 0 || fi >= faceCount) continue;
                const KMeshFace& f = first[fi];
                if (uint32_t(f.v[0]) >= limit || uint32_t(f.v[1]) >= limit || uint32_t(f.v[2]) >= limit) continue;
                const int corner = f.v[0] == v ? 0 : (f.v[1] == v ? 1 : 2);
                const unsigned edgeBit[3] = {KMeshFace::kDiag0, KMeshFace::kDiag1, KMeshFace::kDiag2};
                const bool diagNext = (f.flags & edgeBit[corner]) != 0;            // edge v - next
                const bool diagPrev = (f.flags & edgeBit[(corner + 2) % 3]) != 0;  // edge prev - v
                out[2 * used] = diagNext ? -1 : f.v[(corner + 1) % 3];
                out[2 * used + 1] = diagPrev ? -1 : f.v[(corner + 2) % 3];
                ++used;
            }
            m_count[size_t(v)] = used;
        }
    });
    m_lists = lists;
    m_first = first;
    m_faceCount = faceCount;
    m_vertCount = vertCount;
    m_built = true;
}

}  // namespace DorvantaSDK
