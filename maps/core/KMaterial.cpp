/*
 * Holds the textures of one material, hands them out by checked index and deletes them with
 * itself.
 */
#include "maps/core/KMaterial.h"

#include "maps/core/KTexture.h"

namespace DorvantaSDK {

KMaterial::KMaterial(int index, KMaterialSet* owner) : materialSet(owner), shadingGroupIndex(index) {}

KMaterial::~KMaterial()
{
    for (KTexture* t : textures) delete t;
    textures.clear();
}

KTexture* KMaterial::GetTexture(int index) const
{
    if (index < 0 || index >= static_cast<int>(textures.size())) return nullptr;
    return textures[index];
}

bool KMaterial::AllTexturesReady() const
{
    // No textures counts as ready. AddTexture drops null, so the pointers are used here untested.
    for (KTexture* t : textures)
        if (!t->CanWriteFile()) return false;
    return true;
}

void KMaterial::AddTexture(KTexture* texture)
{
    if (texture) textures.push_back(texture);
}

}  // namespace DorvantaSDK
