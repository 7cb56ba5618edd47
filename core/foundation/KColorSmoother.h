#pragma once

#include <vector>

#include "core/foundation/KPoint3.h"
#include "core/foundation/KSmootherCore.h"

namespace DorvantaSDK {

// Smooths the painted colours of a colour store's current level (anything
// with GetVertCount(-1), GetFaceCount(-1), GetCurrentFace(i) and
// GetColor(i), i.e. the colour delta) by face-centroid averaging. The faces
// come from the mesh when one is given, else from the store's current level.
// The store is not written: callers read GetValues().
class KColorSmoother : public KSmootherCore<KPoint3> {
public:
    template <class ColorStore>
    KColorSmoother(const KMesh* mesh, const ColorStore* store)
    {
        if (!store) return;
        InitFromMeshOrLevel(mesh, store);
        if (!Ready()) return;
        for (int i = 0; i < vertCount; ++i) values[i] = store->GetColor(i);
        alphas.resize(static_cast<size_t>(vertCount));
        for (int i = 0; i < vertCount; ++i) alphas[static_cast<size_t>(i)] = store->GetAlpha(i);
    }
    template <class ColorStore>
    explicit KColorSmoother(const ColorStore* store) : KColorSmoother(static_cast<const KMesh*>(nullptr), store)
    {
    }

    void Smooth(int iterations, bool add) { RunAll(iterations, add, false); }
    void SmoothMasked(int iterations, const unsigned char* mask, bool add) { RunMasked(iterations, mask, add); }
    void SmoothFaces(int iterations, const std::vector<int>& faces, bool add) { RunFaces(iterations, faces, add); }
    void SmoothRegion(int iterations, const std::vector<int>& faces, const std::vector<int>& verts, bool add)
    {
        RunRegion(iterations, faces, verts, add, nullptr);
    }

    // The store's alpha per vertex beside the colours. The smoothing calls
    // above leave it alone; the stroke's smoothing passes carry it along
    // with the colour. Null when the smoother was made without a store.
    float* GetAlphas() { return alphas.empty() ? nullptr : alphas.data(); }

private:
    std::vector<float> alphas;
};

}  // namespace DorvantaSDK
