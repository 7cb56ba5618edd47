#pragma once

#include <vector>

#include "core/foundation/KColorStencil.h"
#include "core/foundation/KSmootherCore.h"

namespace DorvantaSDK {

// Smooths colour, alpha and stencil of a colour store's current level as one
// value per vertex, so that the stencil is averaged with the same counts as
// the colour. Faces as in KColorSmoother; the store also needs GetAlpha(i)
// and GetStencil(i).
class KColorAlphaSmoother : public KSmootherCore<KColorStencil> {
public:
    template <class ColorStore>
    KColorAlphaSmoother(const KMesh* mesh, const ColorStore* store)
    {
        if (!store) return;
        InitFromMeshOrLevel(mesh, store);
        if (!Ready()) return;
        for (int i = 0; i < vertCount; ++i) {
            const KPoint3& c = store->GetColor(i);
            values[i] = KColorStencil(KPoint4(c.x, c.y, c.z, store->GetAlpha(i)), store->GetStencil(i));
        }
    }
    template <class ColorStore>
    explicit KColorAlphaSmoother(const ColorStore* store)
        : KColorAlphaSmoother(static_cast<const KMesh*>(nullptr), store)
    {
    }

    const KPoint4& GetColorAlpha(int i) const { return values[i].color; }
    float GetStencilValue(int i) const { return values[i].stencil; }

    void Smooth(int iterations, bool add) { RunAll(iterations, add, false); }
    void SmoothFaces(int iterations, const std::vector<int>& faces, bool add) { RunFaces(iterations, faces, add); }
    void SmoothRegion(int iterations, const std::vector<int>& faces, const std::vector<int>& verts, bool add)
    {
        RunRegion(iterations, faces, verts, add, nullptr);
    }
};

}  // namespace DorvantaSDK
