#pragma once

#include <vector>

#include "core/foundation/KMesh.h"

namespace DorvantaSDK {

// Several meshes concatenated into one, for sculpting many meshes at once.
// Each added mesh is one part: its faces and vertices follow the earlier
// ones, its corner indices are shifted by the vertices before it and its
// face ids by the faces before it.
class KMeshComp : public KMesh {
public:
    struct Part {
        int firstFace, lastFace;  // both ends included
        int firstVert, lastVert;
    };

    KMeshComp() {}
    // A copy of the mesh as the one part.
    explicit KMeshComp(const KMesh& mesh);

    bool IsComposite() const override { return true; }
    void Clear() override;

    // False for a mesh without vertices or faces, or when memory runs out
    // (the composite then keeps what it held).
    bool AddMesh(const KMesh& mesh);
    // Moves the last part out into mesh (indices made local again).
    bool RemoveLastMesh(KMesh& mesh);
    // RemoveLastMesh into list[0], list[1], ... while parts and entries last.
    bool RemoveMeshes(const std::vector<KMesh*>& list);

    int GetPartCount() const { return static_cast<int>(m_parts.size()); }
    const Part& GetPart(int i) const { return m_parts[i]; }

private:
    std::vector<Part> m_parts;
};

}  // namespace DorvantaSDK
