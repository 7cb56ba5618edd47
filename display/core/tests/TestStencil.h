#pragma once

#include "display/core/KStencilProjection.h"

namespace DorvantaSDK {
namespace testing {

// A stencil whose camera sits at `eye` looking down -z at a square frame of
// half-size h around `centre`, with the corners numbered as the display
// numbers them (centre + right + up, + right - up, - right - up,
// - right + up).
class TestStencil : public KStencilProjection {
public:
    KNode* node = nullptr;
    KPoint3 eye = KPoint3(0, 0, 10);
    KPoint3 centre = KPoint3(0, 0, 5);
    float half = 1.0f;
    KMat4 objToWorld;
    bool hasView = true;
    int frameRequests = 0;

    KNode* GetProjectionNode() const override { return node; }
    bool GetFrame(KPoint3& axis, KPoint3& c, KPoint3 corners[4]) override
    {
        ++frameRequests;
        axis = KPoint3(0, 0, -1);
        c = centre;
        const KPoint3 r(half, 0, 0), u(0, half, 0);
        corners[0] = centre + r + u;
        corners[1] = centre + r - u;
        corners[2] = centre - r - u;
        corners[3] = centre - r + u;
        return true;
    }
    bool GetView(KPoint3& e, KMat4& m) override
    {
        e = eye;
        m = objToWorld;
        return hasView;
    }
};

}  // namespace testing
}  // namespace DorvantaSDK
