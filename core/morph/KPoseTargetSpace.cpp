#include "core/morph/KPoseTarget.h"

#include <memory>

#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/foundation/KMeshSmoother.h"
#include "core/morph/KMorphTargetVisitors.h"
#include "core/morph/KNeutralFrames.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {

// The offsets are carried through the frames of the pose's own rest shape
// (smoothed like the object when the node smooths it) with the neutral
// applied, which is the shape the pose was sculpted on.
bool KPoseTarget::RestShapeFits(const KMeshBasesUV2* bases) const
{
    if (!bases || !baseVerts || !owner || !owner->GetDeltaMesh()) return false;
    KMeshObject* object = owner->GetMeshObject();
    KSubdivMesh* objectMesh = object ? object->GetMesh() : nullptr;
    // The rest positions must cover the base of the frames they rebuild and
    // of the object's cage they are smoothed over.
    return objectMesh && baseVertCount == bases->GetLevelVertCount(0) &&
           baseVertCount == objectMesh->GetLevelVertCount(0);
}

bool KPoseTarget::ConvertOffsets(int newSpace, KMeshBasesUV2* bases)
{
    if (!RestShapeFits(bases)) return false;
    KMeshObject* object = owner->GetMeshObject();
    KSubdivMesh* dm = owner->GetDeltaMesh();
    KSubdivMesh* objectMesh = object->GetMesh();
    KTopoCaches* caches = object->GetTopoCaches();

    std::unique_ptr<KMeshBasesUV2> rest(new KMeshBasesUV2(*bases));
    const int iterations = owner->getObjSmIt();
    if (iterations == 0) {
        rest->Resubdivide(baseVerts, caches);
    } else {
        std::unique_ptr<KMesh> cage(objectMesh->GetLevelMesh(0));
        if (!cage || cage->GetVertCount() != baseVertCount) return false;
        for (int i = 0; i < baseVertCount; ++i) cage->SetVert(i, baseVerts[i]);
        KMeshSmoother smoother(cage.get());
        smoother.Smooth(iterations, true);
        rest->Resubdivide(smoother.GetValues(), caches);
    }

    const int L = dm->GetLevelCount() > 0 ? dm->GetLevelCount() : 1;
    std::unique_ptr<KMeshBasesUV2> frames(
        NeutralCorrectedFrames(owner->GetNeutralTarget(), *dm, rest.get(), *rest, L - 1));

    KSubdivMesh* source = bases->GetSource();
    KSubdivMesh work(source ? *source : static_cast<const KSubdivMesh&>(*bases));
    KMorphTarget::CopyToSubdivMeshCallback copy(&work);
    Traverse(copy, 0, -1);
    TurnThroughFrames(work, frames.get(), newSpace == eSpaceObject ? 0 : 1, -1);
    return SetFromSubdivMesh(&work);
}

} // namespace DorvantaSDK
