#pragma once

#include <cstdint>

#include <reze/MMatrix.h>
#include <reze/MObject.h>

#include "core/morph/KMorphTarget.h"
#include "reze/binding/MKSwatchTarget.h"

namespace DorvantaSDK {
class KChunkStream;
}

// The host's morph target: the core target with a swatch picture, its icon
// file (plain, or framed as "marked"), its saved form (chunk 528 holding
// 529 holding the core chunk) and a host mesh made from it. The swatch
// travels through the core chunk by the icon slots: a target read back has
// a rendered swatch exactly when it was saved with one.
class MKMorphTarget : public MKSwatchTarget<DorvantaSDK::KMorphTarget> {
public:
    enum : uint16_t { kTagTarget = 528, kTagCore = 529 };

    MKMorphTarget(DorvantaSDK::KNode* owner, int baseVertCount);
    MKMorphTarget(DorvantaSDK::KNode* owner, const char* name, int baseVertCount);
    MKMorphTarget(const MKMorphTarget& other);
    ~MKMorphTarget() override;

    void RebuildSwatch(const MMatrix& world);
    // Renders when the swatch is not rendered yet, then writes the plain
    // file, also for a target without offsets.
    void UpdateSwatch(const MMatrix& world) override;
    void RewriteSwatch() override;
    void WriteMarkedSwatch(bool green, int rowOffset, int columnOffset) override;
    bool IsSwatchMarked() const { return m_marked; }

    // The target on the node's current mesh replaces the geometry of a mesh
    // shape, with the source geometry's object groups.
    void CreateMeshWithGroups(const MObject& meshShape, const MObject& sourceGeometry, int level);

    int WriteTo(DorvantaSDK::KChunkStream& stream);
    int ReadFrom(DorvantaSDK::KChunkStream& stream);

protected:
    void ClearSwatchFlags() override;
    bool FillFromNode(DorvantaSDK::KMeshBasesUV2* bases) override { return CopyFromNode(bases); }
    // The target's own colour once one was given.
    const MColor* SwatchClearColour(MColor& storage) const override;

private:
    MKMorphTarget& operator=(const MKMorphTarget&) = delete;

    bool m_marked;
};
