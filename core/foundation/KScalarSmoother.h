#pragma once

#include <vector>

#include "core/foundation/KMeshFace.h"
#include "core/foundation/KSmootherCore.h"

namespace DorvantaSDK {

// One float per vertex over a raw array of face records. Built from a colour
// store (anything with GetStencil(i)) the values are its stencil values of
// the current level; without one they start at 0 and the caller fills
// GetValues(). The whole-mesh Smooth sets a vertex on no face to 0.
class KScalarSmoother : public KSmootherCore<float> {
public:
    KScalarSmoother(int faceCount, int vertCount, const KMeshFace* faces);
    template <class ColorStore>
    KScalarSmoother(int faceCount, int vertCount, const KMeshFace* faces, const ColorStore* store)
        : KScalarSmoother(faceCount, vertCount, faces)
    {
        if (!store || !Ready()) return;
        for (int i = 0; i < this->vertCount; ++i) values[i] = store->GetStencil(i);
    }

    void Smooth(int iterations, bool add) { RunAll(iterations, add, true); }
    void SmoothMasked(int iterations, const unsigned char* mask, bool add) { RunMasked(iterations, mask, add); }
    void SmoothRegion(int iterations, const std::vector<int>& faces, const std::vector<int>& verts, bool add)
    {
        RunRegion(iterations, faces, verts, add, nullptr);
    }
};

}  // namespace DorvantaSDK
