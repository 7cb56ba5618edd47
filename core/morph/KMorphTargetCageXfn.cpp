#include "core/morph/KMorphTarget.h"
#include "core/morph/KMorphTargetVisitors.h"
#include "core/subdiv/KMeshBasesUV2.h"

namespace DorvantaSDK {

void KMorphTarget::RebuildCageXfn(KMeshBasesUV2* bases, KMeshBasesUV2* cageBases)
{
    if (!HasDeltas() || !bases || !cageBases) return;
    // A delta mesh of the bases' shape (the copy takes only the mesh part).
    KSubdivMesh work(static_cast<const KSubdivMesh&>(*bases));
    CopyToSubdivMeshCallback copy(&work);
    Traverse(copy, 0, -1);
    bases->SetInverseMode(0);
    // Only the base vertices stay once the levels go: the frames of the others are not taken
    // (nor recorded in the bases, whose records the pair's owner does not keep).
    work.ApplyBases(bases, nullptr, -1, work.GetLevelVertCount(0));
    while (work.GetLevelCount() > 1)
        if (!work.RemoveTopLevel()) break;
    work.SetCurrentLevel(0);
    cageBases->SetInverseMode(1);
    work.ApplyBases(cageBases, nullptr, 0);
    SetProxyFromSubdivMesh(&work);
}

}  // namespace DorvantaSDK
