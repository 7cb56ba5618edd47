/*
 * Adds dirty bytes to a UV mesh: AddToVert moves a vertex, marks it and follows the borrowed
 * vertex-to-faces list to mark the faces around it. Only the constructors allocate marks, so after
 * Clear a move still changes the vertex array but is no longer recorded.
 */
#include "core/foundation/KMesh2Ddirty.h"

#include <cstdlib>
#include <cstring>

#include "core/foundation/KAdjFaceList.h"

namespace DorvantaSDK {

namespace {

// Returns n zero bytes, or a copy of from, which must hold at least n. The result is null for n of
// 0 or less and when memory runs out, so callers derive their mark count from the pointer.
unsigned char* NewMarks(int n, const unsigned char* from = nullptr)
{
    if (n <= 0) return nullptr;
    unsigned char* p = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(n), 1));
    if (p && from) std::memcpy(p, from, static_cast<size_t>(n));
    return p;
}

}  // namespace

KMesh2Ddirty::KMesh2Ddirty()
    : m_faceMarks(nullptr), m_vertMarks(nullptr), m_faceMarkCount(0), m_vertMarkCount(0), m_faceList(nullptr)
{
}

KMesh2Ddirty::KMesh2Ddirty(int vertCount, int faceCount) : KMesh2Ddirty()
{
    KMesh2D::Allocate(vertCount, faceCount);
    m_faceMarks = NewMarks(m_faceCount);
    m_faceMarkCount = m_faceMarks ? m_faceCount : 0;
    m_vertMarks = NewMarks(m_vertCount);
    m_vertMarkCount = m_vertMarks ? m_vertCount : 0;
}

KMesh2Ddirty::KMesh2Ddirty(const KMesh2Ddirty& other) : KMesh2D(other), m_faceList(other.m_faceList)
{
    m_faceMarks = NewMarks(other.m_faceMarks ? other.m_faceMarkCount : 0, other.m_faceMarks);
    m_faceMarkCount = m_faceMarks ? other.m_faceMarkCount : 0;
    m_vertMarks = NewMarks(other.m_vertMarks ? other.m_vertMarkCount : 0, other.m_vertMarks);
    m_vertMarkCount = m_vertMarks ? other.m_vertMarkCount : 0;
}

KMesh2Ddirty::~KMesh2Ddirty()
{
    FreeMarks();
}

void KMesh2Ddirty::FreeMarks()
{
    std::free(m_faceMarks);
    std::free(m_vertMarks);
    m_faceMarks = m_vertMarks = nullptr;
    m_faceMarkCount = m_vertMarkCount = 0;
}

void KMesh2Ddirty::Clear()
{
    KMesh2D::Clear();
    FreeMarks();
}

void KMesh2Ddirty::AddToVert(int i, const KPoint2& d)
{
    m_verts[i] += d;
    // A vertex already marked ends here, so its faces are marked by its first move only. The list
    // must therefore be set before that move, and whoever resets face bytes must reset the vertex
    // bytes too.
    if (!m_vertMarks || i < 0 || i >= m_vertMarkCount || m_vertMarks[i]) return;
    m_vertMarks[i] = 1;
    if (!m_faceList || !m_faceMarks) return;
    const int_array* faces = m_faceList->GetItem(i);
    if (!faces) return;
    for (unsigned k = 0; k < faces->count; ++k) {
        int f = faces->data[k];
        if (f >= 0 && f < m_faceMarkCount) m_faceMarks[f] = 1;
    }
}

}  // namespace DorvantaSDK
