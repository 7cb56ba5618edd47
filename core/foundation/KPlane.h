#pragma once

#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

// A plane normal . x + offset = 0; invLength = 1 / |normal| turns the
// plane value of a point into its distance. The default record is all zero.
struct KPlane {
    KPoint3 normal;
    float offset = 0.0f;
    float invLength = 0.0f;

    KPlane() = default;
    // Through p with normal m.
    KPlane(const KPoint3& p, const KPoint3& m);
    // Through a, b and c; the normal is (b - a) x (c - a).
    KPlane(const KPoint3& a, const KPoint3& b, const KPoint3& c);

    // Positive on the side the normal points to.
    float Value(const KPoint3& p) const { return normal.Dot(p) + offset; }
};

}  // namespace DorvantaSDK
