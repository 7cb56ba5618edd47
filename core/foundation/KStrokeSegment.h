#pragma once

#include "core/foundation/KPoint2.h"
#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

class KNode;
class KFalloffCache;

// The piece of a brush stroke between the previous and the current stroke
// point (or a single stroke point), as a volume in the sculpted mesh's space:
// the intersection of a bounding sphere with the cylinder of the brush radius
// around the segment's line. The sculpt engine builds one per stroke step,
// fills its pattern fields, and asks the octree for the faces it touches.
// A plain record: the engine reads and writes the fields directly.
struct KStrokeSegment {
    KNode* owner;
    unsigned char isPoint;  // 1 for a single point (or a segment whose screen projection stands still)
    KPoint3 p0;
    KPoint3 p1;
    KPoint3 d;     // p1 - p0
    KPoint3 half;  // p1 - mid
    KPoint3 dir;   // d normalised (zero for a zero d)
    KPoint3 mid;   // (p0 + p1) / 2; the point of a point record
    float radius;    // segment records only
    float radiusSq;  // segment records only
    float boundRadius;
    float boundRadiusSq;
    float lengthSq;    // segment records only
    float length;      // segment records only
    float halfLength;  // segment records only
    // Filled by the engine after construction.
    KPoint3 patternU;
    KPoint3 patternV;
    KPoint3 patternNormal;
    float patternUU;
    float patternVV;
    float patternUV;
    float patternUUVV;
    KPoint3 reserved;
    float planeOffset;
    KFalloffCache* falloff;
    int engineValue;  // 0 at construction; the engine fills it
    unsigned char flag;
    float value;
    // View pixel coordinates; zero unless a screen constructor filled them.
    KPoint2 screenP0;
    KPoint2 screenP1;
    KPoint2 screenD;
    KPoint2 screenDir;
    KPoint2 screenMid;
    float screenRadius0;
    float screenRadius1;
    float screenLength;

    // Symmetry axis 1, 2 or 3 negates the x, y or z component of the given
    // points and of the normal first; any other value (4: symmetry off)
    // mirrors nothing. A segment is meant to be built from two different
    // points; a single stroke point takes the point constructor.
    KStrokeSegment(KNode* owner, int symmetryAxis, KPoint3 p0, KPoint3 p1, float radius,
                   KPoint3 normal, unsigned char flag, float value, KFalloffCache* falloff);
    KStrokeSegment(KNode* owner, int symmetryAxis, KPoint3 point, float radius, KPoint3 normal,
                   unsigned char flag, float value, KFalloffCache* falloff);

    // The same, and the strip on the screen: the points projected into the
    // owner's active view, with the brush radius measured on the screen
    // along the camera's up direction (mirrored like the points). A segment
    // whose two projections coincide becomes a point record.
    struct ScreenTag {};
    static constexpr ScreenTag kScreen{};
    KStrokeSegment(ScreenTag, KNode* owner, int symmetryAxis, KPoint3 p0, KPoint3 p1, float radius, KPoint3 normal,
                   unsigned char flag, float value, KFalloffCache* falloff);
    KStrokeSegment(ScreenTag, KNode* owner, int symmetryAxis, KPoint3 point, float radius, KPoint3 normal,
                   unsigned char flag, float value, KFalloffCache* falloff);

    // Brush weight of a screen point: within the strip the falloff across
    // it (the radius running from the radius at p0 to the one at p1), in the
    // round ends the falloff from the end point; 0 outside. Full weight
    // inside without a falloff.
    float GetScreenWeight(const KPoint2& q) const;

    // True when the sphere (c, r) overlaps the bounding sphere (strictly).
    bool SphereOverlap(const KPoint3& c, float r) const;
    // True when x lies inside the volume (strictly).
    bool PointInside(const KPoint3& x) const;

    // Negates component axis - 1 of p for axis 1 to 3.
    static void Mirror(int symmetryAxis, KPoint3& p);

private:
    void ZeroCommon();
    KPoint2 Project(const KPoint3& p) const;
};

}  // namespace DorvantaSDK
