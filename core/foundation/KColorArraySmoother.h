#pragma once

#include "core/foundation/KMeshFace.h"
#include "core/foundation/KPoint3.h"
#include "core/foundation/KPoint4.h"
#include "core/foundation/KSmootherCore.h"

namespace DorvantaSDK {

// Smooths colour and alpha given as caller arrays (copied) over a raw array
// of face records, as one KPoint4 per vertex.
class KColorArraySmoother : public KSmootherCore<KPoint4> {
public:
    KColorArraySmoother(int faceCount, int vertCount, const KMeshFace* faces, const KPoint3* colors,
                        const float* alphas);

    void Smooth(int iterations, bool add) { RunAll(iterations, add, false); }
    void SmoothMasked(int iterations, const unsigned char* mask, bool add) { RunMasked(iterations, mask, add); }
};

}  // namespace DorvantaSDK
