/*
 * Fetches display inputs from a node through stateless helpers that accept a null node and answer
 * it with a fallback value or a false return.
 */
#include "display/core/KDisplaySources.h"

#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {

KSubdivMeshI* GetNeutralizeDisplayMesh(KNode* node)
{
    if (node && node->getNeutralize()) return node->GetNeutralSubdivMesh();
    return nullptr;
}

// Both outputs are always assigned, and each is looked up separately, so either can be null while
// the other is set.
void GetSculptLevelMeshes(KNode* node, KSubdivMeshI*& mesh, KSubdivMeshI*& delta)
{
    KMeshObject* object = node ? node->GetMeshObject() : nullptr;
    mesh = object ? object->GetSubdivMeshI() : nullptr;
    KMorphDelta* d = node ? node->GetMorphDelta() : nullptr;
    delta = d ? d->GetMesh() : nullptr;
}

int GetStencilRotation(KNode* node) { return node ? node->getProjectiveRot() : 0; }

void GetStencilTiling(KNode* node, int& tilesX, int& tilesY)
{
    tilesX = tilesY = 1;
    if (node) node->getProjectiveTiling(tilesX, tilesY);
}

// On false the three outputs are left untouched, so read them only after a true return.
bool GetRefImageFrame(KNode* node, float& degrees, float& halfX, float& halfY)
{
    if (!node) return false;
    degrees = static_cast<float>(node->getRefimageRot());
    node->getRefimageSize(halfX, halfY);
    return true;
}

const KFalloffCache* GetNodeFalloff(KNode* node) { return node ? node->FalloffRef() : nullptr; }

// -1 marks a null node.
int GetNodeSculptMode(KNode* node) { return node ? node->getSculptMode(true) : -1; }

}  // namespace DorvantaSDK
