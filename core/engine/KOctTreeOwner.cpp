// What a node's octree is built over: the node's shown mesh (the neutral shape while neutralize is
// on, else the sculpt object's) and its sculpt delta. The tree is a foundation class; reading the
// node is the engine's business, so this step lives here.
#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/foundation/KOctTree.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {

bool KOctTree::OwnerSources(const KSubdivMeshI*& source, const KSubdivMeshI*& delta) const
{
    source = nullptr;
    delta = nullptr;
    if (!m_owner) return false;
    // The neutral shape's mesh is made on request: asked for only while neutralize is on.
    KSubdivMesh* neutralShape = m_owner->getNeutralize() ? m_owner->GetNeutralSubdivMesh() : nullptr;
    if (neutralShape)
        source = neutralShape;
    else if (KMeshObject* object = m_owner->GetMeshObject())
        source = object->GetSubdivMeshI();
    if (KMorphDelta* d = m_owner->GetMorphDelta()) delta = d->GetMesh();
    return source != nullptr;
}

}  // namespace DorvantaSDK
