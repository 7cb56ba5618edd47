#pragma once

#include <cstdint>

#include "core/morph/KFlexorTarget.h"
#include "reze/binding/MKSwatchTarget.h"

namespace DorvantaSDK {
class KChunkStream;
class KMeshBasesUV2;
class KMorphDelta;
class KSubdivMesh;
}  // namespace DorvantaSDK

class MKPoseTarget;

// The host's flexor target (corrective sculpts and the neutral targets):
// the core flexor with a swatch picture and icon file, its saved form
// (chunk 1888 holding 1889 holding the core flexor chunk) and a host mesh
// made from it. A flexor made from a pose or another flexor owns copies of
// its joints and takes its picture without rendering.
class MKFlexorTarget : public MKSwatchTarget<DorvantaSDK::KFlexorTarget> {
public:
    enum : uint16_t { kTagTarget = 1888, kTagCore = 1889 };

    MKFlexorTarget(DorvantaSDK::KNode* owner, int baseVertCount, int flexorId);
    MKFlexorTarget(DorvantaSDK::KNode* owner, const char* name, int baseVertCount, int flexorId);
    MKFlexorTarget(const MKPoseTarget& pose, int flexorId);
    MKFlexorTarget(const MKFlexorTarget& other);
    ~MKFlexorTarget() override;

    bool SetFromNodeDeltaQuiet(DorvantaSDK::KMeshBasesUV2* bases);
    // The node's morph delta, less the reference when one is given, in the
    // node's csSpace; the swatch is marked rendered and not rendered.
    bool SetFromMorphDelta(DorvantaSDK::KMeshBasesUV2* bases, DorvantaSDK::KMorphDelta* reference);

    int WriteTo(DorvantaSDK::KChunkStream& stream);
    int ReadFrom(DorvantaSDK::KChunkStream& stream);

protected:
    bool FillFromNode(DorvantaSDK::KMeshBasesUV2* bases) override { return KPoseTarget::SetFromNodeDelta(bases); }

private:
    MKFlexorTarget& operator=(const MKFlexorTarget&) = delete;
    // Own copies of the source's joints (empty slots stay empty), then its
    // picture when it has one.
    void TakeFrom(const DorvantaSDK::KPoseTarget& source, bool rendered, const void* icon, int iconBytes);
};
