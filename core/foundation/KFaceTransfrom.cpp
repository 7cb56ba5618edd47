/*
 * The constructor does all the work in one pass over B's faces, and Get only reads the finished
 * table. A done mark per vertex lets the first usable face that reaches it settle its value, so
 * face order matters.
 */
#include "core/foundation/KFaceTransfrom.h"

#include <cstdlib>
#include <vector>

namespace DorvantaSDK {

namespace {

KXform FaceFrame(const KMesh& m, const KMeshFace& f)
{
    const KPoint3& p0 = *m.GetVert(f.v[0]);
    KPoint3 e1 = *m.GetVert(f.v[1]) - p0, e2 = *m.GetVert(f.v[2]) - p0;
    return KXform(e1, e2, e1.Cross(e2), p0);
}

}  // namespace

KFaceTransfrom::KFaceTransfrom(const KMesh& a, const KMesh& b, const KMesh& c) : m_points(nullptr), m_count(0)
{
    int nv = b.GetVertCount(), nf = b.GetFaceCount();
    // Equal vertex counts let one range check against nv serve all three meshes.
    if (nv <= 0 || a.GetVertCount() != nv || c.GetVertCount() != nv || a.GetFaceCount() != nf ||
        c.GetFaceCount() != nf || !a.GetVerts() || !b.GetVerts() || !c.GetVerts() || !b.GetFaces())
        return;
    // Zero-filled, so a vertex that no usable face names reads back as the origin, not as A's
    // position.
    m_points = static_cast<KPoint3*>(std::calloc(static_cast<size_t>(nv), sizeof(KPoint3)));
    if (!m_points) return;
    m_count = nv;
    std::vector<unsigned char> done(nv, 0);
    for (int f = 0; f < nf; ++f) {
        const KMeshFace& face = *b.GetFace(f);
        bool inRange = true, pending = false;
        for (int k = 0; k < 3; ++k) {
            int v = face.v[k];
            if (v < 0 || v >= nv)
                inRange = false;
            else if (!done[v])
                pending = true;
        }
        // One bad index drops the whole face; its good corners wait for a later one.
        if (!inRange || !pending) continue;
        KXform frameA = FaceFrame(a, face);
        KXform invB = FaceFrame(b, face).Inverse();
        for (int k = 0; k < 3; ++k) {
            int v = face.v[k];
            // After face (0, 1, 2), face (2, 1, 3) sets only vertex 3.
            if (done[v]) continue;
            m_points[v] = *a.GetVert(v) + frameA.RotateVector(invB.RotateVector(*c.GetVert(v)));
            done[v] = 1;
        }
    }
}

KFaceTransfrom::~KFaceTransfrom()
{
    std::free(m_points);
}

bool KFaceTransfrom::Get(int i, KPoint3& out) const
{
    if (i < 0 || i >= m_count) return false;
    out = m_points[i];
    return true;
}

}  // namespace DorvantaSDK
