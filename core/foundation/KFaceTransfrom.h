#pragma once

#include "core/foundation/KMesh.h"

namespace DorvantaSDK {

// Carries a per-vertex vector field C from mesh B onto mesh A: each vertex
// v takes A's position plus C[v] taken out of the frame of the first face
// of B that uses it and put into the same face's frame on A. Frames have
// rows p1 - p0, p2 - p0, (p1 - p0) x (p2 - p0) (not normalised) and
// translation p0. The three meshes share counts; otherwise the result is
// empty.
class KFaceTransfrom {
public:
    KFaceTransfrom(const KMesh& a, const KMesh& b, const KMesh& c);
    ~KFaceTransfrom();
    KFaceTransfrom(const KFaceTransfrom&) = delete;
    KFaceTransfrom& operator=(const KFaceTransfrom&) = delete;

    int GetCount() const { return m_count; }
    // Copies entry i out; false when i is out of range.
    bool Get(int i, KPoint3& out) const;

private:
    KPoint3* m_points;
    int m_count;
};

}  // namespace DorvantaSDK
