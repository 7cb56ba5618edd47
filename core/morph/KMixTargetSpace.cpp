/*
 * Carries mix-target offsets between object space and the frames of the surface they deform. One
 * path rewrites a target's own stored offsets; the other turns a weighted target on a scratch mesh
 * and adds the result to a delta mesh, a Reach choosing the level and vertices to turn. Frames
 * come from the target's rest positions unless the caller hands in others, such as the
 * neutral-corrected ones made here.
 */
#include <memory>

#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/morph/KMixTarget.h"
#include "core/morph/KMixTargetSet.h"
#include "core/morph/KMorphTargetVisitors.h"
#include "core/morph/KNeutralFrames.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {

namespace {

// The object's frames re-subdivided from a target's rest positions; null
// when the object, its bases or matching rest positions are missing.
KMeshBasesUV2* TargetRestFrames(KNode* owner, const KMorphTarget& target)
{
    KMeshObject* object = owner ? owner->GetMeshObject() : nullptr;
    KMeshBasesUV2* bases = object ? object->GetBases() : nullptr;
    if (!bases || !target.GetBaseVerts() || target.GetBaseVertCount() != bases->GetLevelVertCount(0))
        return nullptr;
    // The copy is re-subdivided, so the object's own bases keep their frames; the caller owns the
    // result.
    KMeshBasesUV2* frames = new KMeshBasesUV2(*bases);
    frames->Resubdivide(target.GetBaseVerts(), object->GetTopoCaches());
    return frames;
}

} // namespace

// Lays the target's offsets on a copy of the delta mesh, turns them there and stores them back.
// newSpace only sets the direction, 1 for tangent and 0 for object; the offsets' present space is
// not compared. Another value returns false before the target is touched.
bool KMixTarget::ConvertOffsets(int newSpace)
{
    KSubdivMesh* dm = owner ? owner->GetDeltaMesh() : nullptr;
    std::unique_ptr<KMeshBasesUV2> frames(TargetRestFrames(owner, *this));
    if (!dm || !frames || (newSpace != eSpaceObject && newSpace != eSpaceTangent)) return false;
    KSubdivMesh work(*dm);
    KMorphTarget::CopyToSubdivMeshCallback copy(&work);
    Traverse(copy, 0, -1);
    TurnThroughFrames(work, frames.get(), newSpace == eSpaceTangent ? 1 : 0, -1);
    return SetFromSubdivMesh(&work);
}

// A counts levels from 1. With A = 2 and four levels in all three meshes, the turn runs at level 3
// with level 1's vertex count as its bound; if the bases have only three, it falls back to level
// 1, no bound and cage set.
KMixTargetSet::Reach KMixTargetSet::ReachOf(const KSubdivMesh* delta, int A) const
{
    KMeshObject* object = owner ? owner->GetMeshObject() : nullptr;
    KMeshBasesUV2* bases = object ? object->GetBases() : nullptr;
    KSubdivMesh* rest = object ? object->GetMesh() : nullptr;
    const int levels = delta ? delta->GetLevelCount() : 0;
    // Turned through the coarser level's own frames, the finest-level offsets came out turned by
    // the difference between the two levels' frames: the played target was not the loaded one.
    if (A >= 1 && A < levels && bases && rest && rest->GetLevelCount() >= levels && bases->GetLevelCount() >= levels)
        return Reach{levels - 1, delta->GetLevelVertCount(A - 1), false};
    return Reach{A - 1, -1, true};
}

KMeshBasesUV2* KMixTargetSet::NeutralFrames(KSubdivMesh* delta, int level)
{
    KMeshObject* object = owner ? owner->GetMeshObject() : nullptr;
    KMeshBasesUV2* bases = object ? object->GetBases() : nullptr;
    KSubdivMesh* rest = object ? object->GetMesh() : nullptr;
    if (!bases || !rest || !delta) return nullptr;
    return NeutralCorrectedFrames(owner->GetNeutralTarget(), *delta, bases, *rest, level);
}

void KMixTargetSet::TurnNeutralOnly(KSubdivMesh* delta, int level)
{
    KMeshObject* object = owner ? owner->GetMeshObject() : nullptr;
    KMeshBasesUV2* bases = object ? object->GetBases() : nullptr;
    if (!bases || !object->GetMesh() || !delta) return;
    // The neutral data's own turn of this level, when nothing has been recorded since, left what
    // this turn would record.
    KMorphTarget* neutral = owner->GetNeutralTarget();
    if (!neutral || !neutral->HasDeltas() || object->NeutralTurnIsLastRecord(delta, level)) return;
    KSubdivMesh offsets(*delta);
    NeutralObjectOffsets(neutral, offsets, bases, level);
}

// Returns false with delta unchanged when no frames can be had. Frames passed in stay the
// caller's; those built here are freed on return.
bool KMixTargetSet::AddThroughFrames(KMixTarget* target, float w, KSubdivMesh* delta, int A, int direction,
                                     KMeshBasesUV2* frames, const Reach* reach)
{
    std::unique_ptr<KMeshBasesUV2> own;
    if (!frames) {
        own.reset(TargetRestFrames(owner, *target));
        frames = own.get();
    }
    if (!frames || !delta) return false;
    KSubdivMesh turned(*delta);
    // The copy is wanted for its levels and topology only: left unzeroed, the offsets already in
    // delta would be turned and added a second time.
    turned.ZeroAllLevels();
    if (reach && reach->cage) {
        KMorphTarget::MultAndApplyToSudivMeshProxyCallback apply(&turned, w, A);
        target->Traverse(apply, 0, -1);
    } else {
        KMorphTarget::MultAndApplyToSudivMeshLvlsCallback apply(&turned, w, A);
        target->Traverse(apply, 0, -1);
    }
    TurnThroughFrames(turned, frames, direction, reach ? reach->level : A - 1, reach ? reach->below : -1);
    // Only the vertices of level A - 1 are added; what the scratch mesh holds beyond them is
    // dropped.
    const int n = delta->GetLevelVertCount(A - 1);
    for (int v = 0; v < n; ++v) delta->AddToGlobalVert(v, turned.GetGlobalVert(v));
    return true;
}

void KMixTargetSet::DeleteFrames(KMeshBasesUV2* frames) { delete frames; }

} // namespace DorvantaSDK
