#include "core/morph/KPoseTarget.h"

#include <memory>
#include <vector>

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

namespace {

// The shape a pose was taken on, from its rest positions (smoothed like the object's cage when
// the node smooths it) with the neutral applied: the frames of every level of it subdivided again
// (`rest`, without the neutral), and those of its finest level with the neutral (`fine`). Not
// made (`made` false) when the object's cage does not take the rest positions.
struct RestShape {
    std::vector<KPoint3> positions;
    std::unique_ptr<KMeshBasesUV2> rest, fine;
    bool made = false;

    RestShape(const KMorphTarget& pose, KMeshBasesUV2* bases)
    {
        KNode* owner = pose.GetOwner();
        KMeshObject* object = owner->GetMeshObject();
        const int count = pose.GetBaseVertCount();
        const KPoint3* verts = pose.GetBaseVerts();
        const int iterations = owner->getObjSmIt();
        if (iterations == 0) {
            positions.assign(verts, verts + count);
        } else {
            std::unique_ptr<KMesh> cage(object->GetMesh()->GetLevelMesh(0));
            if (!cage || cage->GetVertCount() != count) return;
            for (int i = 0; i < count; ++i) cage->SetVert(i, verts[i]);
            KMeshSmoother smoother(cage.get());
            smoother.Smooth(iterations, true);
            positions.assign(smoother.GetValues(), smoother.GetValues() + count);
        }
        rest.reset(new KMeshBasesUV2(*bases));
        rest->Resubdivide(positions.data(), object->GetTopoCaches());
        KSubdivMesh* dm = owner->GetDeltaMesh();
        const int L = dm->GetLevelCount() > 0 ? dm->GetLevelCount() : 1;
        fine.reset(NeutralCorrectedFrames(owner->GetNeutralTarget(), *dm, rest.get(), *rest, L - 1));
        made = true;
    }

    // The frames of the base level with the neutral, on the rest positions themselves: a
    // subdivision moves the base vertices of the finer levels.
    KMeshBasesUV2* BaseFrames(KNode* owner) const
    {
        KSubdivMesh restBase(static_cast<const KSubdivMesh&>(*rest));
        while (restBase.GetLevelCount() > 1)
            if (!restBase.RemoveTopLevel()) break;
        restBase.SetCurrentLevel(0);
        for (size_t i = 0; i < positions.size(); ++i) restBase.SetGlobalVert(int(i), positions[i]);
        KMeshBasesUV2 base(*rest, &restBase, rest->GetUVSource());
        base.SetSource(nullptr);
        base.SetRecording(false);
        return NeutralCorrectedFrames(owner->GetNeutralTarget(), *owner->GetDeltaMesh(), &base, restBase, 0);
    }
};

// The target's offsets in a delta mesh of the bases' shape, every level.
std::unique_ptr<KSubdivMesh> OffsetsOver(KMorphTarget& target, const KMeshBasesUV2* bases)
{
    const KSubdivMesh* source = bases->GetSource();
    std::unique_ptr<KSubdivMesh> work(new KSubdivMesh(source ? *source : static_cast<const KSubdivMesh&>(*bases)));
    KMorphTarget::CopyToSubdivMeshCallback copy(work.get());
    target.Traverse(copy, 0, -1);
    return work;
}

// The base cage of tangent-space offsets: each base vertex's finest offset carried out through
// the finest frames of the rest shape, and in again through the frames the base level of that
// shape has. The base level plays its cage through its own frames, and so shows what the finest
// level shows at its base vertices.
void CageOverRest(KMorphTarget& target, const RestShape& shape, const KMeshBasesUV2* bases)
{
    std::unique_ptr<KMeshBasesUV2> cage(shape.BaseFrames(target.GetOwner()));
    std::unique_ptr<KSubdivMesh> work(OffsetsOver(target, bases));
    TurnThroughFrames(*work, shape.fine.get(), 0, -1, work->GetLevelVertCount(0));
    while (work->GetLevelCount() > 1)
        if (!work->RemoveTopLevel()) break;
    work->SetCurrentLevel(0);
    TurnThroughFrames(*work, cage.get(), 1, 0);
    target.SetProxyFromSubdivMesh(work.get());
}

}  // namespace

bool KPoseTarget::ConvertOffsets(int newSpace, KMeshBasesUV2* bases)
{
    if (!RestShapeFits(bases)) return false;
    const RestShape shape(*this, bases);
    if (!shape.made) return false;
    std::unique_ptr<KSubdivMesh> work(OffsetsOver(*this, bases));
    TurnThroughFrames(*work, shape.fine.get(), newSpace == eSpaceObject ? 0 : 1, -1);
    // Object-space offsets keep the finest offsets of the base vertices as their cage.
    if (!SetFromSubdivMesh(work.get())) return false;
    if (newSpace == eSpaceTangent) CageOverRest(*this, shape, bases);
    return true;
}

bool KPoseTarget::RebuildCageOverRest(KMeshBasesUV2* bases)
{
    if (!HasDeltas() || !RestShapeFits(bases)) return false;
    const RestShape shape(*this, bases);
    if (!shape.made) return false;
    CageOverRest(*this, shape, bases);
    return true;
}

} // namespace DorvantaSDK
