// The shading-network queries of the paint textures.
#include "maps/reze/ShadingTextureQueries.h"

#include <reze/MFnDependencyNode.h>
#include <reze/MFnMesh.h>
#include <reze/MGlobal.h>
#include <reze/MItDependencyGraph.h>
#include <reze/MPlug.h>
#include <reze/MPlugArray.h>
#include <reze/MTypeId.h>

namespace {

// Type id of the plug-in's own display shape, which is not the mesh.
const unsigned kDisplayShapeTypeId = 0x1029C1;

// One shading channel: the shader plug to look up and the texts its queries put into their error
// messages.
struct ChannelRow {
    const char* plug;
    const char* hasName;
    const char* textureName;
    const char* textureNullMessage;  // its own spelling for one channel
};
// The order is part of the contract: Row turns channel number n into entry n - 1, so the kChannel
// constants have to follow it. The first entry also gets the outColor fallback in ChannelPlug.
const ChannelRow kChannels[] = {
    {"color", "HasDiffuseChannel", "GetDiffuseTexture", "GetDiffuseTexture: NULL 'surfaceShader' plug."},
    {"specularColor", "HasSpecularColorChannel", "GetSpecularColorTexture",
     "GetSpecularColorTexture: NULL 'surfaceShader' plug."},
    {"transparency", "HasTransparencyChannel", "GetTransparencyTexture",
     "GetTransparencyTextur: NULL 'surfaceShader' plug."},
    {"ambientColor", "HasAmbientColorChannel", "GetAmbientColorTexture",
     "GetAmbientColorTexture: NULL 'surfaceShader' plug."},
};

// Channels count from 1, so 1 gives the "color" row and 4 the "ambientColor" row; 0 or 5 gives
// null, which the callers turn into a plain false.
const ChannelRow* Row(int channel)
{
    return channel >= 1 && channel <= 4 ? &kChannels[channel - 1] : nullptr;
}

void Error(const std::string& text) { MGlobal::displayError(text.c_str()); }

// The first source node of a plug, null when there is none.
MObject SourceNode(const MPlug& plug)
{
    MPlugArray sources;
    MStatus st;
    // The flags true, false ask for the plugs that feed this one, not for those it feeds.
    if (!plug.connectedTo(sources, true, false, &st) || !st || sources.length() == 0) return MObject();
    if (sources[0].isNull()) return MObject();
    return sources[0].node();
}

// Steps shared by the channel queries: the shader behind the group, then the
// channel plug on it. False (the messages given) when the shader is missing.
bool ChannelPlug(const ChannelRow& row, const MObject& group, const char* nullMessage, const char* member,
                 MPlug& channelPlug)
{
    MStatus st;
    MFnDependencyNode fn(group, &st);
    // When the function set can't attach to the group, st stays failed and the lookup is skipped,
    // so a bad group and a missing plug end in the same message.
    MPlug shaderPlug = st ? fn.findPlug("surfaceShader", &st) : MPlug();
    if (!st || shaderPlug.isNull()) {
        Error(nullMessage);
        return false;
    }
    if (!shaderPlug.isConnected()) {
        Error(std::string(member) + ": 'surfaceShader' plug is not connected.");
        return false;
    }
    MObject shader = SourceNode(shaderPlug);
    if (shader.isNull()) return false;
    MFnDependencyNode shaderFn(shader);
    channelPlug = shaderFn.findPlug(row.plug, &st);
    // Only the "color" row falls back to "outColor", for shaders that have no "color" plug.
    // Comparing pointers is enough because the rows passed in are entries of kChannels itself, not
    // copies.
    if ((!st || channelPlug.isNull()) && row.plug == kChannels[0].plug) channelPlug = shaderFn.findPlug("outColor", &st);
    // True with a null plug means the shader was found but lacks this channel. HasChannel makes
    // that a quiet false, GetChannelTexture an error message.
    if (!st) channelPlug = MPlug();
    return true;
}

float FloatOf(const MPlug& plug)
{
    // Starts at zero because the status of the read is not checked.
    float v = 0.0f;
    plug.getValue(v);
    return v;
}

// Both children of a two-float compound; 0, 0 for a plug that is not one.
void PairOf(const MPlug& plug, float& a, float& b)
{
    a = b = 0.0f;
    if (!plug.isCompound() || plug.numChildren() < 2) return;
    a = FloatOf(plug.child(0));
    b = FloatOf(plug.child(1));
}

}  // namespace

// Asks only whether the shader has the plug; a channel with a plain value and no texture still
// counts.
bool HasChannel(int channel, const MObject& group)
{
    const ChannelRow* row = Row(channel);
    if (!row) return false;
    const std::string nullMessage = std::string(row->hasName) + ": NULL 'surfaceShader' plug.";
    MPlug plug;
    if (!ChannelPlug(*row, group, nullMessage.c_str(), row->hasName, plug)) return false;
    return !plug.isNull();
}

// Writes texture only on success, so the caller's object keeps its old value after a false.
bool GetChannelTexture(int channel, const MObject& group, MObject& texture)
{
    const ChannelRow* row = Row(channel);
    if (!row) return false;
    MPlug plug;
    if (!ChannelPlug(*row, group, row->textureNullMessage, row->textureName, plug)) return false;
    if (plug.isNull()) {
        Error(std::string(row->textureName) + ": can not find plug texture is connected to.");
        return false;
    }
    // An unconnected channel is an ordinary state, a plain value instead of a texture, so it gives
    // false without a message.
    if (!plug.isConnected()) return false;
    MObject source = SourceNode(plug);
    // Only a file texture plugged straight into the channel counts; with another node in between,
    // the source is that node and the answer is false.
    if (source.isNull() || !source.hasFn(MFn::kFileTexture)) return false;
    texture = source;
    return true;
}

// Leaves file and uvSet alone until a non-empty file name has been read, so a false result changes
// neither.
bool GetChannelTextureFile(int channel, const MObject& group, MString& file, MString& uvSet)
{
    MObject texture;
    if (!GetChannelTexture(channel, group, texture)) return false;
    MStatus st;
    MPlug name = MFnDependencyNode(texture).findPlug("fileTextureName", &st);
    if (!st || name.isNull()) return false;
    MString value;
    name.getValue(value);
    if (value.length() == 0) return false;
    file = value;
    uvSet = "";
    // The result is ignored on purpose: a texture without a UV chooser still succeeds, with uvSet
    // left empty.
    GetTextureUVSet(texture, uvSet);
    return true;
}

bool HasDiffuseChannel(const MObject& g) { return HasChannel(kChannelDiffuse, g); }
bool HasSpecularColorChannel(const MObject& g) { return HasChannel(kChannelSpecular, g); }
bool HasTransparencyChannel(const MObject& g) { return HasChannel(kChannelTransparency, g); }
bool HasAmbientColorChannel(const MObject& g) { return HasChannel(kChannelAmbient, g); }

bool GetDiffuseTexture(const MObject& g, MObject& t) { return GetChannelTexture(kChannelDiffuse, g, t); }
bool GetSpecularColorTexture(const MObject& g, MObject& t) { return GetChannelTexture(kChannelSpecular, g, t); }
bool GetTransparencyTexture(const MObject& g, MObject& t) { return GetChannelTexture(kChannelTransparency, g, t); }
bool GetAmbientColorTexture(const MObject& g, MObject& t) { return GetChannelTexture(kChannelAmbient, g, t); }

bool GetDiffuseTextureFile(const MObject& g, MString& f, MString& uv)
{
    return GetChannelTextureFile(kChannelDiffuse, g, f, uv);
}
bool GetSpecularColorTextureFile(const MObject& g, MString& f, MString& uv)
{
    return GetChannelTextureFile(kChannelSpecular, g, f, uv);
}
bool GetTransparencyTextureFile(const MObject& g, MString& f, MString& uv)
{
    return GetChannelTextureFile(kChannelTransparency, g, f, uv);
}
bool GetAmbientColorTextureFile(const MObject& g, MString& f, MString& uv)
{
    return GetChannelTextureFile(kChannelAmbient, g, f, uv);
}

// Walks upstream from the texture breadth first, so the UV chooser fewest connections away is
// tried first. A chooser with no connected, readable entry is passed over and the walk goes on;
// uvSet changes only on success.
bool GetTextureUVSet(const MObject& texture, MString& uvSet)
{
    MObject root = texture;
    MStatus st;
    MItDependencyGraph it(root, MFn::kInvalid, MItDependencyGraph::kUpstream, MItDependencyGraph::kBreadthFirst,
                          MItDependencyGraph::kNodeLevel, &st);
    if (!st) return false;
    for (; !it.isDone(); it.next()) {
        MObject node = it.thisNode();
        if (!node.hasFn(MFn::kUvChooser)) continue;
        MPlug sets = MFnDependencyNode(node).findPlug("uvSets", &st);
        if (!st) continue;
        for (unsigned i = 0; i < sets.numElements(); ++i) {
            // Array elements can be sparse, so this goes by physical position: with logical
            // indices 0 and 3, numElements is 2 and i takes 0 and 1, reaching both.
            MPlug element = sets.elementByPhysicalIndex(i);
            MString value;
            if (element.isNull() || !element.isConnected() || !element.getValue(value)) continue;
            uvSet = value;
            return true;
        }
    }
    return false;
}

// Hands back no values: true means that at least one placement setting on the file node differs
// from its default. With repeatUV at 2, 1 the first number differs from 1 and the answer is true;
// with all settings at their defaults it is false.
bool GetPlace2dTextureParams(const MObject& texture)
{
    if (!texture.hasFn(MFn::kFileTexture)) return false;
    MFnDependencyNode fn(texture);
    // The pair settings with their default values; coverage and repeatUV rest at 1, 1 and the
    // others at 0, 0.
    static const struct {
        const char* plug;
        float a, b;
    } kPairs[] = {{"coverage", 1, 1}, {"translateFrame", 0, 0}, {"repeatUV", 1, 1}, {"offset", 0, 0}, {"noiseUV", 0, 0}};
    MStatus st;
    for (const auto& p : kPairs) {
        MPlug plug = fn.findPlug(p.plug, &st);
        // A plug the node doesn't have counts as unchanged.
        if (!st || plug.isNull()) continue;
        float a, b;
        PairOf(plug, a, b);
        if (a != p.a || b != p.b) return true;
    }
    for (const char* name : {"rotateFrame", "rotateUV"}) {
        MPlug plug = fn.findPlug(name, &st);
        if (st && !plug.isNull() && FloatOf(plug) != 0.0f) return true;
    }
    for (const char* name : {"mirrorU", "mirrorV"}) {
        MPlug plug = fn.findPlug(name, &st);
        int v = 0;
        if (st && !plug.isNull() && plug.getValue(v) && v != 0) return true;
    }
    return false;
}

// Finds the first shape downstream of the node and fills in its shading groups and the per-face
// indices into them. The return value is the length of indices, one entry per face, not the number
// of groups: a cube with two materials gives 6. Zero means failure, and mesh is then left as it
// was.
unsigned GetConnectedShaders(const MObject& node, MObject& mesh, MObjectArray& shadingGroups, MIntArray& indices)
{
    MObject root = node;
    MStatus st;
    MItDependencyGraph it(root, MFn::kInvalid, MItDependencyGraph::kDownstream, MItDependencyGraph::kBreadthFirst,
                          MItDependencyGraph::kNodeLevel, &st);
    if (!st) return 0;
    MObject found;
    for (; !it.isDone(); it.next()) {
        MObject item = it.thisNode();
        if (!item.hasFn(MFn::kShape)) continue;
        // The display shape is a shape too, so without this test it could end the search before
        // the mesh is reached.
        if (MFnDependencyNode(item).typeId().id() == kDisplayShapeTypeId) continue;
        found = item;
        break;
    }
    // The search stops at the first other shape, so if that one is not a mesh the result is 0,
    // even with a mesh further down.
    if (found.isNull() || !found.hasFn(MFn::kMesh)) return 0;
    MFnMesh fnMesh(found, &st);
    // The 0 picks the first instance of the mesh; shader assignments can differ between instances.
    if (!st || !fnMesh.getConnectedShaders(0, shadingGroups, indices)) return 0;
    mesh = found;
    return indices.length();
}
