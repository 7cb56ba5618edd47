#pragma once

namespace DorvantaSDK {

class KNode;
class KSubdivMeshI;

// The node's neutralize mesh while its neutralize setting is on, else null
// (also while the node class offers no neutralize mesh).
KSubdivMeshI* GetNeutralizeDisplayMesh(KNode* node);

}  // namespace DorvantaSDK
