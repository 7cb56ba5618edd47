#pragma once

// A colour delta with triangle levels appended the way the level operations
// append them: each level's new vertices and faces at the end of the level
// arrays, a layer pushed for it. Values are filled by the tests.

#include <cstdlib>
#include <cstring>

#include "core/subdiv/KColorDelta.h"
#include "core/subdiv/KSubdivCollection.h"

namespace DorvantaSDK {
namespace testing {

class LeveledColorDelta : public KColorDelta {
public:
    using KColorDelta::KColorDelta;

    // Appends a triangle level: every face of the finest level split into
    // four placeholder faces over the new vertices.
    void AddLevel(int newVerts)
    {
        const int oldV = NewVertTotal(), oldF = LevelFaceTotal();
        const int parentFaces = GetFaceCount(-2);
        const int newF = 4 * parentFaces;
        Grow(levelColors, oldV, newVerts);
        Grow(levelBaseColors, oldV, newVerts);
        Grow(levelAlphas, oldV, newVerts);
        Grow(levelStencil, oldV, newVerts);
        Grow(levelFaces, oldF, newF);
        const int firstVert = (int)GetBaseVertexCount() + oldV;
        for (int k = 0; k < newF; ++k)
            levelFaces[oldF + k] = KMeshFace(0, firstVert + k % newVerts, firstVert, -1, 0);
        // Child records of the faces that now get children.
        if (levels->GetLevelCount() == 1) {
            baseChildren = static_cast<KChildRecord*>(std::malloc(sizeof(KChildRecord) * GetBaseFaceCount()));
            for (uint32_t f = 0; f < GetBaseFaceCount(); ++f)
                for (int c = 0; c < 6; ++c) baseChildren[f][c] = c < 4 ? (int)GetBaseFaceCount() + 4 * f + c : -1;
        } else {
            Grow(levelChildren, oldF - parentFaces, parentFaces);
            for (int f = 0; f < parentFaces; ++f)
                for (int c = 0; c < 6; ++c)
                    levelChildren[oldF - parentFaces + f][c] =
                        c < 4 ? (int)GetBaseFaceCount() + oldF + 4 * f + c : -1;
        }
        levels->PushLayer(newVerts);
    }

private:
    template <class T>
    static void Grow(T*& arr, int oldCount, int add)
    {
        T* p = static_cast<T*>(std::realloc(arr, sizeof(T) * (size_t)(oldCount + add)));
        std::memset(static_cast<void*>(p + oldCount), 0, sizeof(T) * (size_t)add);
        arr = p;
    }
};

}  // namespace testing
}  // namespace DorvantaSDK
