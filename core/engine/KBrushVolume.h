#pragma once

#include "core/foundation/KStrokeSegment.h"

namespace DorvantaSDK {

class KPattern;

// One brush stamp in space for the texture passes: a sphere round a single
// stroke point, or the capsule of the brush radius round the segment between
// the previous and the current stroke point. It is the stroke segment record
// the octree already reads (the volume fields keep the record's names:
// p0/p1 the ends A and B, d the axis B - A, dir its unit form, half B minus
// the centre, mid the centre, length the axis length; value is the strength
// and flag the stroke's first-step flag), with the pattern binding and the
// per-point weight of a stamp added.
//
// Read-only once built: GetWeight and GetDistance2 are called from every
// worker at once.
class KBrushVolume : public KStrokeSegment {
public:
    // Segment form (A differs from B).
    KBrushVolume(KNode* owner, const KPoint3& a, const KPoint3& b, float radius, bool firstStep, float strength,
                 KFalloffCache* falloff);
    // Sphere form.
    KBrushVolume(KNode* owner, const KPoint3& centre, float radius, bool firstStep, float strength,
                 KFalloffCache* falloff);
    // The stamps that the texture stampings draw: the segment (or the single
    // point) with its strip on the owner's screen, mirrored by a symmetry
    // axis 1 to 3 together with the normal (4 takes them as given).
    KBrushVolume(KStrokeSegment::ScreenTag, KNode* owner, int symmetryAxis, const KPoint3& a, const KPoint3& b,
                 float radius, const KPoint3& normal, bool firstStep, float strength, KFalloffCache* falloff);
    KBrushVolume(KStrokeSegment::ScreenTag, KNode* owner, int symmetryAxis, const KPoint3& centre, float radius,
                 const KPoint3& normal, bool firstStep, float strength, KFalloffCache* falloff);

    bool IsSphere() const { return isPoint != 0; }
    bool IsFirstStep() const { return flag != 0; }
    float GetStrength() const { return value; }
    const KPoint3& GetCentre() const { return mid; }
    KPattern* GetPattern() const { return pattern; }

    // Binds a pattern in the frame (n, U, V); U and V are the brush axes and
    // are scaled by the volume's radius.
    void SetPattern(KPattern* pattern, const KPoint3& normal, const KPoint3& axisU, const KPoint3& axisV);

    // The stamp weight at p: falloff, pattern and strength; 0 outside.
    float GetWeight(const KPoint3& p) const;
    // Squared distance from the centre (sphere), or from the axis line
    // (segment; a zero-length axis gives the distance from A).
    float GetDistance2(const KPoint3& p) const;

private:
    // The planar swatch factor of an offset from a point of the volume; 0
    // when the pattern frame is degenerate.
    float PlanarSwatch(const KPoint3& offset) const;

    KPattern* pattern;
};

}  // namespace DorvantaSDK
