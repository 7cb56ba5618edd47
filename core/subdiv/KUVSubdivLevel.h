#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/KEdgeList.h"
#include "core/foundation/KPoint2.h"

namespace DorvantaSDK {

class KUVChannel;

// One triangle level of UVs: every face of a range split into four, one new
// UV at the middle of every UV edge. UV edges join UV indices, so a mesh edge
// on a seam is two UV edges with a new UV on each side. The children follow
// the corner pattern of the triangle level of positions, so child face k of
// the UVs belongs to child face k of the mesh.
class KUVSubdivLevel {
public:
    // Splits faces first..last of the set; with a selection (faces whose byte
    // is 0 are left out) or an exclusion (faces whose byte is not 0 are left
    // out) only the faces kept. The set must outlive the level.
    KUVSubdivLevel(const KUVChannel* uvs, int firstFace, int lastFace, const unsigned char* selection = nullptr,
                   const unsigned char* exclusion = nullptr);
    virtual ~KUVSubdivLevel();

    int GetNewFaceCount() const { return newFaceCount; }
    // One per UV edge.
    int GetNewUVCount() const { return (int)newUVs.size(); }
    bool GetNewUV(int e, KPoint2& out) const;
    bool GetNewFace(int k, int32_t out[3]) const;

private:
    KUVSubdivLevel(const KUVSubdivLevel&) = delete;
    KUVSubdivLevel& operator=(const KUVSubdivLevel&) = delete;

    const KUVChannel* uvs;
    int firstFace;
    int lastFace;
    int newFaceCount;
    std::vector<int> faceList;  // the split faces when a mask was given
    bool useList;
    std::unique_ptr<KEdgeList> edges;
    std::vector<KPoint2> newUVs;
};

}  // namespace DorvantaSDK
