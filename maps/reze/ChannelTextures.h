#pragma once
// Whether the paint channel has its image on every material of the mesh a sculpt node drives: the
// test the user interface makes before it lets the artist paint a channel.
#include <reze/MObject.h>

// For channel 1 (diffuse), 2 (specular colour), 3 (transparency) or 4 (ambient colour): false when
// some shading group of the first mesh downstream of the node has a shader with that channel and
// no file texture feeds it; true otherwise, also when no mesh or no shading group is found and
// for any other channel number. Prints nothing.
bool HasAllChannelTextures(int channel, const MObject& node);
