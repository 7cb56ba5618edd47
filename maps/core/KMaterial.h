#pragma once

#include <vector>

namespace DorvantaSDK {

class KMaterialSet;
class KTexture;

// The paint textures made from one channel of one shading group of the
// sculpted mesh. The material owns its textures.
class KMaterial {
public:
    KMaterial(int shadingGroupIndex, KMaterialSet* owner);
    virtual ~KMaterial();

    int GetTextureCount() const { return static_cast<int>(textures.size()); }
    int GetNumTextures() const { return GetTextureCount(); }
    // Null for an index outside the list.
    KTexture* GetTexture(int index) const;
    KTexture* GetTextureAt(int index) const { return GetTexture(index); }
    // True when every texture can write its file (the first operation after the destructor).
    bool AllTexturesReady() const;
    // The material owns the texture from then on.
    void AddTexture(KTexture* texture);

    KMaterialSet* GetMaterialSet() const { return materialSet; }
    int GetShadingGroupIndex() const { return shadingGroupIndex; }
    int GetLoadMode() const { return loadMode; }
    void SetLoadMode(int mode) { loadMode = mode; }

protected:
    KMaterialSet* materialSet;
    int shadingGroupIndex;
    // 1 when the node paints textures, 0 when they are only shown.
    int loadMode = 0;
    std::vector<KTexture*> textures;

private:
    KMaterial(const KMaterial&) = delete;
    KMaterial& operator=(const KMaterial&) = delete;
};

}  // namespace DorvantaSDK
