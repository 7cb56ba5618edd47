/*
 * Stateless geometry helpers: the rotations rewrite a point in place, and the other functions
 * compute barycentric weights or ray hits. The ray-triangle test finds where the ray meets the
 * plane, then lets the 3D barycentric weights decide whether that point lies inside. Both ray
 * tests write their outputs only when they return true.
 */
#include "core/foundation/KGeometry.h"

#include <cmath>

#include "core/foundation/KMath.h"
#include "core/foundation/KQuat.h"

#include "core/foundation/KFalloffCache.h"

namespace DorvantaSDK {

// The axis must have unit length, otherwise r is not the part of p along it.
void RotateAroundAxis(const KPoint3& axis, float angle, KPoint3& p)
{
    KPoint3 r = axis * p.Dot(axis);
    KPoint3 q = p - r;
    // Only the part across the axis turns. The operand order of the cross product sets the
    // direction of the turn; swapping it reverses the rotation.
    p = r + q * DorvantaSDK::cos(angle) + q.Cross(axis) * DorvantaSDK::sin(angle);
}

void RotateAroundAxisQuat(const KPoint3& axis, float angle, KPoint3& p)
{
    // Half the angle, because q acts on both sides of the product.
    float h = angle * 0.5f;
    KQuat q(axis * DorvantaSDK::sin(h), DorvantaSDK::cos(h));
    p = (q * KQuat(p, 0.0f) * q.Inverse()).v;
}

void Rotate2DAround(const KPoint2& centre, float angle, KPoint2& p)
{
    float c = DorvantaSDK::cos(angle), s = DorvantaSDK::sin(angle);
    // Both offsets are taken before p.x is overwritten, since the new y needs the old x. A quarter
    // turn of (2, 0) about (1, 0) gives (1, 1).
    float dx = p.x - centre.x, dy = p.y - centre.y;
    p.x = centre.x + (dx * c - dy * s);
    p.y = centre.y + (dx * s + dy * c);
}

void Rotate2D(float angle, KPoint2& p) { Rotate2DAround(KPoint2(), angle, p); }

KPoint3 GetBarycentric(const KPoint3& p0, const KPoint3& p1, const KPoint3& p2, const KPoint3& x)
{
    // Double precision keeps points on an edge at a weight of exactly or very
    // nearly zero, so hits on shared edges are not lost to rounding.
    double e1[3] = {double(p1.x) - p0.x, double(p1.y) - p0.y, double(p1.z) - p0.z};
    double e2[3] = {double(p2.x) - p0.x, double(p2.y) - p0.y, double(p2.z) - p0.z};
    double v[3] = {double(x.x) - p0.x, double(x.y) - p0.y, double(x.z) - p0.z};
    double d11 = e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2];
    double d12 = e1[0] * e2[0] + e1[1] * e2[1] + e1[2] * e2[2];
    double d22 = e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2];
    double dv1 = v[0] * e1[0] + v[1] * e1[1] + v[2] * e1[2];
    double dv2 = v[0] * e2[0] + v[1] * e2[1] + v[2] * e2[2];
    // Zero for a triangle without area, which makes the weights non-finite or not a number. For
    // (0,0,0), (2,0,0), (0,2,0) and x = (1,0.5,0), den is 16 and the weights are 0.25, 0.5, 0.25.
    double den = d11 * d22 - d12 * d12;
    double w1 = (d22 * dv1 - d12 * dv2) / den;
    double w2 = (d11 * dv2 - d12 * dv1) / den;
    return KPoint3(1.0 - w1 - w2, w1, w2);
}

bool IntersectRayTriangle(const KPoint3& p0, const KPoint3& p1, const KPoint3& p2,
                          const KPoint3& origin, const KPoint3& direction, float& t, KPoint3& hit,
                          KPoint3& barycentric, bool cullBackFaces)
{
    KPoint3 e1 = p1 - p0, e2 = p2 - p0;
    KPoint3 n = e1.Cross(e2);
    n.Normalize();
    float dn = direction.Dot(n);
    if (dn == 0.0f) return false;
    // A positive dn means the ray runs along the normal, so it meets the back.
    if (cullBackFaces && dn > 0.0f) return false;
    float tt = (n.Dot(p0) - n.Dot(origin)) / dn;
    if (tt < 0.0f) return false;
    KPoint3 x = origin + direction * tt;
    KPoint3 w = GetBarycentric(p0, p1, p2, x);
    // Written so that a non-number weight fails too.
    for (int i = 0; i < 3; ++i)
        if (!(w[i] >= 0.0f && w[i] <= 1.0f)) return false;
    t = tt;
    hit = x;
    barycentric = w;
    return true;
}

// Each weight is the signed area facing a corner over the whole signed area, so either winding
// gives the same weights.
KPoint3 GetBarycentric2D(const KPoint2& a, const KPoint2& b, const KPoint2& c, const KPoint2& p)
{
    float k = 1.0f / ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
    return KPoint3(k * ((b.x - p.x) * (c.y - p.y) - (c.x - p.x) * (b.y - p.y)),
                   k * ((c.x - p.x) * (a.y - p.y) - (a.x - p.x) * (c.y - p.y)),
                   k * ((a.x - p.x) * (b.y - p.y) - (b.x - p.x) * (a.y - p.y)));
}

KPoint3 GetBarycentric2D(const int a[2], const int b[2], const int c[2], const KPoint2& p)
{
    // Integer denominator; formed in 64 bits so that large pixel positions
    // cannot overflow.
    long long den = (long long)(b[0] - a[0]) * (c[1] - a[1]) - (long long)(c[0] - a[0]) * (b[1] - a[1]);
    float k = 1.0f / static_cast<float>(den);
    float ax = float(a[0]), ay = float(a[1]), bx = float(b[0]), by = float(b[1]);
    float cx = float(c[0]), cy = float(c[1]);
    return KPoint3(k * ((bx - p.x) * (cy - p.y) - (cx - p.x) * (by - p.y)),
                   k * ((cx - p.x) * (ay - p.y) - (ax - p.x) * (cy - p.y)),
                   k * ((ax - p.x) * (by - p.y) - (bx - p.x) * (ay - p.y)));
}

// Solves A*t*t + B*t + C = 0, so direction may have any length but zero. From (-3,0,0) along
// (1,0,0) at a unit sphere round the origin, disc is 4, t0 is 2 and t1 is 4.
bool IntersectRaySphere(const KPoint3& centre, float radius, const KPoint3& origin,
                        const KPoint3& direction, float& t0, float& t1)
{
    KPoint3 w = origin - centre;
    float A = direction.Dot(direction);
    float B = 2.0f * direction.Dot(w);
    float C = w.Dot(w) - radius * radius;
    float disc = B * B - 4.0f * A * C;
    if (disc < 0.0f) return false;
    float root = std::sqrt(disc);
    float far = (root - B) / (2.0f * A);
    // Only a sphere wholly behind the origin is rejected; from inside, t0 comes out negative.
    if (far < 0.0f) return false;
    t0 = (-B - root) / (2.0f * A);
    t1 = far;
    return true;
}

}  // namespace DorvantaSDK
