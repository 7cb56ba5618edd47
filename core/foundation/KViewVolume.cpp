#include "core/foundation/KViewVolume.h"

#include <cmath>

namespace DorvantaSDK {

KPlane::KPlane(const KPoint3& p, const KPoint3& m) : normal(m), offset(-m.Dot(p)), invLength(1.0f / m.Length()) {}

KPlane::KPlane(const KPoint3& a, const KPoint3& b, const KPoint3& c)
    : normal((b - a).Cross(c - a)), offset(0.0f), invLength(0.0f)
{
    offset = -normal.Dot(a);
    invLength = 1.0f / normal.Length();
}

KViewVolume::KViewVolume(KNode* owner_, const KPoint3& eye_, const KPoint3& dir, const KPoint3& p1,
                         const KPoint3& p2, float r)
    : owner(owner_), viewDirection(dir), eye(eye_), segStart(p1), segEnd(p2)
{
    planes[0] = KPlane(eye_, dir);
    KPoint3 c[4];
    if (p1 != p2) {
        KPoint3 p = (p2 - p1).Normalized();
        KPoint3 q = p1 - p * r;
        KPoint3 s = p2 + p * r;
        KPoint3 w = dir.Cross(p).Normalized();
        c[0] = q + w * r;
        c[1] = q - w * r;
        c[2] = s - w * r;
        c[3] = s + w * r;
    } else {
        // Two directions across the view. The x axis serves as the helper
        // unless the view looks (nearly) along it, where its cross product
        // with the view direction vanishes and the pyramid would collapse;
        // then y takes its place. Both sides are made unit length so that
        // the footprint has the brush's size whatever the view direction's
        // length.
        KPoint3 dn = dir.Normalized();
        KPoint3 helper(1.0f, 0.0f, 0.0f);
        if (std::fabs(dn.x) > 0.99f) helper = KPoint3(0.0f, 1.0f, 0.0f);
        KPoint3 p = dir.Cross(helper).Normalized();
        KPoint3 q = dir.Cross(p).Normalized();
        c[0] = p1 + p * r;
        c[1] = p1 + q * r;
        c[2] = p1 - p * r;
        c[3] = p1 - q * r;
    }
    for (int i = 0; i < 4; ++i) planes[i + 1] = KPlane(eye_, c[i], c[(i + 1) % 4]);
}

}  // namespace DorvantaSDK
