// The brush influence kernels: how strongly the brush acts at a point, with
// the mirrored brush, the pattern and the falloff. The step kernels run on
// every worker at once and read only the step's settings record and data
// that nobody writes during the pass; the stroke-start kernels run on the
// main thread.

#include <algorithm>
#include <cmath>

#include "core/engine/KNode.h"
#include "core/engine/KStrokeSettings.h"
#include "core/subdiv/KUVSubdivChannel.h"
#include "core/foundation/KFalloffCache.h"
#include "maps/core/KPattern.h"

namespace DorvantaSDK {

namespace {

// Computes, for one point, the weight the brush acts with or the pattern colour it lays there. A
// kernel compares squared distances to the brush centre and, with symmetry on, to its mirror. It
// combines a pattern factor, looked up by planar offset, stencil coordinates or UV, with a falloff
// factor; the colour lookups apply no falloff. The settings record is the shared input and is only
// read here. ReadStrokeSettings fills it and clears the snap count, so PrepareMirrors has to come
// after it for snapped mirror centres to be there.
const KPoint4 kTransparent(0.0f, 0.0f, 0.0f, 0.0f);

// The falloff factor at squared distance d2 for radius r.
inline float Falloff(bool on, bool useCurve, const KFalloffCache* curve, float rim, float centre, float d2, float r)
{
    // The square root is left until here, so points the callers reject by squared distance do not
    // pay for it.
    if (!on) return 1.0f;
    float d = std::sqrt(d2);
    // Without a curve object the linear ramp below is used, even when the curve is switched on.
    if (useCurve && curve) return curve->GetValue(d, r);
    // Linear from centre to rim: with rim 0.2, centre 1, d2 = 4 and r = 4, d is 2 and the result
    // is 0.2 + 0.8 * 0.5 = 0.6.
    return rim + (centre - rim) * (1.0f - d / r);
}

// The first falloff set, read by the stroke-start kernels.
inline float F1(const KStrokeSettings& s, float d2)
{
    return Falloff(s.useFalloff, s.useFalloffCurve, s.falloff, s.falloffRimValue, s.falloffCenterValue, d2,
                   s.brushRadius);
}

// The second falloff set, read by the step kernels. Both sets share the one brush radius.
inline float F2(const KStrokeSettings& s, float d2)
{
    return Falloff(s.useFalloff2, s.useFalloff2Curve, s.falloff2, s.falloff2RimValue, s.falloff2CenterValue, d2,
                   s.brushRadius);
}

// The pattern must not be null; callers test s.pattern first. A point that PlanarPatternST gives
// no coordinates for weighs 0, not 1.
inline float Swatch(const KPattern* p, const KPoint3& d, const KPoint3& n, const KPoint3& U, const KPoint3& V,
                    float r)
{
    float s, t;
    return PlanarPatternST(d, n, U, V, r, s, t) ? p->SampleSwatch(s, t) : 0.0f;
}

// The pattern factor of one brush with symmetry off: the projected map
// value of the vertex's stencil coordinates (0 without them; 1 without a
// stencil projection), or the planar swatch in the real frame.
float SingleBrushPattern(const KStrokeSettings& s, int v, const KPoint3& d)
{
    if (!s.pattern) return 1.0f;
    if (!s.isProjectivePattern)
        return Swatch(s.pattern, d, s.averagedNormal, s.brushAxisU, s.brushAxisV, s.brushRadius);
    if (!s.hasStencilProjection) return 1.0f;
    KPoint2 uv;
    // StencilCoords has to run first, because it supplies the uv that ProjectedPatternUV takes; if
    // either fails, the vertex gets no weight.
    return s.StencilCoords(v, uv) && s.ProjectedPatternUV(uv) ? s.pattern->SampleMap(uv.x, uv.y) : 0.0f;
}

// The mirror of the brush: centre (snapped as prepared), normal and axis.
struct Mirror {
    // The second axis is not kept: kernels that need it build it as normal cross axisU.
    KPoint3 centre, normal, axisU;
};

inline Mirror MirrorOf(const KStrokeSettings& s, const KPoint3& c, const KPoint3& normal)
{
    Mirror m;
    // The centre comes from the record because SnapToSurface writes the node's remembered query
    // and result, which workers running at once must not do.
    m.centre = s.MirroredCentre(c);
    m.normal = MirrorPoint(s.symmetry, normal);
    m.axisU = MirrorPoint(s.symmetry, s.brushAxisU);
    return m;
}

// The UV-set pattern factor of UV k: 1 unless pattern mode 2 has a channel;
// a UV index outside the channel takes no pattern.
template <class Sample>
float UVFactor(const KStrokeSettings& s, int k, Sample sample)
{
    // The sample callbacks dereference s.pattern without a test and rely on this return to keep
    // them from running when it is null.
    if (!s.pattern || s.patternMode != ePatternUVSet || !s.patternUVChannel) return 1.0f;
    // The negative test comes before the cast, which would turn -1 into a huge unsigned index.
    if (k < 0 || unsigned(k) >= s.patternUVChannel->GetUVCount()) return 1.0f;
    const KPoint2& uv = s.patternUVChannel->GetUV(k);
    return sample(uv);
}

// The two-brush rule shared by the UV kernels: factor f, falloff F.
template <class Fall>
float TwoBrushUV(const KStrokeSettings& s, float f, float d1, float d2, float r2, Fall fall)
{
    // With symmetry off d2 is not read, so callers may pass 0 for it.
    if (!s.Symmetric()) return d1 > r2 ? 0.0f : f * fall(d1);
    bool in1 = !(d1 > r2), in2 = !(d2 > r2);
    if (!in1 && !in2) return 0.0f;
    // Where the brushes overlap the stronger one counts, not the sum: f = 0.5 with falloffs 0.8
    // and 0.4 gives max(0.4, 0.2) = 0.4.
    if (in1 && in2) return std::max(f * fall(d1), f * fall(d2));
    return in1 ? f * fall(d1) : f * fall(d2);
}

}  // namespace

// ------------------------------------------------------------ step kernels

float KNode::GetGeomWeight(const KStrokeSettings& s, int v, const KPoint3& p, const KPoint3& c) const
{
    const float r2 = s.brushRadius * s.brushRadius;
    const float d1 = (p - c).LengthSquared();
    if (!s.Symmetric()) {
        if (d1 > r2) return 0.0f;
        const float w = SingleBrushPattern(s, v, p - c);
        return w * F2(s, d1);
    }
    Mirror m = MirrorOf(s, c, s.averagedNormal);
    const float d2 = (p - m.centre).LengthSquared();
    // A point exactly at the radius counts as inside, as in the single-brush test above.
    bool in1 = !(d1 > r2), in2 = !(d2 > r2);
    if (!in1 && !in2) return 0.0f;
    if (in1 && in2) {
        float w1 = 1.0f, w2 = 1.0f;
        if (s.pattern) {
            w1 = Swatch(s.pattern, p - c, s.averagedNormal, s.brushAxisU, s.brushAxisV, s.brushRadius);
            w2 = Swatch(s.pattern, p - m.centre, m.normal, s.brushAxisU, s.brushAxisV, s.brushRadius);
        }
        // Taking the larger value keeps vertices near the symmetry plane from being moved twice as
        // far: 0.6 and 0.3 give 0.6, not 0.9.
        return std::max(w1 * F2(s, d1), w2 * F2(s, d2));
    }
    if (in1) {
        float w = s.pattern ? Swatch(s.pattern, p - c, s.averagedNormal, s.brushAxisU, s.brushAxisV, s.brushRadius)
                            : 1.0f;
        return w * F2(s, d1);
    }
    float w = 1.0f;
    if (s.pattern)
        w = Swatch(s.pattern, p - m.centre, m.normal, m.axisU, m.normal.Cross(m.axisU).Normalized(), s.brushRadius);
    return w * F2(s, d2);
}

float KNode::GetColorWeight(const KStrokeSettings& s, const KPoint3& p, const KPoint3& c) const
{
    // The index -1 is never looked up, since the symmetric path of GetGeomWeight does not use v.
    if (s.Symmetric()) return GetGeomWeight(s, -1, p, c);
    const float r2 = s.brushRadius * s.brushRadius;
    const float d1 = (p - c).LengthSquared();
    if (d1 > r2) return 0.0f;
    float w = 1.0f;
    if (s.pattern) {
        if (s.patternMode == ePatternProjected) {
            if (s.hasStencilProjection) {
                KPoint2 uv;
                // There is no vertex index here, so the stencil coordinates come from projecting
                // the position through the point map; without a map the weight is 0.
                w = s.stencilPointMap && s.stencilPointMap->Project(p, uv) && s.ProjectedPatternUV(uv)
                        ? s.pattern->GetMapTexel(uv.x, uv.y).a
                        : 0.0f;
            }
        } else if (s.patternMode == ePatternStamped) {
            // Coordinates outside -1 to 1 lie off the swatch and weigh 0; both ends are included.
            float u, t;
            if (PlanarPatternST(p - c, s.averagedNormal, s.brushAxisU, s.brushAxisV, s.brushRadius, u, t) && u >= -1.0f &&
                u <= 1.0f && t >= -1.0f && t <= 1.0f)
                w = s.pattern->GetSwatchPixel(u, t).a;
            else
                w = 0.0f;
        }
    }
    return w * F2(s, d1);
}

float KNode::GetGeomWeightUV(const KStrokeSettings& s, const KPoint3& p, const KPoint3& c, int k) const
{
    // The factor depends on the UV and not on the position, so both brushes share it and only
    // their falloffs differ.
    float f = UVFactor(s, k, [&](const KPoint2& uv) { return s.pattern->SampleMap(uv.x, uv.y); });
    const float r2 = s.brushRadius * s.brushRadius;
    const float d1 = (p - c).LengthSquared();
    const float d2 = s.Symmetric() ? (p - MirrorOf(s, c, s.averagedNormal).centre).LengthSquared() : 0.0f;
    return TwoBrushUV(s, f, d1, d2, r2, [&](float d) { return F2(s, d); });
}

float KNode::GetColorWeightUV(const KStrokeSettings& s, const KPoint3& p, const KPoint3& c, int k) const
{
    float f = UVFactor(s, k, [&](const KPoint2& uv) { return s.pattern->GetMapTexel(uv.x, uv.y).a; });
    const float r2 = s.brushRadius * s.brushRadius;
    const float d1 = (p - c).LengthSquared();
    const float d2 = s.Symmetric() ? (p - MirrorOf(s, c, s.averagedNormal).centre).LengthSquared() : 0.0f;
    return TwoBrushUV(s, f, d1, d2, r2, [&](float d) { return F2(s, d); });
}

KPoint4 KNode::GetPatternColorProjected(const KStrokeSettings& s, int v, const KPoint3& p, const KPoint3& c) const
{
    if (!s.pattern || !s.hasStencilProjection) return kTransparent;
    const float r2 = s.brushRadius * s.brushRadius;
    const float d1 = (p - c).LengthSquared();
    if (!s.Symmetric()) {
        if (d1 > r2) return kTransparent;
    } else {
        // Being under either brush is enough; the colour itself depends on the vertex's stencil
        // coordinates, not on which brush reached it.
        const float d2 = (p - MirrorOf(s, c, s.averagedNormal).centre).LengthSquared();
        if (d1 > r2 && d2 > r2) return kTransparent;
    }
    KPoint2 uv;
    if (!s.StencilCoords(v, uv) || !s.ProjectedPatternUV(uv)) return kTransparent;
    return s.pattern->GetMapTexel(uv.x, uv.y);
}

KPoint4 KNode::GetPatternColor(const KStrokeSettings& s, const KPoint3& p, const KPoint3& c) const
{
    if (!s.pattern) return kTransparent;
    const float r2 = s.brushRadius * s.brushRadius;
    const float d1 = (p - c).LengthSquared();
    // d is the offset from the centre of the brush whose frame is passed in, so the real and the
    // mirrored brush share this lookup.
    auto pixel = [&](const KPoint3& d, const KPoint3& n, const KPoint3& U, const KPoint3& V) {
        float u, t;
        return PlanarPatternST(d, n, U, V, s.brushRadius, u, t) ? s.pattern->GetSwatchPixel(u, t) : kTransparent;
    };
    if (!s.Symmetric()) {
        if (d1 > r2) return kTransparent;
        return pixel(p - c, s.cursorNormal, s.brushAxisU, s.brushAxisV);
    }
    Mirror m = MirrorOf(s, c, s.cursorNormal);
    const float d2 = (p - m.centre).LengthSquared();
    if (d1 > r2 && d2 > r2) return kTransparent;
    // In the overlap the real brush's colour wins; the two colours are not blended.
    if (!(d1 > r2)) return pixel(p - c, s.cursorNormal, s.brushAxisU, s.brushAxisV);
    return pixel(p - m.centre, m.normal, m.axisU, m.normal.Cross(m.axisU).Normalized());
}

// ------------------------------------------------------ stroke-start kernels

float KNode::GetStartWeight(const KStrokeSettings& s, int v, const KPoint3& p, const KPoint3& c) const
{
    const float r2 = s.brushRadius * s.brushRadius;
    const float d1 = (p - c).LengthSquared();
    if (!s.Symmetric()) {
        if (d1 > r2) return 0.0f;
        const float w = SingleBrushPattern(s, v, p - c);
        return s.useFalloff ? w * F1(s, d1) : w;
    }
    // A symmetry value outside 1 to 4 has no mirror plane: the mirrored
    // brush sits at the origin with a zero frame.
    const bool plane = s.symmetry >= eSymmetryX && s.symmetry <= eSymmetryZ;
    KPoint3 mc = plane ? s.MirroredCentre(c) : KPoint3();
    KPoint3 mn = plane ? MirrorPoint(s.symmetry, s.averagedNormal) : KPoint3();
    const float d2 = (p - mc).LengthSquared();
    if (d1 > r2 && d2 > r2) return 0.0f;
    float w1 = 1.0f, w2 = 1.0f;
    if (s.pattern) {
        w1 = Swatch(s.pattern, p - c, s.averagedNormal, s.brushAxisU, s.brushAxisV, s.brushRadius);
        w2 = Swatch(s.pattern, p - mc, mn, s.brushAxisU, s.brushAxisV, s.brushRadius);
    }
    if (!s.useFalloff) return 1.0f;
    w1 *= F1(s, d1);
    if (w1 > 0.0f && d2 > r2) return w1;
    w2 *= F1(s, d2);
    if (w2 > 0.0f && d1 > r2) return w2;
    // Each weight is capped at 1 before the larger is taken: 1.4 and 0.7 give 1.
    return std::max(std::min(w1, 1.0f), std::min(w2, 1.0f));
}

float KNode::GetStartWeightUV(const KStrokeSettings& s, const KPoint3& p, const KPoint3& c, int k) const
{
    float f = UVFactor(s, k, [&](const KPoint2& uv) { return s.pattern->SampleMap(uv.x, uv.y); });
    const float r2 = s.brushRadius * s.brushRadius;
    const float d1 = (p - c).LengthSquared();
    // Only the mirrored centre is needed, as the UV pattern has no planar frame to reflect.
    const float d2 = s.Symmetric() ? (p - s.MirroredCentre(c)).LengthSquared() : 0.0f;
    return TwoBrushUV(s, f, d1, d2, r2, [&](float d) { return F1(s, d); });
}

}  // namespace DorvantaSDK
