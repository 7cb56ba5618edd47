#pragma once
// The file textures behind four shading channels of a shading group's surface shader (diffuse,
// specular colour, transparency, ambient colour): whether the shader has the channel, the file
// texture feeding it, its image file and UV set, its placement, blank textures for free channels,
// and the shading groups of a node's mesh. Errors go to the host's error output.
#include <reze/MFn.h>
#include <reze/MIntArray.h>
#include <reze/MObject.h>
#include <reze/MObjectArray.h>
#include <reze/MStatus.h>
#include <reze/MString.h>

// Whether the shading group's surface shader has the channel plug, fed or not.
bool HasDiffuseChannel(const MObject& shadingGroup);
bool HasSpecularColorChannel(const MObject& shadingGroup);
bool HasTransparencyChannel(const MObject& shadingGroup);
bool HasAmbientColorChannel(const MObject& shadingGroup);

// The file texture that feeds the channel.
bool GetDiffuseTexture(const MObject& shadingGroup, MObject& texture);
bool GetSpecularColorTexture(const MObject& shadingGroup, MObject& texture);
bool GetTransparencyTexture(const MObject& shadingGroup, MObject& texture);
bool GetAmbientColorTexture(const MObject& shadingGroup, MObject& texture);

// That texture's image file name (never empty) and its UV set name ("" when none is found).
bool GetDiffuseTextureFile(const MObject& shadingGroup, MString& fileName, MString& uvSet);
bool GetSpecularColorTextureFile(const MObject& shadingGroup, MString& fileName, MString& uvSet);
bool GetTransparencyTextureFile(const MObject& shadingGroup, MString& fileName, MString& uvSet);
bool GetAmbientColorTextureFile(const MObject& shadingGroup, MString& fileName, MString& uvSet);

// For a free channel: creates a file texture, connects it, writes a blank width x height PNG to a
// file of its own (beside the scene once it has a file, else in the workspace directory; named
// after the node and the channel, numbered past any file already there or used by another
// texture node) and lists the texture in the scene's texture list. False when the channel is
// already fed or a step fails. (The doubled t tells these apart from the lookups.)
bool GetDiffuseTextture(const MObject& shadingGroup, int width, int height);
bool GetSpecularColorTextture(const MObject& shadingGroup, int width, int height);
bool GetTransparencyTextture(const MObject& shadingGroup, int width, int height);
bool GetAmbientColorTextture(const MObject& shadingGroup, int width, int height);

// The name on the first connected, readable "uvSets" element of the first UV chooser upstream.
bool GetTextureUVSet(const MObject& texture, MString& uvSet);
// Whether any placement transformation is applied to the file texture.
bool GetPlace2dTextureParams(const MObject& texture);
// The first shape downstream (not the plug-in's display shape): when it is a mesh, its shading
// groups and per-face indices; returns the number of per-face entries, 0 when no mesh is found.
int GetConnectedShaders(const MObject& node, MObject& mesh, MObjectArray& shadingGroups, MIntArray& faceIndices);
// The diffuse file texture of each shading group of the node's mesh; appends, returns the length.
int EnumDiffuseTextures(const MObject& node, MObjectArray& textures);
// Sets each of those textures' "fileTextureName" to its own value so the host reads the image
// again; returns their number.
int ReloadDiffuseTextures(const MObject& node);
// Connects the node's "message" to the first free element of the array attribute on the first
// scene node of that function-set type.
MStatus ConnectMessageToFirstFreeElement(const MObject& node, MFn::Type type, const MString& attributeName);
