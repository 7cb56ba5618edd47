// The corners of the reference-picture frame.
#include "display/core/KDisplayRefImageObj.h"

#include "core/foundation/KGeometry.h"
#include "display/core/KDisplaySources.h"

namespace DorvantaSDK {

KPoint3 KDisplayRefImageObj::GetCorner(int k)
{
    const KPoint3 axis = GetAxis();
    KPoint3 right = GetRight(), up = GetUp();
    const KPoint3 centre = GetCenter();
    float hx = 10.0f, hy = 10.0f;
    float degrees = 0.0f;
    // False leaves degrees at 0 and both half sizes at 10. Turning right and up by the same angle
    // about the same axis keeps the angle between them.
    if (GetRefImageFrame(node, degrees, hx, hy)) {
        const float angle = degrees * 3.1415927f / 180.0f;
        RotateAroundAxis(axis, angle, right);
        RotateAroundAxis(axis, angle, up);
    }
    if (k < 0 || k > 3) return centre;
    static const float sx[4] = {1, 1, -1, -1}, sy[4] = {1, -1, -1, 1};
    // With half sizes 10 and 5, corner 1 is centre + right * 10 - up * 5.
    return centre + right * (sx[k] * hx) + up * (sy[k] * hy);
}

}  // namespace DorvantaSDK
