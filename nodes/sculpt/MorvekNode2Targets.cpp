// The operations on the engine's morph targets: names, storing the work area into a target and
// loading a target back, keying a target on the active phoneme track, swatch pictures, targets
// from host meshes and OBJ files, meshes from targets, counts, adding and deleting, and the
// joint-posing flag of the active track.
#include <cmath>
#include <vector>
#include <reze/MDGModifier.h>
#include <reze/MDagPath.h>
#include <reze/MFnAnimCurve.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MPlugArray.h>
#include <reze/MSelectionList.h>
#include <reze/MTime.h>
#include "core/engine/KMeshObject.h"
#include "core/foundation/KLog.h"
#include "core/morph/KControlCollection.h"
#include "core/morph/KMorphControl2.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KTrackType.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivMesh.h"
#include "display/core/KDisplayCache.h"
#include "nodes/common/MorvekCodeUndo.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "nodes/sculpt/MorvekNode2CodeSteps.h"
#include "reze/util/GraphWalks.h"
#include "reze/util/NodeFinders.h"
#include "reze/binding/MKMorphControl2.h"
#include "reze/binding/MKMorphKey.h"
#include "reze/binding/MKMorphTarget.h"
#include "nodes/common/MorvekControlCollection.h"
#include "nodes/common/MorvekEngineHooks.h"
#include "nodes/common/MorvekEntryReferrers.h"
#include "nodes/common/MorvekTargetDataSteps.h"
#include "nodes/common/MorvekWorkArea.h"
#include "reze/binding/MKProgressStep.h"

using namespace DorvantaSDK;
using namespace MorvekAttr;
using DorvantaSDK::LogStepIfOpen;
using morvekcodes::runMel;

namespace {

// Carries out the codes that read and change the engine's morph targets. addTargetCodes puts the
// methods in the code table; a target's index then comes in through aParam0, and number queries
// answer in that same plug, name queries in aParam2. Storing copies the work area into a target
// through the object's bases, loading goes the other way, and both can pass the code on to
// followers of a composed sculpt. namedTarget and hostTarget share the index checks, swatchMatrix
// gives the transform for pictures, and storing, loading, keying, adding and deleting finish with
// refreshBlindData.
const char* const kNoSuchTargetDot = "MorvekNode2: there is no target with such index.";
const char* const kNoSuchTargetNl = "MorvekNode2: there is no target with such index\n";
const char* const kNullTargetNl = "MorvekNode2: null target\n";
const char* const kNullTargetDot = "MorvekNode2: null target.";

// The active track when it is a phoneme track, else null.
KMorphControl2* activePhonemeTrack(KControlCollection* tracks) {
    // Null also covers a missing collection and a collection without an active track, so callers
    // test a single pointer.
    KMorphControl2* t = tracks ? tracks->GetActiveControl() : nullptr;
    return t && t->GetType() == eTrackPhonemes ? t : nullptr;
}

// Colour offsets alone are enough: a target with colours and no moved geometry counts as filled,
// and a null target as empty.
bool holdsOffsets(const KMorphTarget* t) { return t && (t->HasDeltas() || t->HasColorDeltas()); }

}  // namespace

// Each entry is a member pointer at the index of its code, so the table has to reach past the
// highest code written here. Slots of other codes are left as they were.
void MorvekNode2::addTargetCodes(CodeOp* table) {
    table[MorvekCode::eGetPhonemeTargetName] = &MorvekNode2::GetPhonemeTargetName;
    table[MorvekCode::eSetPhonemeTargetName] = &MorvekNode2::SetPhonemeTargetName;
    table[MorvekCode::eCreateTargetFromDelta] = &MorvekNode2::CreateTargetFromDelta;
    table[MorvekCode::eLoadTargetToWorkArea] = &MorvekNode2::LoadTargetToWorkArea;
    table[MorvekCode::eAddTargetKey] = &MorvekNode2::AddTargetKey;
    table[MorvekCode::eClearTargetFlag] = &MorvekNode2::ClearTargetFlag;
    table[MorvekCode::eUpdateTargetSwatch] = &MorvekNode2::UpdateTargetSwatch;
    table[MorvekCode::eWriteTargetSwatch] = &MorvekNode2::WriteTargetSwatch;
    table[MorvekCode::eGetTargetFlag] = &MorvekNode2::GetTargetFlag;
    table[MorvekCode::eImportTarget] = &MorvekNode2::ImportTarget;
    table[MorvekCode::eImportTargetFromObj] = &MorvekNode2::ImportTargetFromObj;
    table[MorvekCode::eExtractTarget] = &MorvekNode2::ExtractTarget;
    table[MorvekCode::eGetNumTargets] = &MorvekNode2::GetNumTargets;
    table[MorvekCode::eGetNumTargetsA] = &MorvekNode2::GetNumTargetsA;
    table[MorvekCode::eGetNumTargetsB] = &MorvekNode2::GetNumTargetsB;
    table[MorvekCode::eAddExtraTarget] = &MorvekNode2::codeAddExtraTarget;
    table[MorvekCode::eDeletePhonemeTarget] = &MorvekNode2::DeletePhonemeTarget;
    table[MorvekCode::eIsTargetEmpty] = &MorvekNode2::IsTargetEmpty;
    table[MorvekCode::eGetControlFlag] = &MorvekNode2::GetControlFlag;
    table[MorvekCode::eSetControlFlag] = &MorvekNode2::SetControlFlag;
    table[MorvekCode::eQueryActiveControl] = &MorvekNode2::QueryActiveControl;
}

// ------------------------------------------------------------------ shared steps

MMatrix MorvekNode2::swatchMatrix(bool withShapeFallback) {
    // Returned as constructed when no path is found or the matrix can not be read, so callers go
    // on with the swatch in either case.
    MMatrix world;
    MDagPath path;
    const MObject self = thisMObject();
    // The second search runs only when the first finds no mesh. The shape's own transform is the
    // last resort, and only ImportTarget asks for it.
    bool found = FindSelectedMeshOf(self, path) || FindSelectedMeshOfAE(self, path);
    if (!found && withShapeFallback) found = GetShapeTransformPath(self, path);
    if (found) {
        MStatus st;
        MMatrix m = path.inclusiveMatrix(&st);
        if (st) world = m;
        else MGlobal::displayError("MorvekNode2: can not grab node transformation\n");
    }
    return world;
}

// The order of the writes matters: parameters and code have to be in place before the trigger
// plug, which sets the follower going. A null param0 or param1 leaves that plug with what it held.
void MorvekNode2::sendCode(const MObject& follower, int code, const char* trigger, int value, const int* param0,
                           const float* param1) {
    // Lives until the method returns, so the plug writes below all happen within its lifetime.
    const MorvekCodeUndo::OwnSend own;
    MFnDependencyNode fn(follower);
    if (param0) fn.findPlug("param0").setValue(*param0);
    if (param1) fn.findPlug("param1").setValue(*param1);
    fn.findPlug("commnad").setValue(code);
    fn.findPlug(trigger).setValue(value);
}

void MorvekNode2::connectedFollowers(MObjectArray& out) const {
    MorvekFollowersToReach(plug(aFollowers), out);
}

// ------------------------------------------------------------------ names

namespace {

// The target whose name codes 7 and 8 read or write; null after the error, with "error" as the
// answer.
KMorphTarget* namedTarget(MorvekNode2& node, int i) {
    KMorphTarget* t = i >= 0 && i < node.GetTargetCount() ? node.GetTarget(i) : nullptr;
    if (!t) {
        // The two messages tell a slot in range that holds no target from an index out of range.
        MGlobal::displayError(i >= 0 && i < node.GetTargetCount() ? "MorvekNode2: null phoneme target\n"
                                                                  : "MorvekNode2: there is no target with this index\n");
        node.plug(aParam2).setValue(MString("error"));
    }
    return t;
}

// The host target of index i for the swatch, import and extraction codes; null after the
// message, in the form (with a full stop, or with a new line) that the code reports.
MKMorphTarget* hostTarget(MorvekNode2& node, int i, bool dotted) {
    if (i < 0 || i >= node.GetTargetCount()) {
        MGlobal::displayError(dotted ? kNoSuchTargetDot : kNoSuchTargetNl);
        return nullptr;
    }
    auto* t = dynamic_cast<MKMorphTarget*>(node.GetTarget(i));
    // A target of another type than MKMorphTarget fails the cast and is reported as null as well.
    if (!t) MGlobal::displayError(dotted ? kNullTargetDot : kNullTargetNl);
    return t;
}

}  // namespace

void MorvekNode2::GetPhonemeTargetName(MorvekCodeCall&) {
    const int i = plugInt(aParam0);
    KMorphTarget* t = namedTarget(*this, i);
    if (!t) return;
    // A target without a name answers with an empty string, where a failed lookup has already
    // answered "error".
    plug(aParam2).setValue(MString(t->GetName() ? t->GetName() : ""));
}

void MorvekNode2::SetPhonemeTargetName(MorvekCodeCall&) {
    const int i = plugInt(aParam0);
    const MString name = plugString(aParam2);
    KMorphTarget* t = namedTarget(*this, i);
    if (!t) return;
    t->SetName(name.asChar());
}

// ------------------------------------------------------------------ work area and targets

void MorvekNode2::fillTargetOutsideSession(MKMorphTarget* t, const MMatrix& world) {
    KMeshObject* object = GetMeshObject();
    KSubdivMesh* deltaMesh = GetMorphDelta() ? GetMorphDelta()->GetDeltaMesh() : nullptr;
    int restCount = 0;
    if (object)
        if (KPoint3* rest = object->GetRestVerts(restCount)) t->SetBaseVerts(rest, restCount);
    // Read before SetZeroGeometry gives the target its geometry: asked afterwards, the last step
    // could no longer tell that the target came in empty and needs its swatch rebuilt.
    const bool hadDeltas = t->HasDeltas();
    // The zero data is sized by the finest level: with levels of 100, 400 and 1600 vertices, the
    // geometry gets 1600 and 100 and the colours 1600. Offsets or colours the target already has
    // are not replaced.
    const int finest = deltaMesh ? deltaMesh->GetLevelVertCount(deltaMesh->GetLevelCount() - 1) : 0;
    if (!hadDeltas && deltaMesh) t->SetZeroGeometry(finest, deltaMesh->GetLevelVertCount(0));
    if (!t->HasColorDeltas() && deltaMesh) t->SetZeroColors(finest);
    if (!hadDeltas) t->RebuildSwatch(world);
}

void MorvekNode2::objectToEveryLevel() {
    // The target is stored through the frames of the finest level, as the load and the tracks read
    // it back: without that level in the object the offsets went in unturned and came back
    // turned (the sculpt rotated, or torn where the frames turn fast).
    KMeshObject* object = GetMeshObject();
    // Nothing happens when the object has at least as many levels as the delta's mesh; 2 levels
    // against 4 lead to a resubdivision.
    KSubdivMesh* work = GetMorphDelta() ? GetMorphDelta()->GetDeltaMesh() : nullptr;
    if (object && work && GetSubdivMesh() && GetSubdivMesh()->GetLevelCount() < work->GetLevelCount())
        object->Resubdivide(nullptr, this, -1);
}

void MorvekNode2::CreateTargetFromDelta(MorvekCodeCall&) {
    LogStepIfOpen("case eCreateTargetFromDelta\n");
    MKProgressStep progress("Storing the target");
    progress.Part(0.0f, 0.3f);
    KMeshObject* object = GetMeshObject();
    // Has to precede the rebuild of the bases, which takes the subdivision mesh as it stands at
    // that moment. Both steps run before the index is checked.
    objectToEveryLevel();
    KMeshBasesUV2* bases = object ? object->GetBases() : nullptr;
    if (bases) {
        LogStepIfOpen("gonna b->Update\n");
        bases->Rebuild(GetSubdivMesh(), object->GetUVChannel(getUVchannel()));
        LogStepIfOpen("updated\n");
    }
    const int i = plugInt(aParam0);
    if (i < 0 || i >= GetTargetCount()) {
        MGlobal::displayError(kNoSuchTargetDot);
        LogStepIfOpen("case eCreateTargetFromDelta - break 0\n");
        return;
    }
    // A neutral that exists without deltas refuses the store for whichever index was asked; when
    // there is no neutral at all, the store goes on.
    if (KMorphTarget* n = GetNeutralTarget(); n && !n->HasDeltas()) {
        MGlobal::displayWarning("MorvekNode2: you need to create NEUTRAL first.");
        LogStepIfOpen("case eCreateTargetFromDelta - break 1\n");
        return;
    }
    KMorphDelta* delta = GetMorphDelta();
    const bool composite = composed();
    LogStepIfOpen("gonna UpdateUpperLayers\n");
    // In a session the full resolution is updated from the strokes and then cached, so that the
    // copy further down takes the current sculpt.
    if (IsSculpting() && delta) {
        delta->UpdateFullRes();
        delta->CacheFullRes();
    }
    progress.Part(0.3f, 0.6f);
    LogStepIfOpen("gonna UpdateDeComposition\n");
    // The followers store from their own work areas once the code is sent on below, so each needs
    // its share of the composite before that.
    if (composite) distributeFollowerDeltas();
    LogStepIfOpen("***\n");

    if (auto* t = dynamic_cast<MKMorphTarget*>(GetTarget(i))) {
        LogStepIfOpen("gonna storeJoints\n");
        checkJointNames(t);
        const MMatrix world = swatchMatrix(false);
        // The work area holds the sculpt whether a session is open or not (a follower of a
        // multi-mesh sculpt is never in one itself): the target takes it either way. Outside a
        // session a work area with nothing in it still leaves a stored (zero) target.
        if (bases) {
            // Direction 1 lasts for the copy and the swatch and then goes back to 0.
            // LoadTargetToWorkArea uses the object's bases without setting a direction, so a 1
            // left here would carry over into later loads.
            bases->SetDirection(1);
            LogStepIfOpen("gonna CopyFromDeltaXfn\n");
            if (!CopyFromDeltaXfn(t, bases)) MGlobal::displayError("MorvekNode2: can not create target.\n");
            progress.Part(0.6f, 0.8f);
            t->SetSwatchRendered(false);
            t->UpdateSwatch(world);
            bases->SetDirection(0);
        } else if (IsSculpting()) {
            MGlobal::displayError("MorvekNode2: can not transform - null bases.\n");
        }
        // Comes after the copy, so that zeros go only into what the copy left empty.
        if (!IsSculpting()) fillTargetOutsideSession(t, world);
        // The target holds the strokes now: the keyed tracks may replace the work area.
        if (delta) delta->WorkArea().On(DorvantaSDK::KWorkArea::Event::Store);
        progress.Part(0.8f, 1.0f);
        runMel("MorvekUpdateSwatches");
        if (composite) sendToComposedFollowers(MorvekCode::eCreateTargetFromDelta, "execute", 88888, &i);
        // The posed skin is updated in two cases. With blend target 3, storing 3 calls
        // updatePoseSkin(3) and storing 5 calls nothing; with blend target 0 it is called with 0,
        // whichever index was stored.
        const int b = plugInt(aBlendTarg);
        if (b == 0 || b == i) updatePoseSkin(b);
    } else {
        MGlobal::displayError(kNullTargetNl);
    }
    // Also runs when the slot held no usable target, whereas the two refusals near the top return
    // without it.
    refreshBlindData();
    progress.Report(1.0f);
    LogStepIfOpen("case eCreateTargetFromDelta - break OK\n");
}

void MorvekNode2::LoadTargetToWorkArea(MorvekCodeCall& call) {
    const int i = plugInt(aParam0);
    // A refused load changes nothing: not the work area's relation to the tracks, nor the next
    // evaluation.
    if (i < 0 || i >= GetTargetCount()) {
        MGlobal::displayError(kNoSuchTargetNl);
        return;
    }
    const bool session = IsSculpting();
    if (session) surfaceChanged = true;
    m_skipTimeUpdate = true;
    // Asked here, so that the code sent through MEL warns and keeps the strokes as the command does.
    MorvekKeepWorkBeforeFill(thisMObject(), "MorvekNode2: ", "the load", false);
    KMorphDelta* delta = GetMorphDelta();
    // Marked only after the call above had its chance to keep the strokes that the load replaces.
    if (delta) delta->SetFilled();
    KSubdivMesh* deltaMesh = delta ? delta->GetDeltaMesh() : nullptr;
    const bool composite = composed();
    KMeshObject* object = GetMeshObject();
    KMorphTarget* t = GetTarget(i);
    if (!t) {
        MGlobal::displayError(kNullTargetNl);
    } else {
        if (KControlCollection* tracks = getControlCollection()) {
            KMorphControl2* phonemes = activePhonemeTrack(tracks);
            // There are two separate reasons to resubdivide: the active phoneme track poses
            // joints, so the target's joints are set first, or the object has fewer levels than
            // the delta, such as 2 against 4.
            const bool resubdivide =
                (phonemes && phonemes->GetJointFlag()) ||
                (object && deltaMesh && GetSubdivMesh() && GetSubdivMesh()->GetLevelCount() < deltaMesh->GetLevelCount());
            if (phonemes && phonemes->GetJointFlag()) {
                setTargetJoints(t);
                m_rebuildInput = true;
            }
            // Starts from the target's own base vertices; a target without them leaves the
            // object's levels as they are.
            if (resubdivide && object && t->GetBaseVerts()) object->Resubdivide(t->GetBaseVerts(), this, -1);
        }
        // Fetched after the resubdivision, so that the load works with the bases the object has
        // now. In a session with neutralize on, the node's own bases take their place if it has
        // some.
        KMeshBasesUV2* bases = object ? object->GetBases() : nullptr;
        if (session && getNeutralize() && GetBases()) bases = GetBases();
        if (!LoadTargetToDeltaXfn(t, bases)) MGlobal::displayError("MorvekNode2: can not load target to work area.");
        if (session && composite) {
            {
                // The inner block ends this object's life right after the send. The order that
                // follows matters: the followers load their parts, the composite is refreshed from
                // them, and only then is the sculpt cache filled.
                const MorvekFillSent asked(false, true);
                sendToComposedFollowers(MorvekCode::eLoadTargetToWorkArea, "execute", 7777, &i);
            }
            refreshDeltaComposite(-1);
            fillSculptCache();
        }
        dirtyOutputGeom(call.affected);
    }
    if (session) {
        // The octree and the display cache still describe the surface before the load. The cache
        // is invalidated before CalcAll, so that the old results are not taken as current.
        UpdateOctTreeRebuild();
        if (KDisplayCache* cache = GetDisplayCache()) {
            cache->Invalidate();
            cache->CalcAll();
        }
    }
    refreshBlindData();
}

void MorvekNode2::AddTargetKey(MorvekCodeCall&) {
    KControlCollection* tracks = getControlCollection();
    if (tracks) {
        const int i = plugInt(aParam0);
        if (i < 0 || i >= GetTargetCount()) {
            MGlobal::displayError(kNoSuchTargetDot);
            return;
        }
        // A null target is caught here too, so the joints further down are set from a target that
        // exists.
        if (!holdsOffsets(GetTarget(i))) {
            MGlobal::displayWarning("Morvek: Can not create keyframe for an empty target.");
            return;
        }
        const float p = plugFloat(aParam1);
        // A failed key ends the code here: the followers are sent nothing and the change stamp
        // stays.
        if (!morvekcodes::keyPhonemeTrack(*this, MTime(p), i, true)) return;
        if (KMorphControl2* active = tracks->GetActiveControl(); active && active->GetJointFlag())
            setTargetJoints(GetTarget(i));

        MObjectArray followers;
        connectedFollowers(followers);
        // The connected followers get the key whether or not the sculpt is composed, unlike in
        // storing and loading. Index and time are passed on unchanged, so they key the same target
        // at the same time.
        for (unsigned int k = 0; k < followers.length(); ++k)
            sendCode(followers[k], MorvekCode::eAddTargetKey, "execute", 123, &i, &p);
    }
    // Reached after a key was set, and also when the node has no track collection; the refusals
    // above leave the stamp alone.
    changeStamp = changeStamp + 100.0;
    refreshBlindData();
}

// ------------------------------------------------------------------ swatches

void MorvekNode2::ClearTargetFlag(MorvekCodeCall&) {
    const int i = plugInt(aParam0);
    if (MKMorphTarget* t = hostTarget(*this, i, false)) t->SetSwatchRendered(false);
}

void MorvekNode2::UpdateTargetSwatch(MorvekCodeCall&) {
    const int i = plugInt(aParam0);
    // The rendered flag is not touched here; clearing it is the separate code ClearTargetFlag.
    if (MKMorphTarget* t = hostTarget(*this, i, false)) t->UpdateSwatch(swatchMatrix(false));
}

void MorvekNode2::WriteTargetSwatch(MorvekCodeCall&) {
    const int i = plugInt(aParam0);
    // The index -100 ends the code without a message, here and in ImportTarget, while hostTarget
    // reports other indices that are out of range.
    if (i == -100) return;
    MKMorphTarget* t = hostTarget(*this, i, true);
    if (!t) return;
    t->WriteMarkedSwatch(true, 0, 0);
    runMel("MorvekUpdateSwatches");
}

void MorvekNode2::GetTargetFlag(MorvekCodeCall&) {
    const int i = plugInt(aParam0);
    MKMorphTarget* t = hostTarget(*this, i, false);
    // The answer overwrites the index, so a caller has to write aParam0 again before the next
    // query. An index without a target answers 0, after its error message.
    plug(aParam0).setValue(t && t->IsSwatchMarked() ? 1 : 0);
}

// ------------------------------------------------------------------ import and extraction

void MorvekNode2::ImportTarget(MorvekCodeCall& call) {
    if (IsSculpting()) surfaceChanged = true;
    const int i = plugInt(aParam0);
    if (i == -100) return;
    MKMorphTarget* t = hostTarget(*this, i, true);
    if (!t) return;
    const MObject mesh = sourceObject();
    // Checked before the target is touched: without a source mesh, or with one that does not fit
    // the node, the call fails and the target keeps its shape.
    if (mesh.isNull() || !MorvekShapeFitsNode(*this, mesh, "MorvekNode2: ")) {
        call.fail();
        return;
    }
    SetTargetFromMesh(mesh, t);
    MorvekEntryReferrers(*this).targetReplaced();
    const MMatrix world = swatchMatrix(true);
    // The picture still shows the former shape, so its rendered flag is cleared before the update.
    t->SetSwatchRendered(false);
    t->UpdateSwatch(world);
    runMel("MorvekUpdateSwatches");
}

void MorvekNode2::ImportTargetFromObj(MorvekCodeCall& call) {
    if (IsSculpting()) surfaceChanged = true;
    const int i = plugInt(aParam0);
    MKMorphTarget* t = hostTarget(*this, i, false);
    if (!t) return;
    std::vector<float> xs, ys, zs;
    // The coordinates are read in full before the target changes, so a failed read leaves it as it
    // was. Unlike ImportTarget, this code does not run the MEL swatch update afterwards.
    if (!MorvekReadObjTargetPositions(*this, plugString(aParam2), "MorvekNode2: ", xs, ys, zs)) {
        call.fail();
        return;
    }
    SetTargetFromPositions(xs, ys, zs, t);
    MorvekEntryReferrers(*this).targetReplaced();
    const MMatrix world = swatchMatrix(false);
    t->SetSwatchRendered(false);
    t->UpdateSwatch(world);
}

void MorvekNode2::ExtractTarget(MorvekCodeCall&) {
    const int i = plugInt(aParam0);
    if (MKMorphTarget* t = hostTarget(*this, i, false)) t->CreateMesh(-1);
}

// ------------------------------------------------------------------ counts, lists and flags

void MorvekNode2::GetNumTargets(MorvekCodeCall&) { plug(aParam0).setValue(GetTargetCount()); }
void MorvekNode2::GetNumTargetsA(MorvekCodeCall&) { plug(aParam0).setValue(GetStandardTargetCount()); }
void MorvekNode2::GetNumTargetsB(MorvekCodeCall&) { plug(aParam0).setValue(GetExtraTargetCount()); }

void MorvekNode2::codeAddExtraTarget(MorvekCodeCall&) {
    // The result is cast first because the swatch calls belong to MKMorphTarget.
    if (auto* t = dynamic_cast<MKMorphTarget*>(AddExtraTarget())) {
        const MMatrix world = swatchMatrix(false);
        t->SetSwatchRendered(false);
        t->UpdateSwatch(world);
    }
    refreshBlindData();
    // Each follower adds its own extra target, bakes its upstream tweaks and stores its work area
    // into the target it added. In a multi-mesh session the followers' work areas are in the
    // composite: each is handed its share first.
    if (composed()) distributeFollowerDeltas();
    MorvekFollowersAppendTarget(plug(aFollowers), MorvekCode::eBakeUpstreamTweaks);
}

void MorvekNode2::DeletePhonemeTarget(MorvekCodeCall&) {
    const int i = plugInt(aParam0);
    if (i < 0 || i >= GetTargetCount()) {
        MGlobal::displayError(kNoSuchTargetDot);
    } else if (!DeleteTarget(i)) {
        MGlobal::displayError("MorvekNode2: can not delete phoneme target.");
    } else {
        // Reached only once the deletion succeeded, so a refused or failed one leaves the
        // references to targets as they are.
        MorvekEntryReferrers(*this).targetDeleted(i);
    }
    refreshBlindData();
}

void MorvekNode2::IsTargetEmpty(MorvekCodeCall&) {
    const int i = plugInt(aParam0);
    // The range is tested first, so GetTarget is not asked for a bad index. Such an index answers
    // 1, as an empty target does, and without a message.
    const bool holds = i >= 0 && i < GetTargetCount() && holdsOffsets(GetTarget(i));
    plug(aParam0).setValue(holds ? 0 : 1);
}

void MorvekNode2::GetControlFlag(MorvekCodeCall&) {
    KMorphControl2* t = activePhonemeTrack(getControlCollection());
    // An answer of 0 means either that the flag is off or that no phoneme track is active;
    // QueryActiveControl tells the two apart.
    plug(aParam0).setValue(t && t->GetJointFlag() ? 1 : 0);
}

void MorvekNode2::SetControlFlag(MorvekCodeCall&) {
    // Each value other than 0 turns the flag on. Without an active phoneme track nothing is
    // written and no message appears.
    if (KMorphControl2* t = activePhonemeTrack(getControlCollection())) t->SetJointFlag(plugInt(aParam0) != 0);
}

void MorvekNode2::QueryActiveControl(MorvekCodeCall&) {
    plug(aParam0).setValue(activePhonemeTrack(getControlCollection()) ? 1 : 0);
}
