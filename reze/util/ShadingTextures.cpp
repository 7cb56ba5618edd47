// Shading-channel queries: the four channels share one set of steps, driven by a channel row.
#include "reze/util/ShadingTextures.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <reze/MDGModifier.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnMesh.h>
#include <reze/MGlobal.h>
#include <reze/MImage.h>
#include <reze/MItDependencyGraph.h>
#include <reze/MItDependencyNodes.h>
#include <reze/MPlug.h>
#include <reze/MPlugArray.h>
#include "reze/util/DependencyWalk.h"
#include "reze/util/MorvekTypeIds.h"
#include "reze/util/MorvekFiles.h"

namespace {

const unsigned int kFileTextureId = 0x52544654;

// The shared steps below take a row of this type, so they hold no channel names of their own. Rows
// are filled by position: a member added or moved here must be matched in all four rows.
struct Channel {
    const char* plug;          // the channel plug on the shader
    const char* fallback;      // looked up when the channel plug is missing, or null
    const char* hasName;       // member names, which begin their messages
    const char* textureName;
    const char* textureNullName;   // the texture lookup's null-plug message names it thus
    const char* createName;
    const char* suffix;        // of a created image file, after the node's name
    unsigned char fill[4];     // RGBA of a created image
};

// The only row with a fallback: a shader that lacks "color" but has "outColor" still counts as
// having a diffuse channel, and its texture is then looked up on "outColor".
const Channel kDiffuse = {"color", "outColor", "HasDiffuseChannel", "GetDiffuseTexture", "GetDiffuseTexture",
                          "GetDiffuseTextture", "_outColor", {185, 185, 185, 0}};
const Channel kSpecular = {"specularColor", nullptr, "HasSpecularColorChannel", "GetSpecularColorTexture",
                           "GetSpecularColorTexture", "GetSpecularColorTextture", "_outSpecColor", {255, 255, 255, 0}};
// The transparency lookup's null-plug message drops the last letter of its name.
const Channel kTransparency = {"transparency", nullptr, "HasTransparencyChannel", "GetTransparencyTexture",
                               "GetTransparencyTextur", "GetTransparencyTextture", "_outTransp", {0, 0, 0, 0}};
const Channel kAmbient = {"ambientColor", nullptr, "HasAmbientColorChannel", "GetAmbientColorTexture",
                          "GetAmbientColorTexture", "GetAmbientColorTextture", "_outAmbientColor", {0, 0, 0, 0}};

void error(const std::string& text) { MGlobal::displayError(text.c_str()); }

// Reaches the shader of the shading group and looks up the channel plug. False (after the
// member's message where there is one) when the shader cannot be reached; otherwise true with
// channel set, null when the shader lacks the plug.
bool channelPlug(const MObject& shadingGroup, const Channel& c, const char* member, const char* nullName,
                 MPlug& channel) {
    MStatus st;
    MFnDependencyNode sg(shadingGroup, &st);
    // When the function set cannot attach, findPlug is skipped and the plug stays null, so an
    // unsuitable object ends in the same message as a group without the plug.
    MPlug shaderPlug = st ? sg.findPlug("surfaceShader", &st) : MPlug();
    if (!st || shaderPlug.isNull()) {
        error(std::string(nullName) + ": NULL 'surfaceShader' plug.");
        return false;
    }
    if (!shaderPlug.isConnected()) {
        error(std::string(member) + ": 'surfaceShader' plug is not connected.");
        return false;
    }
    MPlugArray sources;
    // The flags ask for the plugs feeding this one and not for those it feeds; the shader is the
    // node at the source end. A failure here gives false without a message.
    if (!shaderPlug.connectedTo(sources, true, false, &st) || !st || sources.length() == 0 || sources[0].isNull())
        return false;
    MObject shader = sources[0].node();
    if (shader.isNull()) return false;
    MFnDependencyNode fn(shader);
    channel = fn.findPlug(c.plug, &st);
    // The fallback lookup overwrites st, so the test after it judges whichever lookup ran last.
    if ((!st || channel.isNull()) && c.fallback) channel = fn.findPlug(c.fallback, &st);
    if (!st) channel = MPlug();
    return true;
}

bool hasChannel(const MObject& sg, const Channel& c) {
    MPlug channel;
    // Both tests are needed: true from channelPlug only says that the shader was reached, and a
    // missing channel shows as a null plug.
    return channelPlug(sg, c, c.hasName, c.hasName, channel) && !channel.isNull();
}

bool textureOf(const MObject& sg, const Channel& c, MObject& texture) {
    MPlug channel;
    if (!channelPlug(sg, c, c.textureName, c.textureNullName, channel)) return false;
    if (channel.isNull()) {
        error(std::string(c.textureName) + ": can not find plug texture is connected to.");
        return false;
    }
    // A channel with nothing connected is an ordinary state, so unlike a missing plug it is
    // answered without a message.
    if (!channel.isConnected()) return false;
    MPlugArray sources;
    MStatus st;
    if (!channel.connectedTo(sources, true, false, &st) || !st || sources.length() == 0 || sources[0].isNull())
        return false;
    MObject node = sources[0].node();
    // Only the node directly on the channel is looked at: a file texture that reaches it through
    // another node gives false. The caller's object is assigned after this test, so a false return
    // leaves it untouched.
    if (node.isNull() || !node.hasFn(MFn::kFileTexture)) return false;
    texture = node;
    return true;
}

bool textureFile(const MObject& sg, const Channel& c, MString& fileName, MString& uvSet) {
    MObject texture;
    if (!textureOf(sg, c, texture)) return false;
    MStatus st;
    MPlug name = MFnDependencyNode(texture).findPlug("fileTextureName", &st);
    if (!st || name.isNull()) return false;
    MString value = name.asString();
    if (value.length() == 0) return false;
    // Both outputs are written only from here on, so a missing texture, a missing plug or an empty
    // name leaves the caller's strings as they were.
    fileName = value;
    uvSet = "";
    // The result can be ignored: the string is cleared just before, and it is assigned only when a
    // name is found, so a caller's old value never passes for the UV set.
    GetTextureUVSet(texture, uvSet);
    return true;
}

// Whether a file texture of the scene other than `self` names the file.
bool usedByAnotherTexture(const std::string& path, const MObject& self) {
    for (MItDependencyNodes it(MFn::kFileTexture); !it.isDone(); it.next()) {
        MObject node = it.thisNode();
        // The new node is already in the scene when its file name is chosen, so it must not count
        // as a rival for that name.
        if (node == self) continue;
        MStatus st;
        MPlug name = MFnDependencyNode(node).findPlug("fileTextureName", &st);
        // The names are compared as exact text, so two spellings of one file count as two files.
        if (st && !name.isNull() && std::string(name.asString().asChar()) == path) return true;
    }
    return false;
}

// The folder a new blank texture goes to: beside the scene once it has a file, else the user's
// workspace folder; ends with "/".
std::string textureFolder() {
    MString scene;
    MGlobal::executeCommand("file -q -sn", scene, false, false);
    std::string path = scene.asChar();
    const size_t slash = path.rfind('/');
    // The slash is kept because the caller appends the file name directly: "/work/a/scene" gives
    // "/work/a/". A scene name without a slash goes on to the workspace folder.
    if (!path.empty() && slash != std::string::npos) return path.substr(0, slash + 1);
    MString dir;
    MGlobal::executeCommand("internalVar -userWorkspaceDir", dir, false, false);
    std::string folder = dir.asChar();
    // An empty answer stays empty, since a slash added to it would name the root folder.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// A painted texture is the user's work: its file is one no other scene's texture has taken. The
// first name (folder, stem, ".png") that neither a file on the disk nor another texture node
// holds is made there at once as an empty file, so that a second scene or process painting a node
// of the same name takes the next number instead of writing over this one. Empty when no such
// file can be made.
std::string reserveTextureFile(const std::string& folder, const std::string& stem, const MObject& self) {
    for (int n = 0; n < 10000; ++n) {
        // The first try has no number: the stem "file1_outColor" gives "file1_outColor.png", then
        // "file1_outColor_1.png", and so on up to "_9999", after which the search gives up.
        const std::string path = folder + stem + (n ? "_" + std::to_string(n) : std::string()) + ".png";
        // This test does not depend on the disk: another texture may name a file that is not there
        // at the moment, and creating it would succeed and take over that texture's name.
        if (usedByAnotherTexture(path, self)) continue;
        // O_CREAT with O_EXCL makes the existence test and the creation one step. A separate test
        // beforehand would leave a gap in which another process could take the name.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Only a name already taken is worth another number. A missing folder or a lack of
        // permission would most likely meet the next names too, so the search ends at once.
        if (errno != EEXIST) return std::string();
    }
    return std::string();
}

bool createTexture(const MObject& sg, const Channel& c, int width, int height) {
    MPlug channel;
    if (!channelPlug(sg, c, c.createName, c.createName, channel)) return false;
    if (channel.isNull()) {
        error(std::string(c.createName) + ": can not find the channel plug.");
        return false;
    }
    // A fed channel is refused so that its present connection is not replaced. This test and the
    // size test come before the node is created, so a refused call leaves the scene as it was.
    if (channel.isConnected()) return false;
    if (width <= 0 || height <= 0) return false;

    MStatus st;
    MDGModifier mod;
    MObject file = mod.createNode(MTypeId(kFileTextureId), &st);
    if (!st || file.isNull()) return false;
    MFnDependencyNode fn(file, &st);
    if (!st) return false;
    MPlug outColor = fn.findPlug("outColor", &st);
    if (!st || outColor.isNull()) return false;
    // The connection goes into the same modifier as the new node, so the one doIt below carries
    // out both.
    if (!mod.connect(outColor, channel)) return false;
    mod.doIt();   // not undoable: the modifier is dropped

    MPlug fileName = fn.findPlug("fileTextureName", &st);
    if (!st || fileName.isNull()) return false;
    // The stem is the node's name followed by the channel's suffix: a node "file1" made for the
    // diffuse channel asks for "file1_outColor". The file exists, still empty, once this returns a
    // path.
    const std::string path = reserveTextureFile(textureFolder(), std::string(fn.name().asChar()) + c.suffix, file);
    if (path.empty()) {
        error(std::string(c.createName) + ": can not make a new texture file in " + textureFolder() + ".");
        return false;
    }

    MImage image;
    if (image.create((unsigned)width, (unsigned)height, 4, MImage::kByte)) {
        unsigned char* px = image.pixels();
        // The factors are widened before multiplying, so a large image does not overflow int.
        // Pixel i starts at byte i * 4: a 2 x 2 image runs i from 0 to 3, and the last pixel fills
        // bytes 12 to 15. A null pixel block skips the fill.
        for (size_t i = 0, n = size_t(width) * size_t(height); px && i < n; ++i)
            for (int k = 0; k < 4; ++k) px[i * 4 + k] = c.fill[k];
        WriteImageFile(image, path.c_str(), "png", ImageFileKind::kUsers);
    }
    // The name is set after the image is written, so that a read set off by the change does not
    // meet the file while it is still only reserved.
    fileName.setValue(MString(path.c_str()));
    ConnectMessageToFirstFreeElement(file, MFn::kTextureList, "textures");
    return true;
}

}  // namespace

bool HasDiffuseChannel(const MObject& sg) { return hasChannel(sg, kDiffuse); }
bool HasSpecularColorChannel(const MObject& sg) { return hasChannel(sg, kSpecular); }
bool HasTransparencyChannel(const MObject& sg) { return hasChannel(sg, kTransparency); }
bool HasAmbientColorChannel(const MObject& sg) { return hasChannel(sg, kAmbient); }

bool GetDiffuseTexture(const MObject& sg, MObject& t) { return textureOf(sg, kDiffuse, t); }
bool GetSpecularColorTexture(const MObject& sg, MObject& t) { return textureOf(sg, kSpecular, t); }
bool GetTransparencyTexture(const MObject& sg, MObject& t) { return textureOf(sg, kTransparency, t); }
bool GetAmbientColorTexture(const MObject& sg, MObject& t) { return textureOf(sg, kAmbient, t); }

bool GetDiffuseTextureFile(const MObject& sg, MString& f, MString& uv) { return textureFile(sg, kDiffuse, f, uv); }
bool GetSpecularColorTextureFile(const MObject& sg, MString& f, MString& uv) { return textureFile(sg, kSpecular, f, uv); }
bool GetTransparencyTextureFile(const MObject& sg, MString& f, MString& uv) {
    return textureFile(sg, kTransparency, f, uv);
}
bool GetAmbientColorTextureFile(const MObject& sg, MString& f, MString& uv) { return textureFile(sg, kAmbient, f, uv); }

bool GetDiffuseTextture(const MObject& sg, int w, int h) { return createTexture(sg, kDiffuse, w, h); }
bool GetSpecularColorTextture(const MObject& sg, int w, int h) { return createTexture(sg, kSpecular, w, h); }
bool GetTransparencyTextture(const MObject& sg, int w, int h) { return createTexture(sg, kTransparency, w, h); }
bool GetAmbientColorTextture(const MObject& sg, int w, int h) { return createTexture(sg, kAmbient, w, h); }

// The visitor returns true to end the walk and false to go on. A UV chooser without a connected,
// readable element therefore does not end the search; the next node upstream is tried.
bool GetTextureUVSet(const MObject& texture, MString& uvSet) {
    return VisitWalk(texture, MItDependencyGraph::kUpstream, [&](const MObject& n) {
        if (!n.hasFn(MFn::kUvChooser)) return false;
        MStatus st;
        MPlug sets = MFnDependencyNode(n).findPlug("uvSets", &st);
        if (!st || sets.isNull()) return false;
        for (unsigned int i = 0; i < sets.numElements(); ++i) {
            // Physical indices run over the elements that exist, so gaps in the logical numbering
            // do no harm.
            MPlug e = sets.elementByPhysicalIndex(i, &st);
            if (!st || e.isNull() || !e.isConnected()) continue;
            MString value;
            if (e.getValue(value)) {
                uvSet = value;
                return true;
            }
        }
        return false;
    });
}

// Compares the placement values with those that leave the image as it is and answers true at the
// first difference. The plugs are read on the file texture itself, so no placement node has to be
// found; a plug that is missing counts as unchanged.
bool GetPlace2dTextureParams(const MObject& texture) {
    if (!texture.hasFn(MFn::kFileTexture)) return false;
    MFnDependencyNode fn(texture);
    struct Pair {
        const char* name;
        float u, v;
    };
    static const Pair pairs[] = {
        {"coverage", 1, 1}, {"translateFrame", 0, 0}, {"repeatUV", 1, 1}, {"offset", 0, 0}, {"noiseUV", 0, 0}};
    MStatus st;
    for (const Pair& p : pairs) {
        MPlug plug = fn.findPlug(p.name, &st);
        if (!st || plug.isNull()) continue;
        float u = 0, v = 0;
        if (plug.isCompound() && plug.numChildren() >= 2) {
            u = plug.child(0).asFloat();
            v = plug.child(1).asFloat();
        }
        // The comparison is exact, and one axis is enough: "repeatUV" of 2, 1 differs from 1, 1
        // and gives true, while "offset" of 0, 0 goes on to the next pair.
        if (u != p.u || v != p.v) return true;
    }
    for (const char* name : {"rotateFrame", "rotateUV"}) {
        MPlug plug = fn.findPlug(name, &st);
        if (st && !plug.isNull() && plug.asFloat() != 0.0f) return true;
    }
    for (const char* name : {"mirrorU", "mirrorV"}) {
        MPlug plug = fn.findPlug(name, &st);
        if (st && !plug.isNull() && plug.asInt() != 0) return true;
    }
    return false;
}

int GetConnectedShaders(const MObject& node, MObject& mesh, MObjectArray& shadingGroups, MIntArray& faceIndices) {
    // The plug-in's own display shape is passed over.
    auto isShape = [](const MObject& n) {
        return n.hasFn(MFn::kShape) && MFnDependencyNode(n).typeId().id() != MorvekTypeIds::kSurfaceShape;
    };
    MObject shape;
    // The walk stops at the first accepted shape and only then asks whether it is a mesh. A first
    // shape of another kind gives 0, and a mesh further downstream is not looked for.
    if (!FirstOnWalk(node, MItDependencyGraph::kDownstream, isShape, shape) || !shape.hasFn(MFn::kMesh)) return 0;
    // Set before the function set is attached, so the caller can receive the mesh even when the
    // result is 0.
    mesh = shape;
    MStatus st;
    MFnMesh fn(shape, &st);
    if (!st) return 0;
    fn.getConnectedShaders(0, shadingGroups, faceIndices);
    return (int)faceIndices.length();
}

int EnumDiffuseTextures(const MObject& node, MObjectArray& textures) {
    MObject mesh;
    MObjectArray groups;
    MIntArray faces;
    // The count is not needed: when no mesh is found the groups stay empty and the loop below does
    // nothing.
    GetConnectedShaders(node, mesh, groups, faces);
    for (unsigned int i = 0; i < groups.length(); ++i) {
        MObject texture;
        // There is no test for duplicates, so a texture shared by two shading groups is appended
        // twice. Groups without a diffuse file texture add nothing.
        if (GetDiffuseTexture(groups[i], texture)) textures.append(texture);
    }
    return (int)textures.length();
}

int ReloadDiffuseTextures(const MObject& node) {
    // Starts from an empty array, so the returned number covers this node's textures alone.
    MObjectArray textures;
    EnumDiffuseTextures(node, textures);
    for (unsigned int i = 0; i < textures.length(); ++i) {
        MStatus st;
        MPlug name = MFnDependencyNode(textures[i]).findPlug("fileTextureName", &st);
        if (st && !name.isNull()) name.setValue(name.asString());
    }
    // Counts the textures found, whether or not their name plug could be set.
    return (int)textures.length();
}

MStatus ConnectMessageToFirstFreeElement(const MObject& node, MFn::Type type, const MString& attributeName) {
    MItDependencyNodes it(type);
    if (it.isDone()) return MStatus::kFailure;
    MObject owner = it.thisNode();
    MStatus st;
    MPlug array = MFnDependencyNode(owner).findPlug(attributeName, &st);
    if (!st || array.isNull()) return MStatus::kFailure;
    // The search goes by logical index from 0 and takes the first gap: with elements 0, 1 and 3
    // connected it stops at 2. An index not yet in use is not connected, which is what ends the
    // loop when there is no gap.
    unsigned int index = 0;
    while (array.elementByLogicalIndex(index).isConnected()) ++index;
    MPlug message = MFnDependencyNode(node).findPlug("message", &st);
    if (!st || message.isNull()) return MStatus::kFailure;
    MDGModifier mod;
    mod.connect(message, array.elementByLogicalIndex(index));
    return mod.doIt();
}
