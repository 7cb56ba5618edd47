#include "core/foundation/KStrokeSegment.h"

#include <cmath>

namespace DorvantaSDK {

void KStrokeSegment::Mirror(int symmetryAxis, KPoint3& p)
{
    if (symmetryAxis >= 1 && symmetryAxis <= 3) p[symmetryAxis - 1] = -p[symmetryAxis - 1];
}

void KStrokeSegment::ZeroCommon()
{
    patternU = patternV = patternNormal = KPoint3();
    reserved = KPoint3();
    screenP0 = screenP1 = screenD = screenDir = screenMid = KPoint2();
    screenRadius0 = screenRadius1 = screenLength = 0.0f;
    engineValue = 0;
}

KStrokeSegment::KStrokeSegment(KNode* owner_, int symmetryAxis, KPoint3 a, KPoint3 b, float radius_,
                               KPoint3 normal, unsigned char flag_, float value_, KFalloffCache* falloff_)
{
    ZeroCommon();
    Mirror(symmetryAxis, a);
    Mirror(symmetryAxis, b);
    Mirror(symmetryAxis, normal);
    owner = owner_;
    isPoint = 0;
    p0 = a;
    p1 = b;
    d = p1 - p0;
    lengthSq = d.LengthSquared();
    length = std::sqrt(lengthSq);
    dir = d.Normalized();
    radius = radius_;
    radiusSq = radius_ * radius_;
    mid = (p1 + p0) * 0.5f;
    boundRadius = radius_ + length * 0.5f;
    boundRadiusSq = boundRadius * boundRadius;
    half = p1 - mid;
    halfLength = length * 0.5f;
    KPoint3 across = dir.Cross(dir.Cross(normal)).Normalized();
    planeOffset = across.Dot(mid);
    falloff = falloff_;
    flag = flag_;
    value = value_;
}

KStrokeSegment::KStrokeSegment(KNode* owner_, int symmetryAxis, KPoint3 point, float radius_,
                               KPoint3 normal, unsigned char flag_, float value_, KFalloffCache* falloff_)
{
    ZeroCommon();
    Mirror(symmetryAxis, point);
    Mirror(symmetryAxis, normal);
    owner = owner_;
    isPoint = 1;
    p0 = p1 = point;
    d = half = dir = KPoint3();
    mid = point;
    // The segment-only measures get neutral values rather than garbage.
    radius = radius_;
    radiusSq = radius_ * radius_;
    lengthSq = length = halfLength = 0.0f;
    boundRadius = radius_;
    boundRadiusSq = radius_ * radius_;
    planeOffset = normal.Dot(point);
    falloff = falloff_;
    flag = flag_;
    value = value_;
}

bool KStrokeSegment::SphereOverlap(const KPoint3& c, float r) const
{
    return (mid - c).Length() < r + boundRadius;
}

bool KStrokeSegment::PointInside(const KPoint3& x) const
{
    KPoint3 toMid = mid - x;
    float s = toMid.LengthSquared();
    if (isPoint) return s < boundRadiusSq;
    if (!(s < boundRadiusSq)) return false;
    // A segment built from one point has no line: its volume is the sphere
    // of the brush radius, which the test above already is.
    if (halfLength == 0.0f) return true;
    return half.Cross(toMid).Length() / halfLength < radius;
}

}  // namespace DorvantaSDK
