/*
 * Runs colour, alpha and stencil through the shared smoother as one value, so a single pass moves
 * all three; the constructor fills the values, a smoothing call changes them and the getters read
 * them back.
 */
#pragma once

#include "core/foundation/KColorStencil.h"
#include "core/foundation/KMeshFace.h"
#include "core/foundation/KPoint3.h"
#include "core/foundation/KSmootherCore.h"

namespace DorvantaSDK {

// As KColorArraySmoother, with a stencil array averaged with the same counts.
class KColorStencilArraySmoother : public KSmootherCore<KColorStencil> {
public:
    KColorStencilArraySmoother(int faceCount, int vertCount, const KMeshFace* faces, const KPoint3* colors,
                               const float* alphas, const float* stencils);

    // The index is not checked here and must be below the vertex count.
    const KPoint4& GetColorAlpha(int i) const { return values[i].color; }
    float GetStencilValue(int i) const { return values[i].stencil; }

    void Smooth(int iterations, bool add) { RunAll(iterations, add, false); }
    void SmoothMasked(int iterations, const unsigned char* mask, bool add) { RunMasked(iterations, mask, add); }
};

}  // namespace DorvantaSDK
