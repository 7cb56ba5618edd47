#pragma once

#include "core/foundation/KPoint2.h"
#include "core/foundation/KSmootherCore.h"

namespace DorvantaSDK {

// Smooths the UVs of a UV set (anything with GetUVCount, GetFaceCount,
// GetFaceUVIndices(f)[c] and GetUV(i)) over its face UV triples; a face with
// a corner without a UV (-1) contributes nothing. The set is not written.
class KUVSmoother : public KSmootherCore<KPoint2> {
public:
    template <class UVSet>
    explicit KUVSmoother(const UVSet* uvs)
    {
        if (!uvs) return;
        Init((int)uvs->GetUVCount(), (int)uvs->GetFaceCount(),
             [uvs](int f, int c) { return (int)uvs->GetFaceUVIndices(f)[c]; });
        if (!Ready()) return;
        for (int i = 0; i < vertCount; ++i) values[i] = uvs->GetUV(i);
    }

    void Smooth(int iterations, bool add) { RunAll(iterations, add, false); }
};

}  // namespace DorvantaSDK
