#include <memory>

#include "core/engine/KNode.h"
#include "core/morph/KColorDelta.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphTarget.h"
#include "core/morph/KMorphTargetVisitors.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {

bool KNode::CopyDeltaToTarget(KMorphTarget* target, KMeshBasesUV2* bases)
{
    if (!target) return false;
    if (!morphDelta || !morphDelta->GetDeltaMesh()) return true;
    target->ClearGeometry();
    std::unique_ptr<KSubdivMesh> offsets(new KSubdivMesh(*morphDelta->GetDeltaMesh(), false));
    if (bases) offsets->ApplyBases(bases, nullptr, -1);
    if (neutral && target != neutral && neutral->HasDeltas()) {
        // The neutral is laid under every target, so a target keeps only
        // what differs from it.
        KMorphTarget::MultAndApplyToSudivMeshProxyCallback subtract(offsets.get(), -1.0f,
                                                                    offsets->GetLevelCount());
        neutral->Traverse(subtract, 1, -1);
    }
    target->SetFromSubdivMesh(offsets.get());
    ConvertTarget(target, true);
    return true;
}

bool KNode::LoadTargetToDelta(KMorphTarget* target)
{
    if (!target) return false;
    if (KSubdivMesh* mesh = morphDelta ? morphDelta->GetDeltaMesh() : nullptr) {
        mesh->ZeroAllLevels();
        if (neutral && (target->HasDeltas() || neutral->HasDeltas())) {
            // Outside a sculpt phase only the cage deltas are taken; inside
            // one every level is, so no sculpted detail is lost.
            const int level = sculpting ? mesh->GetLevelCount() : 1;
            KMorphTarget::CopyToSubdivMeshProxyCallback copy(mesh, level);
            neutral->Traverse(copy, 1, -1);
            if (target != neutral && target->HasDeltas()) {
                KMorphTarget::ApplyToSudivMeshProxyCallback add(mesh, level);
                target->Traverse(add, 1, -1);
            }
        }
        morphDelta->CacheFullRes();
    }
    if (colorDelta && getAffectVertColor()) {
        KMorphTarget::CopyToSubdivColorCallback copy(colorDelta);
        target->Traverse(copy, 1, -1);
    }
    return true;
}

}  // namespace DorvantaSDK
