#pragma once

#include <reze/MObject.h>

#include "maps/core/KMaterialSet.h"

// The materials of a node's mesh, one per shading group that gets a texture
// of the chosen channel (1 diffuse, 2 specular colour, 3 transparency, 4
// ambient colour). Groups at index 500 and above get no table entry.
class MKMaterialSet : public DorvantaSDK::KMaterialSet {
public:
    MKMaterialSet(int loadMode, int channel, DorvantaSDK::KNode* node, const MObject& hostNode);

    // The channel the set was built for: its painted textures belong to it, whatever the node's
    // channel setting says by the time they are written.
    int GetChannel() const { return m_channel; }

private:
    int m_channel;
};

// False when some shading group of the node's mesh has the channel but no
// file texture on it; true otherwise (also without shading groups).
bool HasChannelTextures(const MObject& hostNode, int channel);
