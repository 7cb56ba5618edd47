// Face and vertex normals of one mesh for the map bakers, and the dirty-set
// visitor that recomputes single face normals.
#include "maps/core/KMeshNormals.h"

#include <new>

#include "core/foundation/KAdjFaceList.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KParallelFor.h"
#include "maps/core/KCalcVertNormalsCallback.h"
#include "maps/core/KCalcFaceNormalsCallback.h"

namespace DorvantaSDK {

namespace {

// Zeroed, so that a vertex on no face reads as the zero normal; null for a
// count of 0 or when the memory cannot be had.
KPoint3* NewNormals(int count)
{
    if (count <= 0) return nullptr;
    return new (std::nothrow) KPoint3[count];
}

// Normals per worker range: enough that splitting pays.
const int kMinPerWorker = 4096;

}  // namespace

bool KCalcFaceNormalsCallback::Visit(int32_t* index)
{
    if (m_mesh && m_faceNormals && index) m_faceNormals[*index] = m_mesh->GetFaceNormal(*index);
    return true;
}

KMeshNormals::KMeshNormals() : m_dirtyFaces(new KIndexCache), m_dirtyVerts(new KIndexCache) {}

KMeshNormals::KMeshNormals(KMesh* mesh) : KMeshNormals()
{
    m_mesh = mesh;
    m_vertCount = mesh->GetVertCount();
    m_faceCount = mesh->GetFaceCount();
    m_vertNormals = NewNormals(m_vertCount);
    m_faceNormals = NewNormals(m_faceCount);
    m_adjacency = new KAdjFaceList(mesh, nullptr, nullptr);
}

KMeshNormals::~KMeshNormals()
{
    FreeArrays();
    delete m_dirtyFaces;
    delete m_dirtyVerts;
    delete m_adjacency;
}

void KMeshNormals::FreeArrays()
{
    delete[] m_vertNormals;
    delete[] m_faceNormals;
    m_vertNormals = nullptr;
    m_faceNormals = nullptr;
}

void KMeshNormals::SetMesh(KMesh* mesh)
{
    m_mesh = mesh;
    FreeArrays();
    const int nv = mesh ? mesh->GetVertCount() : 0;
    const int nf = mesh ? mesh->GetFaceCount() : 0;
    m_vertNormals = NewNormals(nv);
    m_faceNormals = NewNormals(nf);
    if (mesh && (!m_adjacency || m_adjacency->GetVertCount() != nv || m_adjacency->GetFaceCount() != nf)) {
        delete m_adjacency;
        m_adjacency = new KAdjFaceList(mesh, nullptr, nullptr);
    }
    m_vertCount = nv;
    m_faceCount = nf;
}

void KMeshNormals::CalcAll()
{
    if (!m_mesh || (m_faceCount && !m_faceNormals) || (m_vertCount && !m_vertNormals)) return;
    const KMesh* mesh = m_mesh;
    KPoint3* faceNormals = m_faceNormals;
    KParallelFor(m_faceCount, kMinPerWorker, [mesh, faceNormals](int begin, int end) {
        for (int i = begin; i < end; ++i) faceNormals[i] = mesh->GetFaceNormal(i);
    });
    const KCalcVertNormalsCallback vertPass(m_adjacency, m_vertNormals, m_faceNormals, m_vertCount, m_faceCount);
    KPoint3* vertNormals = m_vertNormals;
    KParallelFor(m_vertCount, kMinPerWorker, [&vertPass, vertNormals](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            vertNormals[i] = KPoint3();
            vertPass.Compute(i);
        }
    });
}

// Indices outside the arrays are refused: the update would write past them.
bool KMeshNormals::MarkFaceDirty(int i) { return i >= 0 && i < m_faceCount && m_dirtyFaces->Insert(i); }

bool KMeshNormals::MarkVertDirty(int i) { return i >= 0 && i < m_vertCount && m_dirtyVerts->Insert(i); }

void KMeshNormals::ClearDirty()
{
    m_dirtyFaces->Clear();
    m_dirtyVerts->Clear();
}

void KMeshNormals::UpdateDirty(bool withVerts)
{
    if (!m_mesh || !m_faceNormals) return;
    KCalcFaceNormalsCallback faces(m_mesh, m_faceNormals);
    m_dirtyFaces->ForEach(faces);
    if (!withVerts || !m_adjacency || !m_vertNormals) return;
    KCalcVertNormalsCallback verts(m_adjacency, m_vertNormals, m_faceNormals, m_vertCount, m_faceCount);
    m_dirtyVerts->ForEach(verts);
}

}  // namespace DorvantaSDK
