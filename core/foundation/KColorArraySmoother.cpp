/*
 * Packs the caller's separate colour and alpha arrays into one value per vertex, with the face
 * records read through a small corner lookup.
 */
#include "core/foundation/KColorArraySmoother.h"

namespace DorvantaSDK {

namespace {

// Faces of a raw record array; none without the array.
struct RawCorners {
    const KMeshFace* faces;
    int operator()(int f, int c) const { return faces ? (int)faces[f].v[c] : -1; }
};

}  // namespace

KColorArraySmoother::KColorArraySmoother(int faceCount, int nv, const KMeshFace* faces, const KPoint3* colors,
                                         const float* alphas)
{
    // Without records the face count becomes 0, so a stale count from the caller is not used.
    Init(nv, faces ? faceCount : 0, RawCorners{faces});
    if (!Ready()) return;
    for (int i = 0; i < vertCount; ++i) {
        KPoint3 c = colors ? colors[i] : KPoint3();
        values[i] = KPoint4(c.x, c.y, c.z, alphas ? alphas[i] : 0.0f);
    }
}

}  // namespace DorvantaSDK
