// The sculpt node's material sets: a new set of the mesh's paint textures for showing and painting
// them (the size of new paint textures taken from the user interface when it defines one), and
// the painted textures written back to image files, with file texture nodes made where a painted
// texture has no file yet.
#include <reze/MGlobal.h>
#include <reze/MIntArray.h>
#include "core/engine/KMeshObject.h"
#include "core/foundation/KLog.h"
#include "maps/reze/MKMaterial.h"
#include "maps/reze/MKMaterialSet.h"
#include "maps/reze/MKTexture.h"
#include "nodes/common/MorvekMaterialSteps.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "reze/util/ShadingTextures.h"
#include "reze/binding/MKMeshObject.h"

using namespace DorvantaSDK;
using namespace MorvekAttr;

namespace {

// The size of new paint textures as the user interface answers it, when it defines the query;
// an answer that is not two positive numbers leaves the size as it was.
void readPaintTextureSize() {
    MString kind;
    if (!MGlobal::executeCommand("whatIs MorvekGetTextureSize", kind) || kind == "Unknown") return;
    MIntArray size;
    if (!MGlobal::executeCommand("MorvekGetTextureSizeRes", size) || size.length() < 2) return;
    if (size[0] <= 0 || size[1] <= 0) return;
    PaintTextureSettings().defaultTextureWidth = size[0];
    PaintTextureSettings().defaultTextureHeight = size[1];
}

// Gives a painted texture without a file the file of its channel's file texture (made at the
// paint-texture size when the channel has none); false when the channel is missing or no file
// name can be had.
bool nameFromChannel(int channel, const MObject& group, KTexture& texture) {
    using Has = bool (*)(const MObject&);
    using Make = bool (*)(const MObject&, int, int);
    using File = bool (*)(const MObject&, MString&, MString&);
    struct Channel {
        Has has;
        Make make;
        File file;
    };
    static const Channel kChannels[] = {
        {HasDiffuseChannel, GetDiffuseTextture, GetDiffuseTextureFile},
        {HasSpecularColorChannel, GetSpecularColorTextture, GetSpecularColorTextureFile},
        {HasTransparencyChannel, GetTransparencyTextture, GetTransparencyTextureFile},
        {HasAmbientColorChannel, GetAmbientColorTextture, GetAmbientColorTextureFile},
    };
    if (group.isNull() || channel < kChannelDiffuse || channel > kChannelAmbient) return false;
    const Channel& c = kChannels[channel - kChannelDiffuse];
    if (!c.has(group)) return false;
    // A channel already fed keeps its file texture; the maker refuses it and the lookup finds it.
    c.make(group, PaintTextureSettings().defaultTextureWidth, PaintTextureSettings().defaultTextureHeight);
    MString file, uvSet;
    if (!c.file(group, file, uvSet) || file.length() == 0) return false;
    texture.SetFileName(file.asChar());
    return true;
}

}  // namespace

MKMaterialSet* MorvekNode2::createMtlSet(bool updateGlMaps, bool offWhenEmpty) {
    LogStepIfOpen("MorvekNode2::createMtlSet()\n");
    const bool paint = getAffectTexture(false) || getAffectTexStencil(false);
    if (paint) readPaintTextureSize();

    auto* set = new MKMaterialSet(paint ? kLoadPainted : kLoadShown, getTexChannel(), this, thisMObject());
    return MorvekFinishMtlSet(*this, set, plug(aShowTextures), updateGlMaps, offWhenEmpty, "MorvekNode2");
}

bool MorvekNode2::saveTextures() {
    bool saved = true;
    KMaterialSet* set = GetMtlSet();
    if (!set) return saved;
    const auto* hostSet = dynamic_cast<const MKMaterialSet*>(set);
    const int channel = hostSet ? hostSet->GetChannel() : getTexChannel();
    for (int i = 0; i < set->GetMaterialCount(); ++i) {
        KMaterial* material = set->GetMaterial(i);
        if (!material || material->GetLoadMode() != kLoadPainted || material->GetTextureCount() == 0) continue;
        // A material not made from the host's shading has no channel to give a file.
        const auto* hostMaterial = dynamic_cast<const MKMaterial*>(material);
        const MObject group = hostMaterial ? hostMaterial->GetShadingGroup() : MObject();
        for (int t = 0; t < material->GetTextureCount(); ++t) {
            KTexture* texture = material->GetTexture(t);
            if (!texture || !texture->IsPainted()) continue;
            const bool writable = texture->GetFileName()[0] != '\0' || nameFromChannel(channel, group, *texture);
            if (writable && !texture->Save()) saved = false;
        }
    }
    return saved;
}

void MorvekNode2::storeNewMtlSet() {
    auto* object = dynamic_cast<MKMeshObject*>(GetMeshObject());
    if (object) object->UpdateMtlIds(thisMObject());
    *MtlSetRef() = createMtlSet(true, true);
    if (!GetMtlSet() && object) object->ResetMtlIds();
}
