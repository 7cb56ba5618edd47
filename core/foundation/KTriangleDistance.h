#pragma once

#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

// Distance from p to its orthogonal projection on the plane of the triangle
// (a, b, c) when that projection lies inside the triangle; -1 otherwise, and
// for a degenerate triangle.
float PointTriangleDistance(const KPoint3& p, const KPoint3& a, const KPoint3& b, const KPoint3& c);

}  // namespace DorvantaSDK
