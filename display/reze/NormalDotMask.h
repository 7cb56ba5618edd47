#pragma once
// The two edge masks: the grey level of a pixel is the dot product of its view-space normal with
// a direction ("Inverse Edge Mask", cleared to black), or one minus it ("Edge Mask", cleared to
// white).
#include "display/reze/MKDynMask.h"

class NormalDotMask : public MKDynMask {
public:
    const char* GetName() const override { return "Inverse Edge Mask"; }
    DorvantaSDK::KPoint3 GetColor() const override { return DorvantaSDK::KPoint3(0, 0, 0); }
    bool Render(M3dView& view, MKDisplayCache* cache, float gamma, float ceiling, int altitude, int azimuth) override;

protected:
    // The kind's program for a direction; the caller deletes it.
    virtual glslGenericProgram* MakeProgram(const DorvantaSDK::KPoint3& direction) const;
};

class NormalDotMaskInverted : public NormalDotMask {
public:
    const char* GetName() const override { return "Edge Mask"; }
    DorvantaSDK::KPoint3 GetColor() const override { return DorvantaSDK::KPoint3(1, 1, 1); }

protected:
    glslGenericProgram* MakeProgram(const DorvantaSDK::KPoint3& direction) const override;
};
