/*
 * Solves a 2x2 system for the projection's weights s and t along two edges from a, then measures
 * the distance to it.
 */
#include "core/foundation/KTriangleDistance.h"

namespace DorvantaSDK {

float PointTriangleDistance(const KPoint3& p, const KPoint3& a, const KPoint3& b, const KPoint3& c)
{
    const KPoint3 e1 = b - a, e2 = c - a, w = p - a;
    const float d11 = e1.Dot(e1), d12 = e1.Dot(e2), d22 = e2.Dot(e2);
    const float d1 = w.Dot(e1), d2 = w.Dot(e2);
    const float det = d11 * d22 - d12 * d12;
    if (det == 0.0f) return -1.0f;
    const float s = (d22 * d1 - d12 * d2) / det;
    if (s < 0.0f) return -1.0f;
    const float t = (d11 * d2 - d12 * d1) / det;
    // Edges count as inside; s = 0.6 with t = 0.5 sums to 1.1, outside.
    if (t < 0.0f || s + t > 1.0f) return -1.0f;
    return (p - (a + e1 * s + e2 * t)).Length();
}

}  // namespace DorvantaSDK
