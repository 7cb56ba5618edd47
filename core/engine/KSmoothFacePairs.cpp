/*
 * Gathers, for each vertex a stroke smooths, the two other corners of its usable faces, and keeps
 * them in one flat array at twice the offsets of the vertex-face lists. Begin has to succeed
 * first: it sizes the storage and marks every vertex unfound. GetPairs then has Find fill a vertex
 * on its first request and reads the stored result afterwards. The terms share those offsets, and
 * a generation number tells which of them are current.
 */
#include "core/engine/KSmoothFacePairs.h"

#include <algorithm>

#include "core/foundation/KFlatVertAdjacency.h"
#include "core/foundation/KMeshFace.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {

const KMeshFace* KSmoothFacePairs::FaceRun(const KSubdivMesh* mesh)
{
    const int faceCount = mesh ? mesh->GetFaceCount() : 0;
    const KMeshFace* run = faceCount > 0 ? mesh->GetFace(0) : nullptr;
    // With 5 faces, GetFace(4) has to be run + 4.
    return run && mesh->GetFace(faceCount - 1) == run + (faceCount - 1) ? run : nullptr;
}

bool KSmoothFacePairs::Begin(const KFlatVertAdjacency* lists, const KSubdivMesh* mesh, int vertCount)
{
    // Cleared first, so that a failed Begin leaves IsFor false instead of answering for the
    // previous lists.
    m_begun = false;
    const KMeshFace* run = FaceRun(mesh);
    if (!lists || !run || vertCount < 0) return false;
    m_listed = std::min(vertCount, lists->GetVertCount());
    int n = 0;
    m_listBase = m_listed > 0 ? lists->GetFaces(0, n) : nullptr;
    // The lists lie one after the other: the last one ends the slots.
    size_t slots = 0;
    if (m_listed > 0) {
        const int* last = lists->GetFaces(m_listed - 1, n);
        // Lists of 3, 4 and 5 faces: the last starts at 7 and holds 5, giving 12 slots and 24 pair
        // entries.
        slots = size_t(last - m_listBase) + size_t(n);
    }
    m_count.assign(size_t(vertCount), -1);
    m_pairs.resize(2 * slots);
    // The terms are found by 32-bit places (TermStart); past those the
    // table keeps no terms and the steps find them from the pairs.
    if (2 * slots > size_t(UINT32_MAX)) {
        m_terms.reset();
        m_termCapacity = 0;
    } else if (m_termCapacity < 2 * slots || !m_terms) {
        m_terms.reset(static_cast<int32_t*>(std::malloc(std::max<size_t>(2 * slots, 1) * sizeof(int32_t))));
        // After a failed allocation the capacity is 0, so the next Begin tries again.
        m_termCapacity = m_terms ? 2 * slots : 0;
    }
    if (m_termStamp.size() != size_t(vertCount)) {
        m_termStamp.assign(size_t(vertCount), 0);
        m_termFlags.assign(size_t(vertCount), 0);
    }
    ForgetTerms();
    m_lists = lists;
    m_first = run;
    m_faceCount = mesh->GetFaceCount();
    m_vertCount = vertCount;
    m_begun = true;
    return true;
}

uint32_t KSmoothFacePairs::TermStart(int v) const
{
    int listed = 0;
    return v < m_listed ? uint32_t(2 * size_t(m_lists->GetFaces(v, listed) - m_listBase)) : 0;
}

void KSmoothFacePairs::ForgetTerms()
{
    // Raising the generation outdates every stamp without touching the array; 0 is skipped because
    // cleared stamps hold it.
    if (++m_termGen == 0) {
        // The generations ran out: every stamp is cleared once.
        std::fill(m_termStamp.begin(), m_termStamp.end(), 0u);
        m_termGen = 1;
    }
}

const int32_t* KSmoothFacePairs::GetPairs(int v, int& n)
{
    // Only -1 means unfound: a vertex found to have 0 pairs is not searched again.
    if (m_count[size_t(v)] < 0) Find(v);
    n = m_count[size_t(v)];
    if (v >= m_listed) return m_pairs.data();
    int listed = 0;
    return m_pairs.data() + 2 * size_t(m_lists->GetFaces(v, listed) - m_listBase);
}

void KSmoothFacePairs::Find(int v)
{
    m_count[size_t(v)] = 0;
    if (v >= m_listed) return;
    int n = 0;
    const int* faces = m_lists->GetFaces(v, n);
    if (n < 3) return;
    int32_t* out = m_pairs.data() + 2 * size_t(faces - m_listBase);
    const uint32_t limit = uint32_t(m_vertCount);
    int used = 0;
    for (int k = 0; k < n; ++k) {
        const int fi = faces[k];
        if (fi < 0 || fi >= m_faceCount) continue;
        const KMeshFace& f = m_first[fi];
        // As unsigned, a negative corner becomes huge, so one comparison rejects both ends.
        if (uint32_t(f.v[0]) >= limit || uint32_t(f.v[1]) >= limit || uint32_t(f.v[2]) >= limit) continue;
        const int corner = f.v[0] == v ? 0 : (f.v[1] == v ? 1 : 2);
        const unsigned edgeBit[3] = {KMeshFace::kDiag0, KMeshFace::kDiag1, KMeshFace::kDiag2};
        const bool diagNext = (f.flags & edgeBit[corner]) != 0;            // edge v - next
        // For v at corner 2, next is corner 0 and prev is corner 1, whose bit marks the edge prev
        // - v.
        const bool diagPrev = (f.flags & edgeBit[(corner + 2) % 3]) != 0;  // edge prev - v
        out[2 * used] = diagNext ? -1 : f.v[(corner + 1) % 3];
        out[2 * used + 1] = diagPrev ? -1 : f.v[(corner + 2) % 3];
        ++used;
    }
    // Skipped faces leave no gap: 5 listed with 1 skipped gives 4 pairs at the front.
    m_count[size_t(v)] = used;
}

}  // namespace DorvantaSDK
