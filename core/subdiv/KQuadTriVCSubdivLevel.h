#pragma once

#include <cstdint>

#include "core/foundation/KPoint3.h"
#include "core/subdiv/KChildRecord.h"
#include "core/subdiv/KQuadTriSubdivLevelBase.h"

namespace DorvantaSDK {

class KColorDelta;
class KQuadLevelTopoCache;

// The quad level of a colour delta: numbered, paired and split exactly as
// the quad level of positions, carrying the four per-vertex channels of the
// colour delta's finest level (base colour, painted colour, alpha, stencil)
// instead of positions.
class KQuadTriVCSubdivLevel : public KQuadTriSubdivLevelBase {
public:
    // A triangle mesh (not owned) with the colour delta's finest-level faces;
    // the edge list given (not owned) or built (owned).
    KQuadTriVCSubdivLevel(const KColorDelta* colors, KMesh* mesh, KEdgeListFlagged* edges);
    // The mesh and edge list of the cache's level (not owned).
    KQuadTriVCSubdivLevel(const KColorDelta* colors, const KQuadLevelTopoCache* cache);
    // A mesh made from the colour delta's finest-level faces (owned).
    explicit KQuadTriVCSubdivLevel(const KColorDelta* colors);
    ~KQuadTriVCSubdivLevel() override;

    int GetVertCount() const;
    int GetAddedVertCount() const;
    int GetQuadCount() const;
    int GetFirstChildFace() const { return firstChildFace; }
    bool GetVertexColor(int i, KPoint3& baseColor, KPoint3& color, float& alpha, float& stencilValue,
                        uint8_t& flags) const;
    bool GetVertex(int i, KPoint3& baseColor, KPoint3& color, float& alpha) const;
    bool GetQuad(int q, KQuad& quad) const;
    int GetChildFaces(int f, KChildRecord& out) { return ChildFaces(firstChildFace, f, out.child); }

private:
    void TakeChannels(const KColorDelta* colors, int meshFaceCount);
    // The colour delta's pairing when its finest level is a quad level, else
    // a fresh one.
    void Pair(const KColorDelta* colors);
    // The channels must cover the mesh's vertices.
    bool Fits() const;

    KPoint3* colors;
    float* alphas;
    KPoint3* baseColors;
    float* stencil;
    int channelCount;
    int firstChildFace;
};

}  // namespace DorvantaSDK
