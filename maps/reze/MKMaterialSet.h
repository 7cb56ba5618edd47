#pragma once

#include <reze/MObject.h>

#include "maps/core/KMaterialSet.h"

// The materials of a node's mesh, one per shading group that gets a texture
// of the chosen channel (1 diffuse, 2 specular colour, 3 transparency, 4
// ambient colour). Groups at index 500 and above get no table entry.
class MKMaterialSet : public DorvantaSDK::KMaterialSet {
public:
    MKMaterialSet(int loadMode, int channel, DorvantaSDK::KNode* node, const MObject& hostNode);
};

// False when some shading group of the node's mesh has the channel but no
// file texture on it; true otherwise (also without shading groups).
bool HasChannelTextures(const MObject& hostNode, int channel);
