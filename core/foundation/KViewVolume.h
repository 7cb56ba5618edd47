#pragma once

#include "core/foundation/KPlane.h"
#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

class KNode;

// The pyramid from the eye through the brush footprint on the screen: plane 0
// through the eye across the view direction, planes 1 to 4 the sides. A point
// is inside a plane when its plane value is positive.
struct KViewVolume {
    KNode* owner = nullptr;
    KPlane planes[5];
    KPoint3 viewDirection;
    KPoint3 eye;
    KPoint3 segStart;
    KPoint3 segEnd;

    KViewVolume() = default;
    // The pyramid from eye through the brush of radius r swept from p1 to p2
    // (a square footprint round p1 when the two are equal), looking along
    // dir.
    KViewVolume(KNode* owner, const KPoint3& eye, const KPoint3& dir, const KPoint3& p1, const KPoint3& p2, float r);
};

}  // namespace DorvantaSDK
