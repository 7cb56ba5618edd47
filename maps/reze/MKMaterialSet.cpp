// The paint materials of a node's mesh.
#include "maps/reze/MKMaterialSet.h"

#include <reze/MIntArray.h>
#include <reze/MObjectArray.h>

#include "core/foundation/KLog.h"
#include "maps/reze/MKMaterial.h"
#include "reze/util/ShadingTextures.h"

using namespace DorvantaSDK;

// Builds one material per connected shading group and keeps those that obtained a texture. Each
// MKMaterial loads inside its constructor, so its texture count can be tested at once: textured
// ones go to AddMaterial, the others are noted as untextured and deleted. The group's position j
// serves as both material index and table index.
MKMaterialSet::MKMaterialSet(int loadMode, int channel, KNode* node, const MObject& hostNode)
    : KMaterialSet(node), m_channel(channel)
{
    LogStepIfOpen("MKMaterialSet::MKMaterialSet(...)\n");
    PaintTextureSettings().textureLoadFailed = false;
    MObject mesh;
    MObjectArray groups;
    MIntArray indices;
    if (GetConnectedShaders(hostNode, mesh, groups, indices) > 0) {
        ResetGroupTable();
        for (unsigned j = 0; j < groups.length(); ++j) {
            auto* material = new MKMaterial(loadMode, channel, node, static_cast<int>(j), groups, this);
            if (material->GetTextureCount() > 0) {
                AddMaterial(material, static_cast<int>(j));
            } else {
                AddUntexturedGroup(static_cast<int>(j));
                delete material;
            }
        }
    }
    LogStepIfOpen("MKMaterialSet::MKMaterialSet(...) -- done\n");
}

// Groups without the channel are passed over, and the first group that has it but yields no
// texture ends the search.
bool HasChannelTextures(const MObject& hostNode, int channel)
{
    MObject mesh;
    MObjectArray groups;
    MIntArray indices;
    GetConnectedShaders(hostNode, mesh, groups, indices);
    for (unsigned j = 0; j < groups.length(); ++j) {
        MObject texture;
        if (HasChannel(channel, groups[j]) && !GetChannelTexture(channel, groups[j], texture)) return false;
    }
    return true;
}
