/*
 * Appends meshes to one pair of arrays and takes them off again from the end, the last one first.
 * The part records drive the removal: they tell which ranges to copy out and how far to shift the
 * corners back. Faces shared with a copy are made the composite's own before their array is
 * resized.
 */
#include "core/foundation/KMeshComp.h"

#include <climits>
#include <cstring>

#include "core/foundation/KBlockArray.h"

namespace DorvantaSDK {

KMeshComp::KMeshComp(const KMesh& mesh) : KMesh(mesh)
{
    // Ends are inclusive: 8 vertices and 12 faces give 0 to 7 and 0 to 11. An empty mesh ends at
    // -1, which RemoveLastMesh counts as 0 entries.
    m_parts.push_back(Part{0, m_faceCount - 1, 0, m_vertCount - 1});
}

void KMeshComp::Clear()
{
    KMesh::Clear();
    m_parts.clear();
}

bool KMeshComp::AddMesh(const KMesh& mesh)
{
    int nv = mesh.GetVertCount(), nf = mesh.GetFaceCount();
    const KPoint3* sv = mesh.GetVerts();
    const KMeshFace* sf = mesh.GetFaces();
    if (nv <= 0 || nf <= 0 || !sv || !sf) return false;
    const int V = m_vertCount, F = m_faceCount;
    // Summed in 64 bits, so the test itself cannot overflow.
    if (static_cast<long long>(V) + nv > INT_MAX || static_cast<long long>(F) + nf > INT_MAX) return false;
    // Growing keeps the content, so a failure leaves the composite as it was.
    if (!OwnFaces()) return false;
    // The counts rise only after both resizes: if the second fails, the vertex block is merely
    // larger than its count says.
    if (!KBlockArray::Resize(m_verts, V + nv)) return false;
    if (!KBlockArray::Resize(m_faces, F + nf)) return false;
    std::memcpy(static_cast<void*>(m_verts + V), sv, sizeof(KPoint3) * nv);
    std::memcpy(static_cast<void*>(m_faces + F), sf, sizeof(KMeshFace) * nf);
    for (int i = F; i < F + nf; ++i) {
        // Behind 100 vertices and 180 faces, corners 0, 1, 2 become 100, 101, 102 and id 5 becomes
        // 185.
        for (int c = 0; c < 3; ++c) m_faces[i].v[c] += V;
        m_faces[i].id += F;
    }
    m_vertCount = V + nv;
    m_faceCount = F + nf;
    m_parts.push_back(Part{F, F + nf - 1, V, V + nv - 1});
    return true;
}

bool KMeshComp::RemoveLastMesh(KMesh& mesh)
{
    if (m_parts.empty() || !OwnFaces()) return false;
    const Part p = m_parts.back();
    int nv = p.lastVert - p.firstVert + 1, nf = p.lastFace - p.firstFace + 1;
    // Comes before the part is dropped, so a failure here leaves the composite's content as it
    // was.
    if (!mesh.Allocate(nv, nf)) return false;
    if (nv > 0) std::memcpy(static_cast<void*>(mesh.GetVerts()), m_verts + p.firstVert, sizeof(KPoint3) * nv);
    if (nf > 0) {
        KMeshFace* out = mesh.GetFaces();
        std::memcpy(static_cast<void*>(out), m_faces + p.firstFace, sizeof(KMeshFace) * nf);
        for (int i = 0; i < nf; ++i)
            for (int c = 0; c < 3; ++c) out[i].v[c] -= p.firstVert;
    }
    m_parts.pop_back();
    if (m_parts.empty()) {
        KMesh::Clear();
        return true;
    }
    OwnFaces();
    m_vertCount -= nv;
    m_faceCount -= nf;
    bool ok = KBlockArray::Resize(m_verts, m_vertCount);
    ok = KBlockArray::Resize(m_faces, m_faceCount) && ok;
    return ok;
}

bool KMeshComp::RemoveMeshes(const std::vector<KMesh*>& list)
{
    if (list.empty()) return false;
    // A null entry or a failed removal ends the loop; parts moved out before it stay out.
    for (size_t i = 0; i < list.size() && !m_parts.empty(); ++i)
        if (!list[i] || !RemoveLastMesh(*list[i])) return false;
    return true;
}

}  // namespace DorvantaSDK
