// The channel-texture test over the shading groups of a sculpt node's mesh.
#include "maps/reze/ChannelTextures.h"

#include <reze/MIntArray.h>
#include <reze/MObjectArray.h>
#include "reze/util/ShadingTextures.h"

namespace {

// Pairs the question whether a shader has the channel with the lookup of the texture feeding it,
// so one loop serves all four channels.
struct ChannelTests {
    bool (*has)(const MObject& shadingGroup);
    bool (*texture)(const MObject& shadingGroup, MObject& texture);
};

// Channels 1 to 4, in that order.
const ChannelTests kChannels[] = {
    {HasDiffuseChannel, GetDiffuseTexture},
    {HasSpecularColorChannel, GetSpecularColorTexture},
    {HasTransparencyChannel, GetTransparencyTexture},
    {HasAmbientColorChannel, GetAmbientColorTexture},
};

}  // namespace

bool HasAllChannelTextures(int channel, const MObject& node) {
    MObject mesh;
    MObjectArray groups;
    MIntArray faces;
    GetConnectedShaders(node, mesh, groups, faces);
    if (channel < 1 || channel > 4) return true;
    // Channel numbers start at 1 and the table at 0: channel 3 picks entry 2, transparency. The
    // range check above keeps the index valid.
    const ChannelTests& tests = kChannels[channel - 1];
    for (unsigned int i = 0; i < groups.length(); ++i) {
        MObject texture;
        // A group without the channel passes without a texture lookup; the first group that has
        // the channel but no texture settles the answer.
        if (tests.has(groups[i]) && !tests.texture(groups[i], texture)) return false;
    }
    return true;
}
