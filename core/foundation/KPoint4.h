/*
 * Holds a four-float value that serves as a homogeneous point or a colour. The arithmetic treats
 * the four components alike, while the rotations take x, y and z out, let KPoint3 turn them and
 * put the old w back. Indexing and the clamps go through the address of x, so they depend on the
 * components lying next to one another in order.
 */
#pragma once

#include <type_traits>

#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

// Four floats: a homogeneous point (x, y, z, w) or an RGBA colour
// (r, g, b, a; the names alias the same storage). Packed 16-byte records.
struct KPoint4 {
    union { float x; float r; };
    union { float y; float g; };
    union { float z; float b; };
    union { float w; float a; };

    KPoint4() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    template <class A, class B, class C, class D,
              class = std::enable_if_t<std::is_arithmetic<A>::value && std::is_arithmetic<B>::value &&
                                       std::is_arithmetic<C>::value && std::is_arithmetic<D>::value>>
    KPoint4(A ax, B ay, C az, D aw)
        : x(static_cast<float>(ax)), y(static_cast<float>(ay)), z(static_cast<float>(az)), w(static_cast<float>(aw))
    {
    }
    // A position gets w = 1, so ToPoint3 gives the same x, y and z back without dividing.
    explicit KPoint4(const KPoint3& p) : x(p.x), y(p.y), z(p.z), w(1.0f) {}
    KPoint4(const KPoint4&) = default;
    KPoint4& operator=(const KPoint4&) = default;

    // i must be 0 to 3; it is not checked.
    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }

    KPoint4 operator*(float s) const { return KPoint4(x * s, y * s, z * s, w * s); }
    // w is summed too: two points with w = 1 add up to w = 2, and ToPoint3 then yields their
    // midpoint.
    KPoint4 operator+(const KPoint4& o) const { return KPoint4(x + o.x, y + o.y, z + o.z, w + o.w); }
    KPoint4 operator-(const KPoint4& o) const { return KPoint4(x - o.x, y - o.y, z - o.z, w - o.w); }
    KPoint4& operator+=(const KPoint4& o) { x += o.x; y += o.y; z += o.z; w += o.w; return *this; }
    KPoint4& operator-=(const KPoint4& o) { x -= o.x; y -= o.y; z -= o.z; w -= o.w; return *this; }
    KPoint4& operator*=(float s) { x *= s; y *= s; z *= s; w *= s; return *this; }
    // No guard for s = 0: the components become infinite or NaN.
    KPoint4& operator/=(float s) { x /= s; y /= s; z /= s; w /= s; return *this; }
    // Exact float comparison: 0 equals -0, and a NaN component makes a value unequal even to
    // itself.
    bool operator==(const KPoint4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const KPoint4& o) const { return !(*this == o); }

    // Homogeneous divide, skipped when w is exactly 0 or exactly 1.
    KPoint3 ToPoint3() const
    {
        // (2, 4, 6, 2) becomes (1, 2, 3). With w = 0 there is nothing to divide by, so x, y and z
        // come back as they are.
        if (w == 0.0f || w == 1.0f) return KPoint3(x, y, z);
        return KPoint3(x / w, y / w, z / w);
    }

    // Rotations in degrees: x, y and z turn as a KPoint3 point does; w is kept.
    KPoint4 RotateX(double degrees) const { return WithXYZ(XYZ().RotateX(degrees)); }
    KPoint4 RotateY(double degrees) const { return WithXYZ(XYZ().RotateY(degrees)); }
    KPoint4 RotateZ(double degrees) const { return WithXYZ(XYZ().RotateZ(degrees)); }
    KPoint4 RotateAxis(double degrees, const KPoint3& axis) const { return WithXYZ(XYZ().RotateAxis(degrees, axis)); }
    void RotateXInPlace(double degrees) { *this = RotateX(degrees); }
    void RotateYInPlace(double degrees) { *this = RotateY(degrees); }
    void RotateZInPlace(double degrees) { *this = RotateZ(degrees); }
    void RotateAxisInPlace(double degrees, const KPoint3& axis) { *this = RotateAxis(degrees, axis); }

    // Clamps leave NaN components unchanged.
    void Clamp01() { ClampComponents01(&x, 4); }
    void ClampMax1() { ClampComponentsMax1(&x, 4); }
    void ClampMin0() { ClampComponentsMin0(&x, 4); }

private:
    KPoint3 XYZ() const { return KPoint3(x, y, z); }
    // Takes w from this object, which is how the rotations keep it.
    KPoint4 WithXYZ(const KPoint3& p) const { return KPoint4(p.x, p.y, p.z, w); }
};

// A fifth member or padding would break code that steps through arrays in 16-byte records.
static_assert(sizeof(KPoint4) == 16, "KPoint4 arrays are raw 16-byte records");
static_assert(std::is_trivially_copyable<KPoint4>::value, "KPoint4 is copied as raw bytes");

}  // namespace DorvantaSDK
