#pragma once

namespace DorvantaSDK {

class KNode;
class KSubdivMeshI;

// The mesh whose positions the display shows instead of the sculpt object's
// while the node's neutralize setting is on (the sculpt object's
// neutral-shape mesh); null otherwise or when there is none.
KSubdivMeshI* GetNeutralizeDisplayMesh(KNode* node);

}  // namespace DorvantaSDK
