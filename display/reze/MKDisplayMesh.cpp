// The proxy display mesh: its copy of a level, its normals and its display list.
#include "display/reze/MKDisplayMesh.h"

#include <reze/M3dView.h>

#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/foundation/KAdjFaceList.h"
#include "core/foundation/KMeshFace.h"
#include "core/subdiv/KSubdivMesh.h"

using DorvantaSDK::KPoint3;
using DorvantaSDK::KSubdivMesh;

// Holds its own copy of one subdivision level and draws it from a display list. The constructor
// fixes the topology: it copies the faces and builds the vertex-to-face adjacency, which reads
// those faces and so comes last. Update then refills positions and normals as the sculpt changes
// and marks the list stale. DrawPoseByMaskProxy recompiles a stale list and otherwise replays it.
// A null node or missing delta mesh gives an empty mesh, and the normal arrays still get one
// element.
MKDisplayMesh::MKDisplayMesh(int level, DorvantaSDK::KNode* node) : m_level(level), m_node(node)
{
    KSubdivMesh* delta = node ? node->GetDeltaMesh() : nullptr;
    const int nv = delta ? delta->GetLevelVertCount(level) : 0;
    const int nf = delta ? delta->GetLevelFaceCount(level) : 0;
    Allocate(nv, nf);
    m_faceNormals = new KPoint3[nf > 0 ? nf : 1];
    m_vertNormals = new KPoint3[nv > 0 ? nv : 1];
    for (int f = 0; f < nf; ++f)
        if (const DorvantaSDK::KMeshFace* face = delta->GetLevelFace(f, level)) SetFace(f, *face);
    m_adjacency = new DorvantaSDK::KAdjFaceList(GetFaces(), nf, nv, nullptr, nullptr);
}

MKDisplayMesh::~MKDisplayMesh()
{
    // Deleting the list needs the GL context current; a mesh that was never drawn has no list and
    // makes no GL call.
    if (m_list) glDeleteLists(m_list, 1);
    delete[] m_faceNormals;
    delete[] m_vertNormals;
    delete m_adjacency;
}

void MKDisplayMesh::Update()
{
    m_listValid = false;
    KSubdivMesh* delta = m_node ? m_node->GetDeltaMesh() : nullptr;
    KSubdivMesh* mesh = m_node && m_node->GetMeshObject() ? m_node->GetMeshObject()->GetMesh() : nullptr;
    const int nv = GetVertCount(), nf = GetFaceCount();
    // A missing mesh or delta contributes zero. A base of (1, 2, 0) with a delta of (0, 0.5, 0)
    // gives (1, 2.5, 0).
    for (int i = 0; i < nv; ++i) {
        KPoint3 p;
        if (mesh)
            if (const KPoint3* v = mesh->GetLevelVert(i, m_level)) p = *v;
        if (delta)
            if (const KPoint3* d = delta->GetLevelVert(i, m_level)) p += *d;
        SetVert(i, p);
    }
    for (int f = 0; f < nf; ++f) {
        const DorvantaSDK::KMeshFace* face = GetFace(f);
        const KPoint3 &p0 = *GetVert(face->v[0]), &p1 = *GetVert(face->v[1]), &p2 = *GetVert(face->v[2]);
        // Two consecutive edges give the normal by winding: (0,0,0), (1,0,0), (0,1,0) yields
        // (1,0,0) x (-1,1,0) = (0,0,1).
        m_faceNormals[f] = (p1 - p0).Cross(p2 - p1).Normalized();
    }
    // Needs every face normal from the loop above. The summed normals have unit length, so a large
    // face weighs no more than a small one; a vertex without an adjacency entry keeps a zero
    // normal.
    for (int i = 0; i < nv; ++i) {
        m_vertNormals[i] = KPoint3();
        const int_array* faces = m_adjacency->GetItem(i);
        if (!faces) continue;
        KPoint3 sum;
        for (unsigned k = 0; k < faces->count; ++k) sum += m_faceNormals[faces->data[k]];
        m_vertNormals[i] = sum.Normalized();
    }
}

void MKDisplayMesh::DrawPoseByMaskProxy(const MDrawRequest&, M3dView& view)
{
    view.beginGL();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_LIGHTING);
    const bool depthWasOn = glIsEnabled(GL_DEPTH_TEST), textureWasOn = glIsEnabled(GL_TEXTURE_2D);
    const bool cullWasOn = glIsEnabled(GL_CULL_FACE), blendWasOn = glIsEnabled(GL_BLEND);
    if (!depthWasOn) glEnable(GL_DEPTH_TEST);
    if (!textureWasOn) glEnable(GL_TEXTURE_2D);
    // Culling and blending are switched on only if the host left them off and the node asks for
    // them.
    const bool cull = !cullWasOn && m_node && m_node->getCullBackface();
    if (cull) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
    }
    const bool blend = !blendWasOn && m_node && m_node->getObjectOpacity() != 1.0f;
    if (blend) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    const GLfloat ambient[4] = {0.1f, 0.1f, 0.1f, 1.0f}, specular[4] = {0.1f, 0.1f, 0.1f, 1.0f};
    const GLfloat diffuse[4] = {0.82f, 0.82f, 0.82f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0.1f);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);

    // The material is set outside the list, which holds only normals and vertices.
    if (m_listValid && m_list) {
        glCallList(m_list);
    } else {
        // glGenLists returns 0 on failure; nothing is drawn then and the next draw tries again.
        if (!m_list) m_list = glGenLists(1);
        if (m_list) {
            // Executes while compiling, so the mesh also appears in the draw that rebuilds the
            // list. GL copies the vertex values now, which is why later moves need a recompile.
            glNewList(m_list, GL_COMPILE_AND_EXECUTE);
            glBegin(GL_TRIANGLES);
            for (int f = 0; f < GetFaceCount(); ++f) {
                const DorvantaSDK::KMeshFace* face = GetFace(f);
                for (int k = 0; k < 3; ++k) {
                    const int v = face->v[k];
                    glNormal3fv(&m_vertNormals[v].x);
                    glVertex3fv(&GetVert(v)->x);
                }
            }
            glEnd();
            glEndList();
            m_listValid = true;
        }
    }

    // Undoes only what was enabled here; the attribute pop below also restores the material, blend
    // function and cull face.
    if (blend) glDisable(GL_BLEND);
    if (cull) glDisable(GL_CULL_FACE);
    if (!textureWasOn) glDisable(GL_TEXTURE_2D);
    if (!depthWasOn) glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glPopClientAttrib();
    glPopAttrib();
    view.endGL();
}
