/*
 * Feeds raw face records to the smoothing core; null faces count as none.
 */
#include "core/foundation/KScalarSmoother.h"

namespace DorvantaSDK {

KScalarSmoother::KScalarSmoother(int faceCount, int nv, const KMeshFace* faces)
{
    Init(nv, faces ? faceCount : 0, [faces](int f, int c) { return (int)faces[f].v[c]; });
}

}  // namespace DorvantaSDK
