/*
 * Turns vectors about the coordinate axes or about a given axis. Each rotation takes the sine and
 * cosine in double and narrows them to float, so the products that follow are single precision.
 */
#include "core/foundation/KPoint3.h"

#include <cmath>

namespace DorvantaSDK {

namespace {
const double kDegToRad = 3.141592653589793 / 180.0;
}

KPoint3 KPoint3::RotateX(double degrees) const
{
    if (degrees == 0.0) return *this;
    double a = degrees * kDegToRad;
    float s = static_cast<float>(std::sin(a)), c = static_cast<float>(std::cos(a));
    // Turning (0, 1, 0) by 90 degrees gives about (0, 0, 1): y moves towards z.
    return KPoint3(x, c * y - s * z, s * y + c * z);
}

KPoint3 KPoint3::RotateY(double degrees) const
{
    if (degrees == 0.0) return *this;
    double a = degrees * kDegToRad;
    float s = static_cast<float>(std::sin(a)), c = static_cast<float>(std::cos(a));
    return KPoint3(c * x + s * z, y, -s * x + c * z);
}

KPoint3 KPoint3::RotateZ(double degrees) const
{
    if (degrees == 0.0) return *this;
    double a = degrees * kDegToRad;
    float s = static_cast<float>(std::sin(a)), c = static_cast<float>(std::cos(a));
    return KPoint3(c * x - s * y, s * x + c * y, z);
}

KPoint3 KPoint3::RotateAxis(double degrees, const KPoint3& axis) const
{
    if (degrees == 0.0) return *this;
    KPoint3 n = axis.Normalized();
    double a = degrees * kDegToRad;
    float s = static_cast<float>(std::sin(a)), c = static_cast<float>(std::cos(a));
    float t = 1.0f - c;
    float ax = n.x, ay = n.y, az = n.z;
    // Rows of the rotation matrix for the unit axis n; for (0, 0, 1) they reduce to RotateZ. A
    // zero axis stays zero, which leaves c times the identity.
    KPoint3 r0(ax * ax + c * (1.0f - ax * ax), t * ax * ay - s * az, t * ax * az + s * ay);
    KPoint3 r1(t * ax * ay + s * az, ay * ay + c * (1.0f - ay * ay), t * ay * az - s * ax);
    KPoint3 r2(t * ax * az - s * ay, t * ay * az + s * ax, az * az + c * (1.0f - az * az));
    return KPoint3(r0.Dot(*this), r1.Dot(*this), r2.Dot(*this));
}

}  // namespace DorvantaSDK
