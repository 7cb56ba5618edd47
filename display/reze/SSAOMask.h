#pragma once
// The occlusion mask: the grey level of a pixel is the blurred screen-space occlusion under it,
// from an occlusion pass run for the mask.
#include "display/reze/MKDynMask.h"

class SSAOMask : public MKDynMask {
public:
    const char* GetName() const override { return "SAAO mask"; }
    DorvantaSDK::KPoint3 GetColor() const override { return DorvantaSDK::KPoint3(0, 0, 0); }
    bool Render(M3dView& view, MKDisplayCache* cache, float gamma, float ceiling, int altitude, int azimuth) override;
};
