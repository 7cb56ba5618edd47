#pragma once
// A stencil display object with a fixed frame, as the stencil locator would supply it: a square of
// half-size `half` around `centre`, facing the eye along `axis` (corner 0 at centre + right + up).
#include "display/reze/MKDisplayStencilObj.h"

class TestStencilObj : public MKDisplayStencilObj {
public:
    explicit TestStencilObj(DorvantaSDK::KNode* node) : MKDisplayStencilObj(node) {}
    DorvantaSDK::KPoint3 axis{0, -1, 0}, right{1, 0, 0}, up{0, 0, -1}, centre{0, 5, 0};
    float half = 5.0f;
    bool fixedSize = true;
    int shown = 0;

    void Show() override { ++shown; }
    void Hide() override { --shown; }
    DorvantaSDK::KPoint3 GetAxis() override { return axis; }
    DorvantaSDK::KPoint3 GetRight() override { return right; }
    DorvantaSDK::KPoint3 GetUp() override { return up; }
    DorvantaSDK::KPoint3 GetCenter() override { return centre; }

protected:
    void GetHalfSizes(float& hx, float& hy) override {
        if (!fixedSize) return MKDisplayStencilObj::GetHalfSizes(hx, hy);
        hx = hy = half;
    }
};
