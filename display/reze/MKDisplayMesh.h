#pragma once
// A self-contained drawable copy of one subdivision level of the sculpted mesh: the level's
// faces, its sculpted positions, face and vertex normals, compiled into one display list. A
// surface value may carry one as a proxy mesh, drawn instead of the display cache.
#include <GL/gl.h>

#include "core/foundation/KMesh.h"

class M3dView;
class MDrawRequest;

namespace DorvantaSDK {
class KAdjFaceList;
class KNode;
}  // namespace DorvantaSDK

class MKDisplayMesh : public DorvantaSDK::KMesh {
public:
    // Sized and wired from that level of the node's delta mesh; positions and normals stay zero
    // until Update.
    MKDisplayMesh(int level, DorvantaSDK::KNode* node);
    ~MKDisplayMesh() override;

    // Positions (subdivided mesh plus delta at the level) and normals again; the next draw
    // recompiles the list.
    void Update();
    // Draws the mesh lit, with a grey material, from the display list.
    void DrawPoseByMaskProxy(const MDrawRequest& request, M3dView& view);

    int GetLevel() const { return m_level; }
    bool IsListValid() const { return m_listValid; }
    GLuint GetList() const { return m_list; }
    const DorvantaSDK::KPoint3* GetFaceNormals() const { return m_faceNormals; }
    const DorvantaSDK::KPoint3* GetVertNormals() const { return m_vertNormals; }

private:
    bool m_listValid = false;
    int m_level;
    DorvantaSDK::KNode* m_node;
    GLuint m_list = 0;
    DorvantaSDK::KAdjFaceList* m_adjacency = nullptr;
    DorvantaSDK::KPoint3* m_faceNormals = nullptr;
    DorvantaSDK::KPoint3* m_vertNormals = nullptr;

    MKDisplayMesh(const MKDisplayMesh&) = delete;
    MKDisplayMesh& operator=(const MKDisplayMesh&) = delete;
};
