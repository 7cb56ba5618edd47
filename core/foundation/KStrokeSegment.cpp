/*
 * Turns one stroke step into a record of measures that the hit tests and the brush weight then
 * read. The plain constructors work out the object-space values; the screen constructors delegate
 * to them first, then project the stored, already mirrored points to fill the pixel fields.
 * SphereOverlap and PointInside use the object-space values, GetScreenWeight the pixel ones, and
 * isPoint picks the branch in the last two.
 */
#include "core/foundation/KStrokeSegment.h"

#include <cmath>

#include "core/engine/KNode.h"
#include "core/foundation/KGeometry.h"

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
    // The points and the normal are by-value copies, so mirroring them leaves the caller's own
    // unchanged.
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
    // Just large enough to hold a brush sphere at either end: radius 2 and length 6 give 5.
    boundRadius = radius_ + length * 0.5f;
    boundRadiusSq = boundRadius * boundRadius;
    half = p1 - mid;
    halfLength = length * 0.5f;
    // The part of the normal at right angles to the segment, reversed and scaled to length one:
    // direction (1,0,0) with normal (0,0,1) gives (0,0,-1).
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

KPoint2 KStrokeSegment::Project(const KPoint3& p) const
{
    // The view's answer whether it accepts the point is not needed: a point
    // off the view still gives usable coordinates.
    float x = 0.0f, y = 0.0f;
    owner->objectToView(p, x, y);
    return KPoint2(x, y);
}

KStrokeSegment::KStrokeSegment(ScreenTag, KNode* owner_, int symmetryAxis, KPoint3 a, KPoint3 b, float radius_,
                               KPoint3 normal, unsigned char flag_, float value_, KFalloffCache* falloff_)
    : KStrokeSegment(owner_, symmetryAxis, a, b, radius_, normal, flag_, value_, falloff_)
{
    // Projecting needs the owner's view; without an owner the pixel fields keep the zeros from
    // ZeroCommon.
    if (!owner) return;
    KPoint3 up = owner->getObjUpDirection();
    Mirror(symmetryAxis, up);
    screenP0 = Project(p0);
    screenRadius0 = (Project(p0 + up * radius) - screenP0).Length();
    screenP1 = Project(p1);
    screenRadius1 = (Project(p1 + up * radius) - screenP1).Length();
    if (screenP1 != screenP0) {
        screenD = screenP1 - screenP0;
        screenLength = screenD.Length();
        if (screenLength > 0.0f)
            screenDir = screenD * (1.0f / screenLength);
        else
            isPoint = 1;
    } else {
        // From here on GetScreenWeight measures from screenMid against screenRadius0 and never
        // divides by the zero length.
        isPoint = 1;
        screenLength = 0.0f;
    }
    screenMid = (screenP1 + screenP0) * 0.5f;
}

KStrokeSegment::KStrokeSegment(ScreenTag, KNode* owner_, int symmetryAxis, KPoint3 point, float radius_,
                               KPoint3 normal, unsigned char flag_, float value_, KFalloffCache* falloff_)
    : KStrokeSegment(owner_, symmetryAxis, point, radius_, normal, flag_, value_, falloff_)
{
    if (!owner) return;
    KPoint3 up = owner->getObjUpDirection();
    Mirror(symmetryAxis, up);
    screenMid = Project(mid);
    screenP0 = screenP1 = screenMid;
    screenRadius0 = screenRadius1 = (Project(mid + up * radius_) - screenMid).Length();
    screenLength = 0.0f;
}

float KStrokeSegment::GetScreenWeight(const KPoint2& q) const
{
    if (isPoint || screenLength <= 0.0f) {
        float dist = (q - screenMid).Length();
        if (dist > screenRadius0) return 0.0f;
        return FalloffWeight(falloff, dist, screenRadius0);
    }
    KPoint2 w0 = screenP0 - q;
    // Cross product over length gives the distance from the line: screenP0 (0,0), screenD (10,0)
    // and q (4,3) give 30 / 10 = 3.
    float dist = std::fabs(screenD.x * w0.y - screenD.y * w0.x) / screenLength;
    // An end point is never nearer than the line itself, so this early exit cannot lose a hit in
    // the round ends.
    if (dist > screenRadius0 && dist > screenRadius1) return 0.0f;
    float a0 = (q - screenP0).Dot(screenD);
    float a1 = (q - screenP1).Dot(-screenD);
    if (a0 > 0.0f && a1 > 0.0f) {
        // The radius tapers from p0 to p1 along the strip.
        float t2 = w0.LengthSquared() - dist * dist;
        // By Pythagoras t2 is the squared distance along the line from screenP0. In the example
        // above it is 25 - 9 = 16, so q lies 4/10 of the way, and radii 5 and 2 give 3.8. Rounding
        // can leave t2 at or below zero, and then the radius at p0 stands.
        float r = screenRadius0;
        if (t2 > 0.0f) r = screenRadius0 + (screenRadius1 - screenRadius0) * (std::sqrt(t2) / screenLength);
        return FalloffWeight(falloff, dist, r);
    }
    float d0 = w0.Length();
    // a0 and a1 add up to the squared screen length, so at most one of them is not positive and q
    // can belong to only one round end.
    if (d0 < screenRadius0 && a0 <= 0.0f) return FalloffWeight(falloff, d0, screenRadius0);
    float d1 = (q - screenP1).Length();
    if (d1 < screenRadius1 && a1 <= 0.0f) return FalloffWeight(falloff, d1, screenRadius1);
    return 0.0f;
}

bool KStrokeSegment::SphereOverlap(const KPoint3& c, float r) const
{
    // Tests the bounding sphere alone, so a sphere that misses the cylinder can still pass.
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
    // The cross product over halfLength is the distance of x from the endless line; the sphere
    // test above is what limits the volume lengthwise. With half (3,0,0) and toMid (-1,-2,0) it is
    // 6 / 3 = 2.
    return half.Cross(toMid).Length() / halfLength < radius;
}

}  // namespace DorvantaSDK
