#pragma once

#include "core/foundation/KPoint2.h"
#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

// What one pixel of the view holds during one step of a paint stamping.
struct KScreenTexel {
    bool selected;        // the pixel lies under the current stamp
    bool covered;         // the pixel holds a surface sample of this step
    float strength;       // stamp strength of the pixel
    KPoint2 surfaceUV;    // UV of the surface point the pixel sees
    KPoint2 patternUV;    // brush-space coordinates (u across, v along the stroke)
    KPoint3 position;     // object-space surface point the pixel sees
    float brushDistance;  // squared distance of that point from the brush
};

}  // namespace DorvantaSDK
