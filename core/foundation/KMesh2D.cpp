/*
 * Keeps the two malloc'd arrays of a UV mesh in step with their counts. The copy constructor
 * starts from the empty mesh and runs the assignment, which frees the arrays it replaces and so
 * needs them to be null or owned.
 */
#include "core/foundation/KMesh2D.h"

#include <cstdlib>
#include <cstring>

#include "core/foundation/KBlockArray.h"

namespace DorvantaSDK {

KMesh2D::KMesh2D() : m_vertCount(0), m_faceCount(0), m_verts(nullptr), m_faces(nullptr) {}

KMesh2D::KMesh2D(int vertCount, int faceCount) : KMesh2D()
{
    KMesh2D::Allocate(vertCount, faceCount);
}

KMesh2D::KMesh2D(const KMesh2D& other) : KMesh2D()
{
    *this = other;
}

KMesh2D& KMesh2D::operator=(const KMesh2D& other)
{
    if (this == &other) return *this;
    // Both duplicates are made before the old arrays go. One that comes back null gets the count
    // 0, so a failed copy leaves that half empty.
    KPoint2* v = KBlockArray::Duplicate(other.m_verts, other.m_vertCount);
    KMeshFace* f = KBlockArray::Duplicate(other.m_faces, other.m_faceCount);
    std::free(m_verts);
    std::free(m_faces);
    m_verts = v;
    m_vertCount = v ? other.m_vertCount : 0;
    m_faces = f;
    m_faceCount = f ? other.m_faceCount : 0;
    return *this;
}

KMesh2D::~KMesh2D()
{
    std::free(m_verts);
    std::free(m_faces);
}

bool KMesh2D::Allocate(int vertCount, int faceCount)
{
    bool okV = KBlockArray::AllocZeroed(m_verts, m_vertCount, vertCount);
    // Tried even when the vertices failed; the result is true only if both arrays were had.
    bool okF = KBlockArray::AllocZeroed(m_faces, m_faceCount, faceCount);
    return okV && okF;
}

void KMesh2D::Clear()
{
    std::free(m_verts);
    std::free(m_faces);
    m_verts = nullptr;
    m_faces = nullptr;
    m_vertCount = m_faceCount = 0;
}

void KMesh2D::CopyFrom(const KMesh2D& other)
{
    KBlockArray::CopyCommon(m_verts, m_vertCount, other.GetVerts(), other.GetVertCount());
    KBlockArray::CopyCommon(m_faces, m_faceCount, other.GetFaces(), other.GetFaceCount());
}

void KMesh2D::ZeroVerts()
{
    if (m_verts && m_vertCount > 0) std::memset(static_cast<void*>(m_verts), 0, sizeof(KPoint2) * m_vertCount);
}

}  // namespace DorvantaSDK
