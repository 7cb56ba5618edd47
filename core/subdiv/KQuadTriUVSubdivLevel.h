#pragma once

#include <cstdint>

#include "core/foundation/KPoint2.h"
#include "core/foundation/KPoint3.h"
#include "core/subdiv/KQuadTriSubdivLevelBase.h"

namespace DorvantaSDK {

class KEdgeList;
class KQuadLevelTopoCache;
class KUVChannel;
class KUVSubdivChannel;

// The quad level of a UV set. The triangles are paired by the mesh's
// topology exactly as for positions, but the new level is numbered in UV
// indices, so seams stay seams: UVs 0 .. U-1 are the finest level's UVs,
// U + e the midpoint of UV edge e, U + E_uv + k the centroid of lone face k.
// A mesh edge on a seam is two UV edges, and each side of a pair takes the
// midpoint of its own UV edge.
// Ends of a seam edge's two sides lie within this distance in UV space.
const float kUVSeamTolerance = 0.00001f;

// The edge faces a and b share in UV numbering, triple(f) giving a face's UV
// indices and uv(u) a UV: by UV indices first; across a seam (no shared UV
// indices) by the UV positions of the edge ends. The last match is kept.
template <class Triple, class UV>
bool KUVSharedEdge(int a, int b, const Triple& triple, const UV& uv, int& s, int& t)
{
    const int32_t* ta = triple(a);
    const int32_t* tb = triple(b);
    bool found = false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int a0 = ta[i], a1 = ta[(i + 1) % 3], b0 = tb[j], b1 = tb[(j + 1) % 3];
            if ((a0 == b0 && a1 == b1) || (a0 == b1 && a1 == b0)) {
                s = i;
                t = j;
                found = true;
            }
        }
    if (found) return true;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const KPoint2 &a0 = uv(ta[i]), &a1 = uv(ta[(i + 1) % 3]);
            const KPoint2 &b0 = uv(tb[j]), &b1 = uv(tb[(j + 1) % 3]);
            if ((a0.IsNear(b0, kUVSeamTolerance) && a1.IsNear(b1, kUVSeamTolerance)) ||
                (a0.IsNear(b1, kUVSeamTolerance) && a1.IsNear(b0, kUVSeamTolerance))) {
                s = i;
                t = j;
                found = true;
            }
        }
    return found;
}

class KQuadTriUVSubdivLevel : public KQuadTriSubdivLevelBase {
public:
    // Pairs the faces of a triangle mesh (not owned) whose faces are those of
    // the UV set's finest level.
    KQuadTriUVSubdivLevel(const KUVSubdivChannel* uvSet, KMesh* mesh);
    // Takes the mesh, edge list and pairing of the cache's level (none of
    // them owned); no pairing is computed.
    KQuadTriUVSubdivLevel(const KUVSubdivChannel* uvSet, const KQuadLevelTopoCache* cache);
    ~KQuadTriUVSubdivLevel() override;

    int GetVertCount() const;
    int GetAddedVertCount() const;
    int GetQuadCount() const;
    // (u, v, 1) of new UV i; source UVs get flag 0x01, centroids 0x02.
    bool GetVertex(int i, KPoint3& value, uint8_t& flags) const;
    bool GetQuad(int q, KQuad& quad) const;

    const KUVChannel* GetUVs() const { return uvs; }
    const KEdgeList* GetUVEdges() const { return uvEdges; }

private:
    void TakeUVs(const KUVSubdivChannel* uvSet);
    // The UV counterparts of the position numbering.
    int UVMid(int face, int k) const;
    bool UVSharedEdge(int a, int b, int& s, int& t) const;
    struct UVNumbering;
    // False when the UV faces do not match the mesh's faces one for one.
    bool Fits() const;

    KUVChannel* uvs;
    bool ownsUVs;
    KEdgeList* uvEdges;
};

}  // namespace DorvantaSDK
