/*
 * Hands the display the neutral-shape mesh only while the node's neutralize setting is on.
 */
#include "display/core/KDisplaySources.h"

#include "core/engine/KNode.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {

KSubdivMeshI* GetNeutralizeDisplayMesh(KNode* node)
{
    if (node && node->getNeutralize()) return node->GetNeutralSubdivMesh();
    return nullptr;
}

}  // namespace DorvantaSDK
