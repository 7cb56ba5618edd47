#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/foundation/KEdgeList.h"

namespace DorvantaSDK {

// The older flagged list: the KEdgeList numbering with a 12-byte record per
// edge whose flags come from the face that made the edge. Kept beside the
// current flagged list; it has no stream form.
class KEdgeListFlaggedOLD {
public:
    enum : uint8_t {
        kMarked = 0x01,       // the making face marks the edge
        kDiagonal = 0x02,     // the making face marks it as a quad diagonal
        kOthersMarked = 0x04, // the making face marks its other two edges and not this one
    };
    struct KOldEdge {
        int32_t a, b;
        uint8_t flags;
        uint8_t pad[3];
    };

    KEdgeListFlaggedOLD(const KMesh* mesh, const unsigned char* include, const unsigned char* exclude);
    KEdgeListFlaggedOLD(const KMeshFace* faces, int faceCount, int vertCount, const unsigned char* include,
                        const unsigned char* exclude);
    // Over a UV set; the flags are read from the mesh faces of the same index.
    template <class UVSet, class = decltype(std::declval<const UVSet&>().GetUVCount())>
    KEdgeListFlaggedOLD(const UVSet* uvs, const KMesh* mesh, const unsigned char* include,
                        const unsigned char* exclude)
        : numbering(uvs, include, exclude) {
        Fill(mesh);
    }
    virtual ~KEdgeListFlaggedOLD();

    int GetEdgeCount() const { return (int)records.size(); }
    const KOldEdge* GetEdge(int i) const { return &records[i]; }
    const int32_t* GetFaceEdges(int f) const { return numbering.GetFaceEdges(f); }

private:
    void Fill(const KMesh* mesh);
    void FillFromFaces(const KMeshFace* faces);

    KEdgeList numbering;
    std::vector<KOldEdge> records;
};

static_assert(sizeof(KEdgeListFlaggedOLD::KOldEdge) == 12, "old edge records are 12 bytes");

}  // namespace DorvantaSDK
