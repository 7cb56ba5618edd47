#pragma once

#include <set>
#include <string>

#include <reze/MObject.h>
#include <reze/MObjectArray.h>
#include <reze/MString.h>

#include "maps/core/KMaterial.h"

namespace DorvantaSDK {
class KNode;
}
class MKTexture;

// Process-wide settings and state of the paint materials, shared with the
// sculpt node's material-set builder; they last as long as the plug-in.
// Whether a channel whose picture cannot be read is sampled instead is the
// user's sample-textures preference (MKPrefs::sampleTextures).
struct MKPaintTextureSettings {
    // Size of blank textures and of textures sampled to be painted.
    int defaultTextureWidth = 2048;
    int defaultTextureHeight = 2048;
    // Set when a material's channel ended with no texture.
    bool textureLoadFailed = false;
    // File names already warned about: load failures, read-only textures.
    std::set<std::string> loadFailures;
    std::set<std::string> readOnly;
};
MKPaintTextureSettings& PaintTextureSettings();

// The paint channels of a surface shader (the node's texChannel setting).
enum TextureChannel { kChannelDiffuse = 1, kChannelSpecular = 2, kChannelTransparency = 3, kChannelAmbient = 4 };

// The shading queries by channel number; other numbers answer false.
bool HasChannel(int channel, const MObject& shadingGroup);
bool GetChannelTexture(int channel, const MObject& shadingGroup, MObject& texture);
bool GetChannelTextureFile(int channel, const MObject& shadingGroup, MString& file, MString& uvSet);

// The index of the UV set among the UV channels of the node's mesh object,
// found by name; 0 for a name it does not have (or without an object).
int UVSetIndexOf(DorvantaSDK::KNode* node, const MString& uvSetName);

// Load modes of a material.
enum MaterialLoadMode { kLoadShown = 0, kLoadPainted = 1 };

// The paint texture of one channel of one shading group: from the channel's
// picture file when it can be painted and saved, from the texture node when
// only that can be read, by sampling the shading network into a read-only
// texture, or blank when the channel has no texture. A material that ends
// without a texture is dropped by its set.
class MKMaterial : public DorvantaSDK::KMaterial {
public:
    MKMaterial(int loadMode, int channel, DorvantaSDK::KNode* node, int shadingGroupIndex,
               const MObjectArray& shadingGroups, DorvantaSDK::KMaterialSet* set);
    ~MKMaterial() override;

    const MObject& GetShadingGroup() const { return m_shadingGroup; }

    // Samples N.outColor at width x height UV points in row order into a
    // texture; null when the host cannot sample.
    static MKTexture* SampleNetwork(const std::string& nodeName, int width, int height, int uvSet,
                                    bool withUVSet, DorvantaSDK::KMaterial* material);

private:
    void Load(int channel, DorvantaSDK::KNode* node);
    MObject m_shadingGroup;
};
