/*
 * Weighs points in space against a spherical or capsule-shaped brush stamp by multiplying falloff,
 * pattern and strength. The constructors leave the pattern unbound; SetPattern then caches scaled
 * axes and their dot products, which PlanarSwatch reads for each point. SetPattern writes those
 * fields without a lock, so it has to finish before workers share the volume through GetWeight.
 */
#include "core/engine/KBrushVolume.h"

#include <cmath>

#include "core/foundation/KFalloffCache.h"
#include "maps/core/KPattern.h"

namespace DorvantaSDK {

namespace {
const int kNoMirror = 4;
}

KBrushVolume::KBrushVolume(KNode* owner_, const KPoint3& a, const KPoint3& b, float radius_, bool firstStep,
                           float strength, KFalloffCache* falloff_)
    : KStrokeSegment(owner_, kNoMirror, a, b, radius_, KPoint3(), firstStep ? 1 : 0, strength, falloff_),
      pattern(nullptr)
{
    planeOffset = 0.0f;
    patternUU = patternVV = patternUV = patternUUVV = 0.0f;
}

KBrushVolume::KBrushVolume(KNode* owner_, const KPoint3& centre, float radius_, bool firstStep, float strength,
                           KFalloffCache* falloff_)
    : KStrokeSegment(owner_, kNoMirror, centre, radius_, KPoint3(), firstStep ? 1 : 0, strength, falloff_),
      pattern(nullptr)
{
    planeOffset = 0.0f;
    patternUU = patternVV = patternUV = patternUUVV = 0.0f;
}

KBrushVolume::KBrushVolume(KStrokeSegment::ScreenTag tag, KNode* owner_, int symmetryAxis, const KPoint3& a,
                           const KPoint3& b, float radius_, const KPoint3& normal, bool firstStep, float strength,
                           KFalloffCache* falloff_)
    : KStrokeSegment(tag, owner_, symmetryAxis, a, b, radius_, normal, firstStep ? 1 : 0, strength, falloff_),
      pattern(nullptr)
{
    // planeOffset is not reset here, unlike in the constructors without a screen tag, so what the
    // base constructor left stands.
    patternUU = patternVV = patternUV = patternUUVV = 0.0f;
}

KBrushVolume::KBrushVolume(KStrokeSegment::ScreenTag tag, KNode* owner_, int symmetryAxis, const KPoint3& centre,
                           float radius_, const KPoint3& normal, bool firstStep, float strength,
                           KFalloffCache* falloff_)
    : KStrokeSegment(tag, owner_, symmetryAxis, centre, radius_, normal, firstStep ? 1 : 0, strength, falloff_),
      pattern(nullptr)
{
    patternUU = patternVV = patternUV = patternUUVV = 0.0f;
}

void KBrushVolume::SetPattern(KPattern* pattern_, const KPoint3& normal, const KPoint3& axisU, const KPoint3& axisV)
{
    pattern = pattern_;
    patternNormal = normal;
    // Scaling the axes by the radius makes swatch coordinates relative to brush size: with unit
    // perpendicular axes, s reaches 1 at the rim along U.
    const float r = IsSphere() ? boundRadius : radius;
    patternU = axisU * r;
    patternV = axisV * r;
    patternUU = patternU.Dot(patternU);
    patternVV = patternV.Dot(patternV);
    patternUV = patternU.Dot(patternV);
    patternUUVV = patternUU * patternVV;
}

float KBrushVolume::PlanarSwatch(const KPoint3& offset) const
{
    KPoint3 q = offset + patternNormal * offset.Dot(patternNormal);
    float a = q.Dot(patternU), b = q.Dot(patternV);
    float det = patternUUVV - patternUV * patternUV;
    // Parallel axes or a zero radius leave no frame to read the swatch in.
    if (!(det != 0.0f) || !std::isfinite(det)) return 0.0f;
    // Solves q = s*U + t*V through dot products, so skewed axes work too. With U = (2,0,0), V =
    // (0,2,0) and q = (1,0,0), a is 2, det is 16 and s is 2 * 4 / 16 = 0.5.
    float inv = 1.0f / det;
    float s = (a * patternVV - patternUV * b) * inv;
    float t = (b * patternUU - a * patternUV) * inv;
    if (!std::isfinite(s) || !std::isfinite(t)) return 0.0f;
    return pattern->SampleSwatch(s, t);
}

float KBrushVolume::GetWeight(const KPoint3& p) const
{
    float w;
    if (IsSphere()) {
        float d2 = (p - mid).LengthSquared();
        if (!(d2 < boundRadiusSq)) return 0.0f;
        w = falloff ? falloff->GetValue(std::sqrt(d2), boundRadius) : 1.0f;
        if (pattern) w *= PlanarSwatch(p - mid);
        return w * value;
    }
    KPoint3 toA = p0 - p;
    float h = length > 0.0f ? d.Cross(toA).Length() / length : toA.Length();
    float dA = toA.LengthSquared();
    float eA = (p - p0).Dot(d);
    float dB = (p - p1).LengthSquared();
    float eB = (p1 - p).Dot(d);
    // Both are positive only when p projects strictly between the ends. For A = (0,0,0), B =
    // (10,0,0) and p = (3,1,0) they are 30 and 70, and h is 1. A zero-length axis makes both 0,
    // which leaves p to the end test at A.
    if (eA > 0.0f && eB > 0.0f) {
        if (h > radius) return 0.0f;
        w = falloff ? falloff->GetValue(h, radius) : 1.0f;
        // The strict test also keeps a zero radius out of the division.
        if (pattern && h < radius) w *= pattern->SampleSwatch(0.0f, h / radius);
    } else if (dA < radiusSq && eA <= 0.0f) {
        // The round ends weigh a little less than the body of the stroke.
        w = falloff ? falloff->GetValue(std::sqrt(dA), radius) * 0.9f : 1.0f;
        if (pattern) w *= PlanarSwatch(p - p0);
    } else if (dB < radiusSq && eB <= 0.0f) {
        w = falloff ? falloff->GetValue(std::sqrt(dB), radius) * 0.9f : 1.0f;
        if (pattern) w *= PlanarSwatch(p - p1);
    } else {
        return 0.0f;
    }
    return w * value;
}

float KBrushVolume::GetDistance2(const KPoint3& p) const
{
    if (IsSphere()) return (p - mid).LengthSquared();
    if (!(lengthSq > 0.0f)) return (p - p0).LengthSquared();
    // The line has no ends here: with A = (0,0,0), B = (10,0,0) and p = (15,2,0) the result is 400
    // / 100 = 4, although p lies past B.
    return d.Cross(p - p0).LengthSquared() / lengthSq;
}

}  // namespace DorvantaSDK
