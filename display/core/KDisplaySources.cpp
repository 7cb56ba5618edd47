#include "display/core/KDisplaySources.h"

#include "core/engine/KNode.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {

namespace {

// The node's neutralize mesh, once the node class offers one.
template <class N>
auto NeutralizeMesh(N* node, int) -> decltype(static_cast<KSubdivMeshI*>(node->GetNeutralizeMesh()))
{
    return node->GetNeutralizeMesh();
}
template <class N>
KSubdivMeshI* NeutralizeMesh(N*, long)
{
    return nullptr;
}

}  // namespace

KSubdivMeshI* GetNeutralizeDisplayMesh(KNode* node)
{
    if (node && node->getNeutralize()) return NeutralizeMesh(node, 0);
    return nullptr;
}

}  // namespace DorvantaSDK
