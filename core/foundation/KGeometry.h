#pragma once

#include "core/foundation/KPoint2.h"
#include "core/foundation/KPoint3.h"
#include "core/foundation/KFalloffCache.h"

namespace DorvantaSDK {

// Small geometry helpers shared by the octree, the brushes, the binding
// layer, the maps and the display. All are pure and safe on worker threads.

// Rotates p in place about the unit axis through the origin. The cross
// product is taken as (p - axis part) x axis, so positive angles turn the
// point clockwise seen from the tip of the axis (the opposite of the
// right-hand rule); brushes that twist rely on that sense.
void RotateAroundAxis(const KPoint3& axis, float angle, KPoint3& p);

// The rotation through a quaternion (cos a/2, sin a/2 axis): this one turns
// by the right-hand rule, the opposite sense of RotateAroundAxis.
void RotateAroundAxisQuat(const KPoint3& axis, float angle, KPoint3& p);

// Rotates the 2D point p in place about centre (counter-clockwise for
// positive angles).
void Rotate2DAround(const KPoint2& centre, float angle, KPoint2& p);
void Rotate2D(float angle, KPoint2& p);

// Barycentric weights (of p0, p1, p2) of the point x projected onto the
// plane of the triangle, from the edge vectors relative to p0. Points inside
// the triangle get weights in [0, 1]; points outside get a negative weight,
// whatever the triangle's position relative to the origin. A triangle
// without area gives non-finite weights.
KPoint3 GetBarycentric(const KPoint3& p0, const KPoint3& p1, const KPoint3& p2, const KPoint3& x);

// Ray against triangle. False when the ray runs parallel to the triangle's
// plane, when cullBackFaces is set and the triangle faces away from the ray
// (direction . normal > 0, the normal being (p1 - p0) x (p2 - p0)), when the
// plane lies behind the origin, or when the plane point lies outside the
// triangle (edges included as inside). On success t (in units of the
// direction's length), the hit point and the barycentric weights are written.
bool IntersectRayTriangle(const KPoint3& p0, const KPoint3& p1, const KPoint3& p2,
                          const KPoint3& origin, const KPoint3& direction, float& t, KPoint3& hit,
                          KPoint3& barycentric, bool cullBackFaces);

// Barycentric weights of a 2D point in a 2D triangle (weights of a, b, c).
// A triangle without area gives non-finite weights.
KPoint3 GetBarycentric2D(const KPoint2& a, const KPoint2& b, const KPoint2& c, const KPoint2& p);

// The same for a triangle with integer corners (pixel positions), each corner
// given as two ints (x, y); the denominator is formed in integer arithmetic.
KPoint3 GetBarycentric2D(const int a[2], const int b[2], const int c[2], const KPoint2& p);

// Ray against sphere: the two parameters where the line enters and leaves
// the sphere. False when the line misses the sphere or the sphere lies wholly
// behind the origin; t0 may be negative when the origin is inside.
bool IntersectRaySphere(const KPoint3& centre, float radius, const KPoint3& origin,
                        const KPoint3& direction, float& t0, float& t1);

// Distance from x to the infinite line through a and b (L = |b - a|). A
// line whose two points coincide has no direction: the distance to the
// point is used instead of dividing zero by zero.
struct KLine {
    KPoint3 a, b, ab;
    float len;
    KLine(const KPoint3& a_, const KPoint3& b_) : a(a_), b(b_), ab(b_ - a_), len(ab.Length()) {}
    float Distance(const KPoint3& x) const
    {
        if (len == 0.0f) return (a - x).Length();
        return ab.Cross(a - x).Length() / len;
    }
};

// The brush falloff at distance d for radius r, or, without a falloff
// curve, full weight within the radius and none beyond it. Inline: the
// gathers weigh every vertex under the brush with it.
inline float FalloffWeight(const KFalloffCache* falloff, float d, float r)
{
    if (falloff) return falloff->GetValue(d, r);
    return (d >= 0.0f && d <= r) ? 1.0f : 0.0f;
}

}  // namespace DorvantaSDK
