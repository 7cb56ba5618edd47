#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/foundation/KMeshFace.h"

namespace DorvantaSDK {

class KChunkStream;
class KMesh;

// An edge numbering with a record per edge, grouped by the edge's lower
// vertex index and, within one lower vertex, in order of first appearance.
// An edge is a vertex pair: however many faces share it, it has one record.
// Records are written to streams as raw 24-byte blocks.
class KEdgeListFlagged {
public:
    enum : uint8_t {
        kMarked = 0x01,    // marked (an edge of the source polygon) in at least one face
        kDiagonal = 0x02,  // the diagonal of a source quad in at least one face
        kTwoFaces = 0x08,  // the second face field is valid
    };

    struct KEdgeRecord {
        int32_t a;      // corner j of the first face
        int32_t b;      // corner (j + 1) mod 3 of that face
        int32_t face0;  // the lowest-numbered face that has the edge
        int32_t face1;  // the next face met with the same pair; valid with kTwoFaces
        int32_t index;  // the record's own position
        uint8_t flags;
        uint8_t pad[3];
    };
    struct KFaceEdges {
        int32_t e[3];
    };

    // Empty, to be filled by Read.
    KEdgeListFlagged();
    // The two further arguments are accepted for callers that pass them.
    explicit KEdgeListFlagged(const KMesh* mesh, const void* unused1 = nullptr,
                              const void* unused2 = nullptr);
    virtual ~KEdgeListFlagged();

    int GetEdgeCount() const { return (int)recordCount; }
    int GetFaceCount() const { return (int)faceEdges.size(); }
    // Unchecked.
    KEdgeRecord* GetEdge(int i) { return &records[i]; }
    const KEdgeRecord* GetEdge(int i) const { return &records[i]; }
    int32_t* GetFaceEdges(int f) { return faceEdges[f].e; }
    const int32_t* GetFaceEdges(int f) const { return faceEdges[f].e; }

    virtual int Write(KChunkStream& stream) const;
    virtual int Read(KChunkStream& stream);

private:
    KEdgeListFlagged(const KEdgeListFlagged&) = delete;
    KEdgeListFlagged& operator=(const KEdgeListFlagged&) = delete;

    // recordCount records, malloc'd: the construction writes them where they
    // stay, with no copy and no zero-fill first.
    KEdgeRecord* records = nullptr;
    size_t recordCount = 0;
    std::vector<KFaceEdges> faceEdges;
};

static_assert(sizeof(KEdgeListFlagged::KEdgeRecord) == 24, "edge records are 24-byte stream records");
static_assert(std::is_trivially_copyable<KEdgeListFlagged::KEdgeRecord>::value,
              "edge records are copied as raw bytes");

}  // namespace DorvantaSDK
