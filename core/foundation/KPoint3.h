#pragma once

#include <cmath>
#include <type_traits>

#include "core/foundation/KMath.h"

namespace DorvantaSDK {

// Three floats for positions, normals, deltas and RGB colours. Vertex arrays
// everywhere are packed 12-byte KPoint3 records, copied, streamed and handed
// to the host as raw memory, so the layout must stay exactly three floats.
// All arithmetic is single precision.
struct KPoint3 {
    float x, y, z;

    KPoint3() : x(0.0f), y(0.0f), z(0.0f) {}
    // Any three numbers (floats, doubles, ints), each narrowed to float.
    template <class A, class B, class C,
              class = std::enable_if_t<std::is_arithmetic<A>::value && std::is_arithmetic<B>::value &&
                                       std::is_arithmetic<C>::value>>
    KPoint3(A ax, B ay, C az)
        : x(static_cast<float>(ax)), y(static_cast<float>(ay)), z(static_cast<float>(az))
    {
    }
    KPoint3(const KPoint3&) = default;
    KPoint3& operator=(const KPoint3&) = default;

    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }

    KPoint3 operator+(const KPoint3& o) const { return KPoint3(x + o.x, y + o.y, z + o.z); }
    KPoint3 operator-(const KPoint3& o) const { return KPoint3(x - o.x, y - o.y, z - o.z); }
    KPoint3 operator-() const { return KPoint3(-x, -y, -z); }

    // Scaling by a float (or an integer, taken as float) is done in single
    // precision; scaling by a double is done in double and narrowed.
    template <class S, class = std::enable_if_t<std::is_arithmetic<S>::value>>
    KPoint3 operator*(S s) const
    {
        if constexpr (std::is_same<S, double>::value || std::is_same<S, long double>::value) {
            return KPoint3(x * s, y * s, z * s);
        } else {
            float f = static_cast<float>(s);
            return KPoint3(x * f, y * f, z * f);
        }
    }
    KPoint3 operator/(float s) const { return KPoint3(x / s, y / s, z / s); }
    KPoint3& operator+=(const KPoint3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    KPoint3& operator-=(const KPoint3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    KPoint3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    KPoint3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
    bool operator==(const KPoint3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const KPoint3& o) const { return !(*this == o); }

    float Dot(const KPoint3& o) const { return x * o.x + y * o.y + z * o.z; }
    KPoint3 Cross(const KPoint3& o) const
    {
        return KPoint3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
    }
    float LengthSquared() const { return x * x + y * y + z * z; }
    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    float Mean() const { return (x + y + z) * (1.0f / 3.0f); }

    // A zero vector stays as it is; otherwise every component is multiplied
    // by the float-rounded reciprocal of the length.
    void Normalize()
    {
        float len = Length();
        if (len == 0.0f) return;
        float r = 1.0f / len;
        x *= r;
        y *= r;
        z *= r;
    }
    KPoint3 Normalized() const
    {
        KPoint3 c(*this);
        c.Normalize();
        return c;
    }

    // Strict: a distance equal to tol is not near.
    bool IsNear(const KPoint3& o, float tol) const { return (o - *this).Length() < tol; }

    // Right-handed rotations by an angle in degrees; an angle of 0 returns
    // the vector bit for bit.
    KPoint3 RotateX(double degrees) const;
    KPoint3 RotateY(double degrees) const;
    KPoint3 RotateZ(double degrees) const;
    KPoint3 RotateAxis(double degrees, const KPoint3& axis) const;
    void RotateXInPlace(double degrees) { *this = RotateX(degrees); }
    void RotateYInPlace(double degrees) { *this = RotateY(degrees); }
    void RotateZInPlace(double degrees) { *this = RotateZ(degrees); }
    void RotateAxisInPlace(double degrees, const KPoint3& axis) { *this = RotateAxis(degrees, axis); }

    // Unit direction mapped into [0, 1] colour space: 0.5 n + 0.5.
    KPoint3 ToColor() const
    {
        KPoint3 n = Normalized();
        return KPoint3(0.5f * n.x + 0.5f, 0.5f * n.y + 0.5f, 0.5f * n.z + 0.5f);
    }
    void ToColorInPlace() { *this = ToColor(); }

    // Clamps leave NaN components unchanged.
    void Clamp01() { ClampComponents01(&x, 3); }
    void ClampMax1() { ClampComponentsMax1(&x, 3); }
    void ClampMin0() { ClampComponentsMin0(&x, 3); }
    void Abs()
    {
        x = std::fabs(x);
        y = std::fabs(y);
        z = std::fabs(z);
    }
};

template <class S, class = std::enable_if_t<std::is_arithmetic<S>::value>>
inline KPoint3 operator*(S s, const KPoint3& p)
{
    return p * s;
}

static_assert(sizeof(KPoint3) == 12, "KPoint3 arrays are raw 12-byte records");
static_assert(std::is_trivially_copyable<KPoint3>::value, "KPoint3 is copied as raw bytes");

}  // namespace DorvantaSDK
