/*
 * Gathers three optional per-vertex arrays into one combined value each, after the base has been
 * set up from the face records.
 */
#include "core/foundation/KColorStencilArraySmoother.h"

namespace DorvantaSDK {

KColorStencilArraySmoother::KColorStencilArraySmoother(int faceCount, int nv, const KMeshFace* faces,
                                                       const KPoint3* colors, const float* alphas,
                                                       const float* stencils)
{
    Init(nv, faces ? faceCount : 0, [faces](int f, int c) { return (int)faces[f].v[c]; });
    if (!Ready()) return;
    for (int i = 0; i < vertCount; ++i) {
        KPoint3 c = colors ? colors[i] : KPoint3();
        // An absent array counts as zeros, so smoothing can run on the others alone.
        values[i] = KColorStencil(KPoint4(c.x, c.y, c.z, alphas ? alphas[i] : 0.0f), stencils ? stencils[i] : 0.0f);
    }
}

}  // namespace DorvantaSDK
