#pragma once

#include <cmath>

#include "core/foundation/KMath.h"
#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

// Quaternion: scalar part w followed by the vector part v.
struct KQuat {
    float w;
    KPoint3 v;

    KQuat() : w(0.0f), v() {}
    KQuat(float x, float y, float z, float aw) : w(aw), v(x, y, z) {}
    KQuat(const KPoint3& av, float aw) : w(aw), v(av) {}

    // Hamilton product.
    KQuat operator*(const KQuat& o) const
    {
        KQuat q;
        q.w = w * o.w - v.Dot(o.v);
        q.v = o.v * w + v * o.w + v.Cross(o.v);
        return q;
    }
    KQuat operator+(const KQuat& o) const { return KQuat(v + o.v, w + o.w); }
    KQuat Conjugate() const { return KQuat(-v, w); }
    float Norm() const { return std::sqrt(w * w + v.x * v.x + v.y * v.y + v.z * v.z); }
    // Not guarded: a zero quaternion becomes NaN.
    void Normalize()
    {
        float r = 1.0f / Norm();
        w *= r;
        v *= r;
    }
    KQuat Normalized() const
    {
        float n = Norm();
        return KQuat(v / n, w / n);
    }
    // The conjugate divided by the norm: the inverse of a unit quaternion.
    KQuat Inverse() const
    {
        float n = Norm();
        return KQuat(-v / n, w / n);
    }
    // Angles in radians; the result is (qz x qy) x qx.
    static KQuat FromEuler(float ax, float ay, float az)
    {
        KQuat qx(KPoint3(DorvantaSDK::sin(ax * 0.5f), 0.0f, 0.0f), DorvantaSDK::cos(ax * 0.5f));
        KQuat qy(KPoint3(0.0f, DorvantaSDK::sin(ay * 0.5f), 0.0f), DorvantaSDK::cos(ay * 0.5f));
        KQuat qz(KPoint3(0.0f, 0.0f, DorvantaSDK::sin(az * 0.5f)), DorvantaSDK::cos(az * 0.5f));
        return (qz * qy) * qx;
    }
};

}  // namespace DorvantaSDK
