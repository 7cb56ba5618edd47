#pragma once

#include "core/subdiv/ISubdivLayer.h"

namespace DorvantaSDK {

// A triangle level: every face of the level below split into four.
class EntireSubdivLayer : public KEntireLayerBase {
public:
    EntireSubdivLayer(KSubdivCollection* owner, ISubdivLayer* prev, int level, int newVertCount,
                      int parentFirstFace, int parentLastFace, int parentFirstVert, int parentLastVert);
    // Empty layer, filled by ReadFrom.
    EntireSubdivLayer(KSubdivCollection* owner, ISubdivLayer* prev);

    int GetType() const override { return eLayerTriangle; }
    int Describe(char* buffer) const override;
    int GetFaceCount() const override;
    ISubdivLayer* Clone() const override;
    int WriteTo(KChunkStream& stream) const override;
    int ReadFrom(KChunkStream& stream) override;
};

}  // namespace DorvantaSDK
