#pragma once

#include <cmath>
#include <type_traits>

namespace DorvantaSDK {

// Two floats: x, y for screen points, u, v for texture coordinates (the
// names alias the same storage). Arrays of KPoint2 are written and copied
// as raw 8-byte records.
struct KPoint2 {
    union { float x; float u; };
    union { float y; float v; };

    KPoint2() : x(0.0f), y(0.0f) {}
    template <class A, class B,
              class = std::enable_if_t<std::is_arithmetic<A>::value && std::is_arithmetic<B>::value>>
    KPoint2(A ax, B ay) : x(static_cast<float>(ax)), y(static_cast<float>(ay)) {}
    KPoint2(const KPoint2&) = default;
    KPoint2& operator=(const KPoint2&) = default;

    float LengthSquared() const { return x * x + y * y; }
    float Length() const { return std::sqrt(x * x + y * y); }

    // A zero vector stays as it is; otherwise every component is multiplied
    // by the float-rounded reciprocal of the length.
    void Normalize()
    {
        float len = Length();
        if (len == 0.0f) return;
        float r = 1.0f / len;
        x *= r;
        y *= r;
    }
    KPoint2 Normalized() const
    {
        KPoint2 c(*this);
        c.Normalize();
        return c;
    }

    // Strict: a squared distance equal to tol^2 is not near.
    bool IsNear(const KPoint2& o, float tol) const
    {
        float dx = o.x - x, dy = o.y - y;
        return dx * dx + dy * dy < tol * tol;
    }
    float Dot(const KPoint2& o) const { return x * o.x + y * o.y; }

    KPoint2 operator-(const KPoint2& o) const { return KPoint2(x - o.x, y - o.y); }
    KPoint2 operator+(const KPoint2& o) const { return KPoint2(x + o.x, y + o.y); }
    KPoint2 operator-() const { return KPoint2(-x, -y); }
    KPoint2 operator*(float s) const { return KPoint2(x * s, y * s); }
    KPoint2& operator+=(const KPoint2& o) { x += o.x; y += o.y; return *this; }
    KPoint2& operator-=(const KPoint2& o) { x -= o.x; y -= o.y; return *this; }
    KPoint2& operator*=(float s) { x *= s; y *= s; return *this; }
    KPoint2& operator/=(float s) { x /= s; y /= s; return *this; }
    bool operator==(const KPoint2& o) const { return x == o.x && y == o.y; }
    bool operator!=(const KPoint2& o) const { return !(*this == o); }
};

inline KPoint2 operator*(float s, const KPoint2& p) { return p * s; }

static_assert(sizeof(KPoint2) == 8, "KPoint2 arrays are raw 8-byte records");
static_assert(std::is_trivially_copyable<KPoint2>::value, "KPoint2 is copied as raw bytes");

}  // namespace DorvantaSDK
