#pragma once

#include <reze/MIntArray.h>
#include <reze/MObject.h>
#include <reze/MObjectArray.h>
#include <reze/MString.h>

// Queries of the host's shading networks behind the paint textures: for a
// shading group, whether its surface shader has one of four channels, the
// file texture feeding it, that texture's file and UV set, and whether a
// placement transformation applies to it. Errors go to the host's error
// output; nothing is kept between calls. Main thread only.

enum ShadingChannel { kChannelDiffuse = 1, kChannelSpecular = 2, kChannelTransparency = 3, kChannelAmbient = 4 };

bool HasDiffuseChannel(const MObject& shadingGroup);
bool HasSpecularColorChannel(const MObject& shadingGroup);
bool HasTransparencyChannel(const MObject& shadingGroup);
bool HasAmbientColorChannel(const MObject& shadingGroup);

bool GetDiffuseTexture(const MObject& shadingGroup, MObject& texture);
bool GetSpecularColorTexture(const MObject& shadingGroup, MObject& texture);
bool GetTransparencyTexture(const MObject& shadingGroup, MObject& texture);
bool GetAmbientColorTexture(const MObject& shadingGroup, MObject& texture);

bool GetDiffuseTextureFile(const MObject& shadingGroup, MString& file, MString& uvSet);
bool GetSpecularColorTextureFile(const MObject& shadingGroup, MString& file, MString& uvSet);
bool GetTransparencyTextureFile(const MObject& shadingGroup, MString& file, MString& uvSet);
bool GetAmbientColorTextureFile(const MObject& shadingGroup, MString& file, MString& uvSet);

// The same three queries by channel number (1 to 4); other numbers answer
// false.
bool HasChannel(int channel, const MObject& shadingGroup);
bool GetChannelTexture(int channel, const MObject& shadingGroup, MObject& texture);
bool GetChannelTextureFile(int channel, const MObject& shadingGroup, MString& file, MString& uvSet);

// The UV set named by the first UV chooser upstream of the texture.
bool GetTextureUVSet(const MObject& texture, MString& uvSet);
// True when the file texture's placement is not the identity (coverage,
// translateFrame, repeatUV, offset, noiseUV, rotations, mirrors).
bool GetPlace2dTextureParams(const MObject& texture);
inline bool HasTextureTransformation(const MObject& texture) { return GetPlace2dTextureParams(texture); }

// The shading groups of the first shape downstream of the node (passing over
// the plug-in's own display shape) and the group index of each polygon
// (-1: none); the number of polygon entries, 0 when no mesh is found.
unsigned GetConnectedShaders(const MObject& node, MObject& mesh, MObjectArray& shadingGroups, MIntArray& indices);
