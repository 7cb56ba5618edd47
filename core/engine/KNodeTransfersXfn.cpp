// The target transfers that go through tangent frames built on the
// neutral's shape: the sculpt delta copied into a target with the neutral
// taken out, the weighted accumulation into mix targets, and the loading of
// a target through the frames of its own base shape.
//
// Frames handed in by a caller are only ever turned for one step and put
// back in the direction they came in; every other set of frames here is a
// temporary copy.
#include <memory>

#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/engine/KTransferSteps.h"
#include "core/subdiv/KColorDelta.h"
#include "core/morph/KFlexorTarget.h"
#include "core/morph/KMixTarget.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphTarget.h"
#include "core/morph/KMorphTargetVisitors.h"
#include "core/morph/KNeutralFrames.h"
#include "core/morph/KPoseTarget.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/foundation/KSubdivMeshI.h"

namespace DorvantaSDK {

using namespace transferdetail;

namespace {

// How one copy with the neutral taken out is made.
struct NeutralRemoval {
    KMorphTarget* neutral = nullptr;     // the neutral measured from
    const KPoint3* positions = nullptr;  // base positions (rest count); without them, the rest positions
    bool framesOnBasesMesh = false;      // frames over the given bases' own mesh, else the sculpt object's
    KSubdivMesh* minus = nullptr;        // taken out as well
    bool tangent = false;
    bool log = false;
};

bool CopyWithoutNeutral(KNode& node, KMorphTarget* target, KMeshBasesUV2* bases, const NeutralRemoval& how)
{
    auto step = [&how](const char* text) {
        if (how.log) Log(text);
    };
    KSubdivMesh* deltaMesh = node.GetDeltaMesh();
    if (!deltaMesh) {
        step("KNode::CopyFromDeltaXfn - OK\n");
        return true;
    }
    KMeshObject* object = node.GetMeshObject();
    target->ClearGeometry();
    int restCount = 0;
    const KPoint3* rest = object ? object->GetRestVerts(restCount) : nullptr;
    // The shape the offsets are measured on: a space change carries them by it.
    target->SetBaseVerts(how.positions ? how.positions : rest, restCount);
    step("~~~~1\n");

    std::unique_ptr<KSubdivMesh> neutral = NeutralInObjectSpace(how.neutral, *deltaMesh, bases);
    step("~~~~~2\n");

    // The frames are taken over the neutral first; the offsets (the delta less the neutral) are
    // then made in the neutral's own copy of the delta's mesh, so that the store holds one
    // mesh copy less at its peak. Each offset is the sum it was as a copy of the delta.
    std::unique_ptr<KMeshBasesUV2> frames;
    if (how.tangent) {
        const KSubdivMesh* shape = bases;
        if (!how.framesOnBasesMesh && object && object->GetMesh()) shape = object->GetMesh();
        frames = FramesOver(bases, *shape, neutral.get());
    }
    KSubdivMesh& offsets = *neutral;
    SubtractFrom(*deltaMesh, offsets);
    if (how.minus) AddScaled(offsets, *how.minus, -1.0f);
    step("~~~~~3\n");

    if (frames) offsets.ApplyBases(frames.get(), nullptr, -1);
    frames.reset();
    target->SetFromSubdivMesh(&offsets);
    // The offsets' mesh goes before the conversion makes its own copy of the level's mesh.
    neutral.reset();
    if (how.tangent) node.ConvertTarget(target, true);
    // A stored shape (target, pose, corrective, mix target or group member) holds the strokes
    // now: a time change may let the keyed tracks replace the work area without a warning.
    if (KMorphDelta* delta = node.GetMorphDelta()) delta->WorkArea().On(KWorkArea::Event::Store);
    step("KNode::CopyFromDeltaXfn - OK\n");
    return true;
}

}  // namespace

bool KNode::CopyFromDeltaXfn(KMorphTarget* target, KMeshBasesUV2* bases)
{
    Log("KNode::CopyFromDeltaXfn\n");
    if (!target || !bases) {
        Log("KNode::CopyFromDeltaXfn - NULL\n");
        return false;
    }
    NeutralRemoval how;
    how.neutral = neutral;
    how.tangent = true;
    how.log = true;
    return CopyWithoutNeutral(*this, target, bases, how);
}

bool KNode::CopyPoseFromDelta(KPoseTarget* target, KMeshBasesUV2* bases, const KPoint3* positions)
{
    if (!target || !bases) return false;
    NeutralRemoval how;
    how.neutral = neutral;
    how.positions = positions;
    how.framesOnBasesMesh = true;
    how.tangent = getPsdSpace() == eSpaceTangent;
    return CopyWithoutNeutral(*this, target, bases, how);
}

bool KNode::CopyPoseCFromDelta(KPoseTarget* target, KMeshBasesUV2* bases, const KPoint3* positions)
{
    if (!target || !bases) return false;
    NeutralRemoval how;
    how.neutral = neutralC;
    how.positions = positions;
    how.framesOnBasesMesh = true;
    how.tangent = getPsdSpace() == eSpaceTangent;
    return CopyWithoutNeutral(*this, target, bases, how);
}

bool KNode::CopyFlexorFromDelta(KFlexorTarget* target, KMeshBasesUV2* bases, KSubdivMesh* minus)
{
    if (!target || !bases) return false;
    NeutralRemoval how;
    how.neutral = neutral;
    how.minus = minus;
    how.tangent = getCsSpace() == eSpaceTangent;
    return CopyWithoutNeutral(*this, target, bases, how);
}

bool KNode::CopyMixFromDelta(KMixTarget* target, KMeshBasesUV2* bases)
{
    if (!target || !bases) return false;
    NeutralRemoval how;
    how.neutral = neutral;
    how.tangent = getMixTargSpace() == eSpaceTangent;
    return CopyWithoutNeutral(*this, target, bases, how);
}

// ------------------------------------------------------ mix accumulation

namespace {

// The accumulation shared by both forms; `ownSpace` selects the form that
// follows the target's own space.
bool AccumulateIntoMix(KNode& node, KMixTarget* target, KMeshBasesUV2* bases, float weight, bool ownSpace)
{
    KMorphDelta* delta = node.GetMorphDelta();
    KSubdivMesh* deltaMesh = delta ? delta->GetDeltaMesh() : nullptr;
    if (!deltaMesh) return true;
    const int levels = deltaMesh->GetLevelCount();

    // What the target holds so far, on every level (a walk over the current
    // level only would drop the finer levels' deltas while a coarser level
    // is sculpted).
    std::unique_ptr<KSubdivMesh> held = ZeroedCopy(*deltaMesh);
    if (target->HasDeltas()) {
        KMorphTarget::ApplyToSudivMeshLvlsCallback add(held.get(), levels);
        target->Traverse(add, 1, -1);
    }
    target->ClearGeometry();
    delta->UpdateFullRes();

    std::unique_ptr<KSubdivMesh> neutral = ZeroedCopy(*deltaMesh);
    KMorphTarget* neutralTarget = node.GetNeutralTarget();
    if (neutralTarget && neutralTarget->HasDeltas()) {
        KMorphTarget::CopyToSubdivMeshCallback copy(neutral.get());
        neutralTarget->Traverse(copy, 1, -1);
        if (!ownSpace && bases) TurnThroughFrames(*neutral, bases, 0, -1);
    }

    const float factor = 1.0f / (weight == 0.0f ? 0.001f : weight);
    KSubdivMesh change(*deltaMesh, false);
    const int n = AllVerts(*deltaMesh);
    KSubdivMeshI* entry = node.GetEntryCache();
    for (int i = 0; i < n; ++i) {
        const KPoint3& now = deltaMesh->GetGlobalVert(i);
        if (!entry)
            change.SetGlobalVert(i, now * factor);
        else if (now == entry->GetGlobalVert(i))
            change.SetGlobalVert(i, KPoint3());
        else
            change.SetGlobalVert(i, (now - entry->GetGlobalVert(i)) * factor);
    }

    bool tangent = false;
    if (!ownSpace) {
        AddScaled(change, *held, 1.0f);
        AddScaled(change, *neutral, -1.0f);
        KMeshObject* object = node.GetMeshObject();
        KMeshBasesUV2* objectBases = object ? object->GetBases() : nullptr;
        if (node.getMixTargSpace() != eSpaceObject && objectBases && object->GetMesh()) {
            std::unique_ptr<KMeshBasesUV2> frames = FramesOver(objectBases, *object->GetMesh(), neutral.get());
            change.ApplyBases(frames.get(), nullptr, -1);
            tangent = true;
        }
    } else if (target->GetSpace() == eSpaceObject) {
        // The change is object space in a session and outside one.
        AddScaled(change, *held, 1.0f);
        if (bases) TurnThroughFrames(*neutral, bases, 0, -1);
        AddScaled(change, *neutral, -1.0f);
    } else {
        if (bases) TurnThroughFrames(change, bases, 1, -1);
        AddScaled(change, *held, 1.0f);
        AddScaled(change, *neutral, -1.0f);
        tangent = true;
    }

    target->SetFromSubdivMesh(&change);
    if (tangent) node.ConvertTarget(target, true);

    // The next accumulation counts only what changes from here on.
    KSubdivMeshI*& cache = node.EntryCacheRef();
    delete cache;
    cache = new KSubdivMesh(*deltaMesh, false);
    return true;
}

}  // namespace

bool KNode::AddDeltaToMix(KMixTarget* target, KMeshBasesUV2* bases, float weight)
{
    if (!target) return false;
    int count = 0;
    const KPoint3* rest = meshObject ? meshObject->GetRestVerts(count) : nullptr;
    target->SetBaseVerts(rest, count);
    return AccumulateIntoMix(*this, target, bases, weight, false);
}

bool KNode::AddDeltaToMixEx(KMixTarget* target, KMeshBasesUV2* bases, float weight)
{
    if (!target) return false;
    return AccumulateIntoMix(*this, target, bases, weight, true);
}

// ------------------------------------------------ loading through frames

namespace {

// Frames of the target's own base shape (smoothed as the node smooths the
// cage): a copy of bases laid over that shape, direction 0. Without a usable
// base shape, a copy of bases as they are.
std::unique_ptr<KMeshBasesUV2> TargetFrames(KNode& node, KMorphTarget* target, KMeshBasesUV2* bases)
{
    std::unique_ptr<KMeshBasesUV2> frames;
    KSubdivMesh* deltaMesh = node.GetDeltaMesh();
    const bool hasSkin = target->GetBaseVerts() && deltaMesh &&
                         target->GetBaseVertCount() >= deltaMesh->GetLevelVertCount(0);
    if (hasSkin) {
        std::unique_ptr<KSubdivMesh> skin(
            node.BuildSkinShape(target, node.getObjSmIt(), deltaMesh->GetLevelCount()));
        if (skin) frames = FramesOver(bases, *skin, nullptr);
    }
    if (!frames) frames.reset(new KMeshBasesUV2(*bases));
    frames->SetInverseMode(0);
    return frames;
}

// Adds the target's deltas at every level to mesh, directly or, with frames,
// turned into object space by them first.
void AddTarget(KSubdivMesh& mesh, KMorphTarget* target, KMeshBasesUV2* frames)
{
    if (!frames) {
        KMorphTarget::ApplyToSubdivMeshProxyCallback add(&mesh, false);
        target->Traverse(add, 1, -1);
        return;
    }
    std::unique_ptr<KSubdivMesh> turned = ZeroedCopy(mesh);
    KMorphTarget::ApplyToSubdivMeshProxyCallback add(turned.get(), false);
    target->Traverse(add, 1, -1);
    TurnThroughFrames(*turned, frames, 0, -1);
    AddScaled(mesh, *turned, 1.0f);
}

// How a target is laid onto the neutral: not at all, directly (its deltas
// are object-space deltas), or through frames (tangent-space deltas).
enum class Laying { kNone, kDirect, kFrames };

Laying BySpace(int space)
{
    return space == eSpaceObject ? Laying::kDirect : space == eSpaceTangent ? Laying::kFrames : Laying::kNone;
}

bool LoadThroughFrames(KNode& node, KMorphTarget* target, KMeshBasesUV2* bases, bool ex)
{
    if (!target) return false;
    KMorphDelta* delta = node.GetMorphDelta();
    // Every level is turned through the frames below: an evaluation at a coarser output level may
    // have left the object (and so its frames) short of the finer levels, whose offsets would then
    // be laid unturned, tangent values read as object ones.
    node.BringObjectToDeltaLevels();
    if (KSubdivMesh* deltaMesh = delta ? delta->GetDeltaMesh() : nullptr) {
        const bool sculpting = node.IsSculpting();
        KMorphTarget* neutral =
            !ex && node.getPoseUseCache() ? node.GetNeutralCTarget() : node.GetNeutralTarget();
        deltaMesh->ZeroAllLevels();
        // A load fills the work area, whichever node kind asks for it.
        delta->SetFilled();
        if (neutral && (target->HasDeltas() || neutral->HasDeltas())) {
            std::unique_ptr<KMeshBasesUV2> targetFrames = bases ? TargetFrames(node, target, bases) : nullptr;
            // Every level is laid, in a sculpt phase and outside one: the output shows the
            // finer levels outside one too, and a load of the cage alone would leave them bare.
            if (neutral->HasDeltas()) {
                KMorphTarget::CopyToSubdivMeshCallback copy(deltaMesh);
                neutral->Traverse(copy, 1, -1);
                if (targetFrames) TurnThroughFrames(*deltaMesh, targetFrames.get(), 0, -1);
            }
            // Frames of the rest shape carrying the neutral just laid down.
            std::unique_ptr<KMeshBasesUV2> posedFrames;
            KMeshObject* object = node.GetMeshObject();
            if (!ex && bases && object && object->GetMesh()) {
                posedFrames = FramesOver(bases, *object->GetMesh(), deltaMesh);
                posedFrames->SetInverseMode(0);
            }
            KMeshBasesUV2* ownFrames = targetFrames.get();
            KMeshBasesUV2* standardFrames = ex ? ownFrames : posedFrames.get();

            Laying laying = Laying::kNone;
            KMeshBasesUV2* frames = ownFrames;
            const bool holds = target->HasDeltas();
            switch (target->GetType()) {
            case eTargetPose:
                if (ex) {
                    if (target != neutral && holds) laying = BySpace(static_cast<KPoseTarget*>(target)->GetSpace());
                } else {
                    laying = node.getPsdSpace() == eSpaceObject ? Laying::kDirect : Laying::kFrames;
                    frames = posedFrames.get();
                }
                break;
            case eTargetFlexor:
                if (target != neutral && holds) laying = BySpace(static_cast<KPoseTarget*>(target)->GetSpace());
                break;
            case eTargetMix:
                if (holds) laying = BySpace(static_cast<KMixTarget*>(target)->GetSpace());
                break;
            default:
                if (holds) laying = Laying::kFrames;
                frames = standardFrames;
                break;
            }
            if (laying == Laying::kDirect) AddTarget(*deltaMesh, target, nullptr);
            if (laying == Laying::kFrames) AddTarget(*deltaMesh, target, frames);
            // The delta is object space outside a sculpt phase as inside one: nothing more to turn.
        }
        if (sculpting) {
            delta->CacheFullRes();
            node.fillSculptCache();
        }
    }
    if (KColorDelta* colors = node.GetColorDelta())
        if (node.getAffectVertColor()) {
            KMorphTarget::CopyToSubdivColorCallback copy(colors);
            target->Traverse(copy, 1, -1);
        }
    return true;
}

}  // namespace

bool KNode::LoadTargetToDeltaXfn(KMorphTarget* target, KMeshBasesUV2* bases)
{
    return LoadThroughFrames(*this, target, bases, false);
}

bool KNode::LoadTargetToDeltaXfnEx(KMorphTarget* target, KMeshBasesUV2* bases)
{
    return LoadThroughFrames(*this, target, bases, true);
}

}  // namespace DorvantaSDK
