#include "display/core/KDisplaySources.h"

#include <utility>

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

// The colour delta is not part of the core yet: until it is, the display
// shows no painted colours. These three answers are the only place the
// display reads it (its GetBlendedColor / GetBlendedColorAt, GetStencil /
// GetStencilAt and GetBaseColor).

KPoint3 GetDisplayBlendedColor(KColorDelta* colors, int i, int level)
{
    (void)colors;
    (void)i;
    (void)level;
    return KPoint3();
}

float GetDisplayStencil(KColorDelta* colors, int i, int level)
{
    (void)colors;
    (void)i;
    (void)level;
    return 0.0f;
}

KPoint3 GetDisplayBaseColor(KColorDelta* colors, int i)
{
    (void)colors;
    (void)i;
    return KPoint3();
}

}  // namespace DorvantaSDK
