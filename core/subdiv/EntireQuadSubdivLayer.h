#pragma once

#include <utility>
#include <vector>

#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KQuadPairList.h"

namespace DorvantaSDK {

// A quad level: each quad is stored as two triangles, so the face count is
// kept explicitly. The pairs name each quad's two triangles (level-local) and
// let a later step pair the level again exactly as it was built.
class EntireQuadSubdivLayer : public KEntireLayerBase {
public:
    typedef KQuadPairList PairList;
    typedef std::vector<int> ExtraList;

    EntireQuadSubdivLayer(KSubdivCollection* owner, ISubdivLayer* prev, int level, int newVertCount,
                          int faceCount, int parentFirstFace, int parentLastFace, int parentFirstVert,
                          int parentLastVert);
    EntireQuadSubdivLayer(KSubdivCollection* owner, ISubdivLayer* prev, int level, int newVertCount,
                          int faceCount, int parentFirstFace, int parentLastFace, int parentFirstVert,
                          int parentLastVert, PairList pairs, ExtraList extra);
    // Empty layer, filled by ReadFrom.
    EntireQuadSubdivLayer(KSubdivCollection* owner, ISubdivLayer* prev);
    ~EntireQuadSubdivLayer() override;

    int GetType() const override { return eLayerQuad; }
    int Describe(char* buffer) const override;
    int GetFaceCount() const override { return faceCount; }
    ISubdivLayer* Clone() const override;
    int WriteTo(KChunkStream& stream) const override;
    int ReadFrom(KChunkStream& stream) override;

    const PairList& GetPairs() const { return pairs; }
    const ExtraList& GetExtra() const { return extra; }
    PairList& GetPairs() { return pairs; }
    ExtraList& GetExtra() { return extra; }

private:
    int faceCount;
    PairList pairs;
    ExtraList extra;
};

}  // namespace DorvantaSDK
