#pragma once
// UV sets edited on the host mesh brought into a sculpt that is already subdivided, for both node
// classes: every UV set of the input mesh becomes a UV channel of the sculpt object, subdivided
// through the quad levels with the object's topology caches. Main thread only.
#include <reze/MObject.h>

namespace DorvantaSDK {
class KNode;
}

// Replaces the sculpt object's UV channels by those of the mesh data object `data` (the node's
// input mesh) and rebuilds the tangent bases over them. Every refusal (not a mesh, no UV set,
// triangle levels, another mesh, no topology caches) is reported and keeps the old channels.
void MorvekImportMeshData(DorvantaSDK::KNode& node, const MObject& data);
