// The paint material of one shading group: finding and loading the texture
// of the chosen channel.
#include "maps/reze/MKMaterial.h"

#include <reze/MFloatArray.h>
#include <reze/MFloatMatrix.h>
#include <reze/MFloatVectorArray.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MImage.h>
#include <reze/MRenderUtil.h>

#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/foundation/KLog.h"
#include "maps/reze/MKTexture.h"
#include "reze/util/ShadingTextures.h"
#include "reze/binding/MKPreferences.h"
#include "reze/binding/MUVSubdivChannel.h"

using namespace DorvantaSDK;

namespace {

// Turns one channel of one shading group into a paint texture. The constructor picks the group and
// calls Load, which asks the channel queries for the texture node and its file, then chooses
// between a blank texture, the file, the node's image and sampled colours. Three flags record
// which source worked, and the texture is built from the first one set, in that order. The
// settings object is shared by all materials: its name sets silence some repeated warnings, and
// textureLoadFailed reports a load that found no usable source.
void Warn(const std::string& text) { MGlobal::displayWarning(text.c_str()); }

// Load asks this after a successful read, so an image with a zero side or no pixel pointer counts
// as a failed source.
bool Complete(const MImage& img)
{
    unsigned w = 0, h = 0;
    img.getSize(w, h);
    return w && h && img.pixels();
}

// Samples N.outColor at width x height UV points in row order.
bool Sample(const std::string& nodeName, int width, int height, MFloatVectorArray& colours)
{
    // Zero and negative sizes are rejected first, before the unsigned product and the divisions by
    // width and height.
    if (width <= 0 || height <= 0) return false;
    const unsigned n = static_cast<unsigned>(width) * static_cast<unsigned>(height);
    MFloatArray u(n), v(n);
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j) {
            // Row i, column j lands at i * width + j, and both coordinates stop one step short of
            // 1. With width 4 and height 2, i = 1 and j = 2 give k = 6, u = 0.5 and v = 0.5.
            const unsigned k = static_cast<unsigned>(i * width + j);
            u[k] = static_cast<float>(j) / static_cast<float>(width);
            v[k] = static_cast<float>(i) / static_cast<float>(height);
        }
    MFloatMatrix camera;
    MFloatVectorArray transparencies;
    colours.clear();
    const MStatus st = MRenderUtil::sampleShadingNetwork((nodeName + ".outColor").c_str(), static_cast<int>(n), false,
                                                         false, camera, nullptr, &u, &v, nullptr, nullptr, nullptr,
                                                         nullptr, nullptr, colours, transparencies);
    // A success status is not enough: a short array would not cover the width by height texels
    // that an MKTexture is then built from.
    return st && colours.length() >= n;
}

}  // namespace

// Load calls this first, so a shader without the channel gets no texture at all, while one that
// has the channel but no texture on it gets a blank one.
bool HasChannel(int channel, const MObject& group)
{
    switch (channel) {
    case kChannelDiffuse: return HasDiffuseChannel(group);
    case kChannelSpecular: return HasSpecularColorChannel(group);
    case kChannelTransparency: return HasTransparencyChannel(group);
    case kChannelAmbient: return HasAmbientColorChannel(group);
    default: return false;
    }
}

bool GetChannelTexture(int channel, const MObject& group, MObject& texture)
{
    switch (channel) {
    case kChannelDiffuse: return GetDiffuseTexture(group, texture);
    case kChannelSpecular: return GetSpecularColorTexture(group, texture);
    case kChannelTransparency: return GetTransparencyTexture(group, texture);
    case kChannelAmbient: return GetAmbientColorTexture(group, texture);
    default: return false;
    }
}

// Load needs both this and GetChannelTexture to succeed; if either fails, it treats the channel as
// untextured.
bool GetChannelTextureFile(int channel, const MObject& group, MString& file, MString& uvSet)
{
    switch (channel) {
    case kChannelDiffuse: return GetDiffuseTextureFile(group, file, uvSet);
    case kChannelSpecular: return GetSpecularColorTextureFile(group, file, uvSet);
    case kChannelTransparency: return GetTransparencyTextureFile(group, file, uvSet);
    case kChannelAmbient: return GetAmbientColorTextureFile(group, file, uvSet);
    default: return false;
    }
}

// The fallback 0 is also the first channel's index, so a caller cannot tell a match there from a
// missing name. Channels of another class are skipped but still count towards the index.
int UVSetIndexOf(KNode* node, const MString& uvSetName)
{
    KMeshObject* object = node ? node->GetMeshObject() : nullptr;
    if (!object) return 0;
    for (int i = 0; i < object->UVChannelCount(); ++i) {
        const auto* channel = dynamic_cast<const MUVSubdivChannel*>(object->UVChannelAt(i));
        if (channel && channel->GetName() == uvSetName) return i;
    }
    return 0;
}

// The static is built on the first call and every caller gets the same object, so a change made
// through the reference is seen by later loads.
MKPaintTextureSettings& PaintTextureSettings()
{
    static MKPaintTextureSettings settings;
    return settings;
}

// Unlike Load, this neither calls AddTexture nor checks the pixels; it hands the caller a new
// object or null.
MKTexture* MKMaterial::SampleNetwork(const std::string& nodeName, int width, int height, int uvSet, bool withUVSet,
                                     KMaterial* material)
{
    MFloatVectorArray colours;
    if (!Sample(nodeName, width, height, colours)) return nullptr;
    return withUVSet ? new MKTexture(colours, width, height, uvSet, material)
                     : new MKTexture(colours, width, height, material);
}

MKMaterial::MKMaterial(int mode, int channel, KNode* node, int index, const MObjectArray& groups, KMaterialSet* set)
    : KMaterial(index, set)
{
    loadMode = mode;
    // The material writes the set's step text, as the log has always shown.
    LogStepIfOpen("MKMaterialSet::MKMaterialSet(...)\n");
    // Returning here skips Load and leaves the shading group null, so no texture is added for a
    // bad index.
    if (index < 0 || static_cast<unsigned>(index) >= groups.length()) return;
    m_shadingGroup = groups[static_cast<unsigned>(index)];
    Load(channel, node);
}

MKMaterial::~MKMaterial() { m_shadingGroup = MObject(); }

void MKMaterial::Load(int channel, KNode* node)
{
    MKPaintTextureSettings& settings = PaintTextureSettings();
    if (!HasChannel(channel, m_shadingGroup)) return;
    MObject texNode;
    MString fileName, uvSetName;
    const bool hasNode = GetChannelTexture(channel, m_shadingGroup, texNode);
    if (!hasNode || !GetChannelTextureFile(channel, m_shadingGroup, fileName, uvSetName)) {
        // A blank texture uses UV index 0 and the shared default size. textureLoadFailed is left
        // alone, since an untextured channel is not a failed load.
        AddTexture(new MKTexture(channel, settings.defaultTextureWidth, settings.defaultTextureHeight, 0, this));
        return;
    }
    const std::string F = fileName.asChar();
    const std::string N = MFnDependencyNode(texNode).name().asChar();
    bool fileUsable = false, nodeUsable = false, sampled = false;
    MFloatVectorArray colours;
    int sampleWidth = 640, sampleHeight = 640;

    if (loadMode == kLoadPainted) {
        // Taken before F is recorded further down, so the load that first records a file still
        // reports its read failures and later loads stay silent.
        const bool quiet = settings.loadFailures.count(F) > 0;
        MImage img;
        if (!img.readFromFile(fileName, MImage::kByte)) {
            if (!quiet) Warn("MKMaterial: can not load texture " + F);
        } else if (!Complete(img)) {
            if (!quiet) Warn("MKMaterial: texture was not load " + F);
        } else {
            fileUsable = true;
        }
        if (!fileUsable) {
            MImage fromNode;
            if (!fromNode.readFromTextureNode(texNode, MImage::kByte)) {
                if (!quiet) Warn("MKMaterial: can not load texture from node " + N);
            } else if (Complete(fromNode)) {
                nodeUsable = true;
                // The read-only set doubles as the memory of this warning, which is skipped for a
                // file name already in it.
                if (!settings.readOnly.count(F)) {
                    Warn("MKMaterial: texture was loaded from node " + N + ". You will not be able to save it.");
                    settings.readOnly.insert(F);
                }
            } else if (!quiet) {
                Warn("MKMaterial: texture was not load from node " + N);
            }
        }
        const bool transformed = GetPlace2dTextureParams(texNode);
        if (transformed) {
            // Dropping both sources forces the sampling branch below, even when the user's
            // sampling preference is off.
            fileUsable = nodeUsable = false;
            if (!settings.readOnly.count(F)) {
                Warn("Dorvanta: Some transformation is applied to file texture " + N +
                     ", probably by place2dTexture node.");
                Warn("Can't paint it correctly. Read only sampled texture will be created.");
                Warn("If you want to paint this texture clear these transformation and try again.");
            }
        }
        if (!fileUsable && !nodeUsable && (MKPrefs::sampleTextures || transformed)) {
            // Painted mode samples at the shared default size, 2048 by 2048 unless changed,
            // instead of the initial 640 by 640.
            sampleWidth = settings.defaultTextureWidth;
            sampleHeight = settings.defaultTextureHeight;
            sampled = Sample(N, sampleWidth, sampleHeight, colours);
            if (!settings.readOnly.count(F)) {
                if (sampled) {
                    Warn("MKMaterial: texture was created by sampling the node " + N +
                         ". You will not be able to save it.");
                    settings.readOnly.insert(F);
                } else {
                    Warn("MKMaterial: can not sample texture " + N);
                }
            }
            settings.loadFailures.insert(F);
        }
    } else if (loadMode == kLoadShown) {
        // This mode reads neither the file nor the node's image, so the sampling result alone
        // decides whether a texture is made.
        sampled = Sample(N, sampleWidth, sampleHeight, colours);
    }

    if (!fileUsable && !nodeUsable && !sampled) {
        // MKMaterialSet clears this flag before building its materials, so afterwards it tells
        // whether one of them ended here.
        settings.textureLoadFailed = true;
        LogStepIfOpen("MKMaterial::MKMaterial(...) -- done 0\n");
        return;
    }
    const bool withUVSet = uvSetName.length() > 0;
    // withUVSet depends on the name being non-empty, not on a match, so an unknown name still
    // selects the constructor with a UV index and passes 0.
    const int uvSet = withUVSet ? UVSetIndexOf(node, uvSetName) : 0;
    MKTexture* texture;
    if (fileUsable)
        texture = withUVSet ? new MKTexture(F.c_str(), uvSet, this) : new MKTexture(F.c_str(), this);
    else if (nodeUsable)
        texture = withUVSet ? new MKTexture(texNode, uvSet, this) : new MKTexture(texNode, this);
    else
        texture = withUVSet ? new MKTexture(colours, sampleWidth, sampleHeight, uvSet, this)
                            : new MKTexture(colours, sampleWidth, sampleHeight, this);
    // Only a texture with pixels is added. One without is deleted here, so it does not raise the
    // texture count by which the set keeps or drops the material.
    if (texture->GetPixels())
        AddTexture(texture);
    else
        delete texture;
    LogStepIfOpen("MKMaterial::MKMaterial(...) -- done\n");
}
