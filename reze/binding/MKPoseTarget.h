#pragma once

#include <cstdint>

#include "core/morph/KPoseTarget.h"
#include "reze/binding/MKSwatchTarget.h"

namespace DorvantaSDK {
class KChunkStream;
}

// The host's pose target: the core pose with a swatch picture of the pose on
// its own rest shape, an icon file that carries a green frame while the pose
// is enabled, its saved form (chunk 1606 holding 1607 holding the core pose
// chunk) and a host mesh made from it (through tangent frames only while the
// node keeps poses in tangent space).
class MKPoseTarget : public MKSwatchTarget<DorvantaSDK::KPoseTarget> {
public:
    enum : uint16_t { kTagTarget = 1606, kTagCore = 1607 };

    MKPoseTarget(DorvantaSDK::KNode* owner, int baseVertCount);
    MKPoseTarget(DorvantaSDK::KNode* owner, const char* name, int baseVertCount, int space);
    ~MKPoseTarget() override;

    // Sets the switch and writes the icon file again (framed or plain),
    // without rendering.
    void SetEnabled(bool value) override;
    bool BuildSwatchGeometry(MKSwatchGeometry& out) override { return BuildPoseSwatchGeometry(*this, out); }
    void WriteSwatch() override { m_swatch.Write(GetName(), IsEnabled()); }

    int WriteTo(DorvantaSDK::KChunkStream& stream);
    int ReadFrom(DorvantaSDK::KChunkStream& stream);

protected:
    bool FillFromNode(DorvantaSDK::KMeshBasesUV2* bases) override { return KPoseTarget::SetFromNodeDelta(bases); }
    bool MeshThroughFrames() const override;

private:
    MKPoseTarget(const MKPoseTarget&) = delete;
    MKPoseTarget& operator=(const MKPoseTarget&) = delete;
};
