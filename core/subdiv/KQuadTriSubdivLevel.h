#pragma once

#include <cstdint>

#include "core/foundation/KPoint3.h"
#include "core/subdiv/KChildRecord.h"
#include "core/subdiv/KQuadTriSubdivLevelBase.h"

namespace DorvantaSDK {

class KSubdivMesh;

// The quad level of positions made from a paired triangle level. New
// vertices: the source vertices (0 .. V-1), the midpoint of every edge of the
// edge list (V + e) and the centroid of every lone triangle (V + E + k).
// Quads: four per pair (4p .. 4p+3), then three per lone triangle. Each quad
// becomes two faces of the new level, quad q giving faces 2q and 2q + 1
// counted from firstChildFace.
class KQuadTriSubdivLevel : public KQuadTriSubdivLevelBase {
public:
    enum : uint16_t {
        kTagLevel = 1808,
        kTagBase = 1809,
        kTagFirstChildFace = 1810,
    };
    // Flags of the new vertices.
    enum : uint8_t {
        kSourceVertex = 0x01,
        kQuadCentre = 0x02,  // midpoint of a diagonal or marked-diagonal edge, or a lone centroid
        kEdgeMidpoint = 0x04,
    };

    // Empty, before Read.
    KQuadTriSubdivLevel();
    // Pairs the faces of a triangle mesh (not owned); the edge list is the
    // given one (not owned) or one built from the mesh (owned).
    KQuadTriSubdivLevel(KMesh* mesh, KEdgeListFlagged* edges);
    // The finest level of a subdivided mesh as an owned triangle mesh. A
    // finest quad level is paired again exactly as it was built; any other
    // level is paired afresh.
    KQuadTriSubdivLevel(const KSubdivMesh* mesh, KEdgeListFlagged* edges);

    int GetVertCount() const;
    int GetAddedVertCount() const;
    int GetQuadCount() const;
    int GetFirstChildFace() const { return firstChildFace; }

    bool GetVertex(int i, KPoint3& position, uint8_t& flags) const;
    // Vertices first .. first + count - 1 as GetVertex gives them, into
    // positions[0 ..] and flags[0 ..]; false when any is out of range.
    bool GetVertices(int first, int count, KPoint3* positions, uint8_t* flags) const;
    bool GetQuad(int q, KQuad& quad) const;
    // Quads first .. first + count - 1 into out[0 ..]; false when any fails.
    bool GetQuads(int first, int count, KQuad* out) const;
    // The new faces that replace source face f: 4 (paired), 6 (lone) or 0.
    int GetChildFaces(int f, int& c0, int& c1, int& c2, int& c3, int& c4, int& c5);
    int GetChildFaces(int f, KChildRecord& out);
    // The records of every source face (the mesh's face count of them) as
    // GetChildFaces gives them, into out[0 ..]; no index map is built.
    void GetChildRecords(KChildRecord* out);

    int Write(KChunkStream& stream) const override;
    int Read(KChunkStream& stream) override;

private:
    int firstChildFace;
};

}  // namespace DorvantaSDK
