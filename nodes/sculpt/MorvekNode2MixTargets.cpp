// The mix-target operations: importing a blend shape with its keys, creating, deleting, renaming,
// converting, loading, storing, clearing and switching mix targets, and the keys and weights of
// their "mixTracks" curves.
#include <cstdio>
#include <reze/M3dView.h>
#include <reze/MFnAnimCurve.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MObjectArray.h>
#include <reze/MPlugArray.h>
#include <reze/MStringArray.h>
#include "core/engine/KMeshObject.h"
#include "core/morph/KMixTarget.h"
#include "core/morph/KMixTargetSet.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivMesh.h"
#include "display/core/KDisplayCache.h"
#include "nodes/common/MorvekEntryReferrers.h"
#include "nodes/common/MorvekTargetDataSteps.h"
#include "nodes/common/MorvekTrackCurves.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "nodes/sculpt/MorvekNode2CodeSteps.h"
#include "reze/util/DependencyWalk.h"
#include "reze/util/GraphWalks.h"
#include "reze/util/KeysAndMatrices.h"
#include "reze/util/NodeQueries.h"
#include "reze/binding/MKMixTarget.h"

using namespace DorvantaSDK;
using namespace MorvekAttr;
using morvekcodes::runMel;

namespace {

// Shown by mixTrackSource, which also marks the call as failed. The message below it is for a
// driver that is there but is not an animation curve; AddMixKey and ClearMixKeys show it and leave
// the call's status as it was.
const char* const kNoCurve = "MorvekMixTargetCmd: can not get connected plug.";
const char* const kNoCurveFn = "MorvekNode2: can not attach MFnAnimCurve function set to the plug.";

// Runs an optional editor procedure only when it is defined.
void runIfDefined(const char* procedure) {
    // "whatIs" answers "Unknown" for a name the script engine does not know. Asking first lets the
    // node run in a session where the interface procedures were not loaded, without a script
    // error.
    MString answer;
    MGlobal::executeCommand(MString("whatIs ") + procedure, answer, false, false);
    if (answer != "Unknown") runMel(procedure);
}

}  // namespace

// Fills the slots of the mix-target codes with member pointers. The operations share the node's
// param plugs for operands and answers: param0 mostly brings the target index, and several queries
// write their answer over it, so a caller must set the index again before the next call.
void MorvekNode2::addMixTargetCodes(CodeOp* table) {
    table[MorvekCode::eImportMixTargets] = &MorvekNode2::ImportMixTargets;
    table[MorvekCode::eGetNumMixTargets] = &MorvekNode2::GetNumMixTargets;
    table[MorvekCode::eCreateMixTarget] = &MorvekNode2::CreateMixTarget;
    table[MorvekCode::eDeleteMixTarget] = &MorvekNode2::DeleteMixTarget;
    table[MorvekCode::eRenameMixTarget] = &MorvekNode2::RenameMixTarget;
    table[MorvekCode::eGetMixTargetName] = &MorvekNode2::GetMixTargetName;
    table[MorvekCode::eMixTargetSpace] = &MorvekNode2::MixTargetSpace;
    table[MorvekCode::eLoadMixTarget] = &MorvekNode2::LoadMixTarget;
    table[MorvekCode::eStoreMixTarget] = &MorvekNode2::StoreMixTarget;
    table[MorvekCode::eClearMixTarget] = &MorvekNode2::ClearMixTarget;
    table[MorvekCode::eToggleMixTarget] = &MorvekNode2::ToggleMixTarget;
    table[MorvekCode::eToggleMixTracks] = &MorvekNode2::ToggleMixTracks;
    table[MorvekCode::eIsMixTargetOn] = &MorvekNode2::IsMixTargetOn;
    table[MorvekCode::eGetMixShowKeys] = &MorvekNode2::GetMixShowKeys;
    table[MorvekCode::eToggleMixShowKeys] = &MorvekNode2::ToggleMixShowKeys;
    table[MorvekCode::eAddMixKey] = &MorvekNode2::AddMixKey;
    table[MorvekCode::eHasMixKey] = &MorvekNode2::HasMixKey;
    table[MorvekCode::eGetNumMixKeys] = &MorvekNode2::GetNumMixKeys;
    table[MorvekCode::eSyncMixFollowers] = &MorvekNode2::SyncMixFollowers;
    table[MorvekCode::eClearMixKeys] = &MorvekNode2::ClearMixKeys;
    table[MorvekCode::eStoreMixWeight] = &MorvekNode2::StoreMixWeight;
    table[MorvekCode::eGetMixTrackValue] = &MorvekNode2::GetMixTrackValue;
}

// ------------------------------------------------------------------ shared steps

KMixTarget* MorvekNode2::operandMixTarget() {
    // A missing set, a negative index and an index past the end all give null, so callers need
    // just one test. With three targets, indices 0 to 2 are valid and 3 gives null.
    KMixTargetSet* set = GetMixTargets();
    const int i = plugInt(aParam0);
    return set && i >= 0 && i < set->GetCount() ? set->GetTarget(i) : nullptr;
}

// Finds the plug that drives one track element. When there is none it reports the error and ends
// the call as failed through `returnNow` and `status`, so a caller has nothing left to do but
// return on false.
bool MorvekNode2::mixTrackSource(int index, MPlug& source, MorvekCodeCall& call) {
    source = MorvekElementDriver(plug(aMixTracks), index);
    if (!source.isNull()) return true;
    MGlobal::displayError(kNoCurve);
    call.returnNow = true;
    call.status = MStatus::kFailure;
    return false;
}

void MorvekNode2::storeJoints(KMorphTarget* target) { checkJointNames(target); }

// The sculpt delta's finest data made current and the sculpt object's bases rebuilt over every
// level, before a mix target takes the sculpt.
static KMeshBasesUV2* prepareDeltaCapture(MorvekNode2& node) {
    // A mix target is stored through the finest level's frames, as a list target is.
    node.objectToEveryLevel();
    // The full-resolution data is brought up to date before it is cached; in the other order the
    // cache would hold the state from before the update.
    if (KMorphDelta* delta = node.GetMorphDelta()) {
        delta->UpdateFullRes();
        delta->CacheFullRes();
    }
    KMeshObject* object = node.GetMeshObject();
    KMeshBasesUV2* bases = object ? object->GetBases() : nullptr;
    // The rebuild reads the object's present mesh and the UV channel the node uses now, so a
    // change of either since the last capture goes into the frames. Null is returned when there is
    // no sculpt object or it has no bases.
    if (bases) bases->Rebuild(object->GetMesh(), object->GetUVChannel(node.getUVchannel()));
    return bases;
}

// ------------------------------------------------------------------ import

void MorvekNode2::ImportMixTargets(MorvekCodeCall& call) {
    const MString name = plugString(aParam2);
    MObject blendShape;
    MObjectArray meshes;
    // No blend shape with targets, or one mesh of another vertex count, refuses the whole import:
    // no target is added.
    if (!MorvekFindBlendShapeTargets(name, "MorvekNode2", blendShape, meshes) ||
        !MorvekShapesFitNode(*this, meshes, "MorvekNode2: ")) {
        call.fail();
        return;
    }
    if (KMixTargetSet* set = GetMixTargets()) {
        const int n = GetBaseVertCount();
        int restCount = 0;
        KMeshObject* object = GetMeshObject();
        const KPoint3* rest = object ? object->GetRestVerts(restCount) : nullptr;
        for (unsigned int m = 0; m < meshes.length(); ++m) {
            MFnDependencyNode meshNode(meshes[m]);
            auto* target = new MKMixTarget(this, meshNode.name().asChar(), n);
            // The rest shape stays with the target because its offsets are relative to it; a later
            // change of space needs it.
            if (rest) target->SetBaseVerts(rest, restCount);
            // The target joins the set before its track is looked up: the count less one is then
            // its own index. Importing into a set of two makes the count three and picks track
            // element 2.
            set->Add(target);
            SetMixTargetFromMesh(meshNode.findPlug("outMesh").asMObject(), target);
            MStatus st;
            MPlug element = plug(aMixTracks).elementByLogicalIndex(static_cast<unsigned int>(set->GetCount() - 1), &st);
            if (!st) {
                MGlobal::displayError("MorvekMixTargetCmd: elementByLogicalIndex failed.");
                // The target is already in the set at this point, so a failure here costs it just
                // its curve and keys, and the import goes on with the next mesh.
                continue;
            }
            const MObject curve = morvekcodes::createTrackCurve(element);
            MObject transform;
            if (curve.isNull() || !GetShapeTransform(meshes[m], transform)) continue;
            // Weights are matched to meshes by name: the part of the weight plug's name after the
            // last dot must equal the name of the mesh's transform. A plug named "face.smile"
            // gives "smile" and feeds the target whose transform is called "smile"; a weight under
            // another name is passed over.
            const MString T = MFnDependencyNode(transform).name();
            MPlug weights = MFnDependencyNode(blendShape).findPlug("weight");
            int copied = 0;
            for (unsigned int w = 0; w < weights.numElements(); ++w) {
                MPlug weight = weights.elementByPhysicalIndex(w);
                MStringArray parts;
                weight.name().split('.', parts);
                MPlugArray drivers;
                if (parts.length() == 0 || parts[parts.length() - 1] != T) continue;
                // The flags ask for the plugs that feed the weight, not those it feeds. A weight
                // with no incoming connection has no keys to copy, and the count stays at 0.
                if (weight.connectedTo(drivers, true, false) && drivers.length() > 0)
                    copied += CopyKeys(drivers[0].node(), curve);
            }
            MString line("keys copied ");
            line += copied;
            MGlobal::displayInfo(line);
        }
    }
    morvekcodes::moveEvalTime(*this, -123.0);
    dirtyOutputGeom(call.affected);
    runIfDefined("UpdateCurrentAE");
    MString done("Morvek: imported ");
    done += static_cast<int>(meshes.length());
    MGlobal::displayInfo(done + " targets.");
}

// ------------------------------------------------------------------ the list

void MorvekNode2::GetNumMixTargets(MorvekCodeCall&) {
    KMixTargetSet* set = GetMixTargets();
    plug(aParam0).setValue(set ? set->GetCount() : 0);
}

// Captures the current sculpt as a new target at the end of the set, gives it a track with weight
// 1, and has the followers do the same. The capture must be prepared first, since both ways of
// filling the target read the delta and the bases made current there.
void MorvekNode2::CreateMixTarget(MorvekCodeCall&) {
    KMeshBasesUV2* bases = prepareDeltaCapture(*this);
    // The followers make their own mix targets from their own deltas: a multi-mesh sculpt hands
    // them their shares first.
    if (composed()) distributeFollowerDeltas();
    KMixTargetSet* set = GetMixTargets();
    if (!set) return;
    auto* target = new MKMixTarget(this, "Delta Morph", GetBaseVertCount());
    storeJoints(target);
    target->SetSpace(plugInt(aMixTargSpace));
    // Taken before the target is added, so it is the new target's index as well as the logical
    // index of its track. The name is built with one more: with two targets present, the new one
    // has index 2 and is numbered 3.
    const int n = set->GetCount();
    // The weight is remembered because a curve without keys cannot supply it: getMixTracks and the
    // first key both fall back on this value. Tracks past the end of the array have no remembered
    // weight.
    if (n < kMixTrackWeights) m_mixTrackWeights[n] = 1.0f;
    // With compensation on, the delta is added to the target at weight 1; otherwise it is copied.
    // A failure is reported, but the target is still named, added and given its track.
    const bool filled = plugBool(aMixTargComp) ? AddDeltaToMixEx(target, bases, 1.0f) : CopyDeltaToMix(target, bases);
    if (!filled) MGlobal::displayError("MorvekNode2: can not create target.");
    // The offsets were taken over the sculpt object's rest shape: the target keeps it, so that the
    // space code can carry them into the other space later (as it can an imported target's).
    copyRestVerts(target);
    const std::string name = MorvekMixTargetName(MFnDependencyNode(thisMObject()).name().asChar(), n + 1);
    target->SetName(name.c_str());
    set->Add(target);
    MPlug element = plug(aMixTracks).elementByLogicalIndex(static_cast<unsigned int>(n));
    const MObject curve = morvekcodes::createTrackCurve(element);
    element.setValue(1.0f);
    if (!curve.isNull()) MFnDependencyNode(curve).setName(name.c_str());
    morvekcodes::sendToFollowers(*this, MorvekCode::eCreateMixTarget, "execute", 343);
    // The element is looked up afresh and its weight set to 1 again once the followers have made
    // their targets.
    MPlug own = MorvekExistingElement(plug(aMixTracks), n);
    if (!own.isNull()) own.setValue(1.0f);
    m_forceUpdate = 1;
}

void MorvekNode2::DeleteMixTarget(MorvekCodeCall&) {
    KMixTargetSet* set = GetMixTargets();
    const int i = plugInt(aParam0);
    if (!set || i < 0 || i >= set->GetCount()) return;
    // The count from before the removal, since the code that mends the references needs the old
    // extent. Deleting index 1 of three passes 1 and 3, although the set then holds two.
    const int count = set->GetCount();
    KMixTarget* target = set->GetTarget(i);
    // Taking the target out of the set does not free it; the node does that next, once the set no
    // longer points to it.
    set->Remove(i);
    delete target;
    MorvekEntryReferrers(*this).mixTargetDeleted(i, count);
}

// The target gets its name before the track is looked up, so it keeps the new name even when the
// track has no driver and the call ends as failed. A driver that is not an animation curve keeps
// its own name.
void MorvekNode2::RenameMixTarget(MorvekCodeCall& call) {
    KMixTarget* target = operandMixTarget();
    if (!target) return;
    const MString name = plugString(aParam2);
    target->SetName(name.asChar());
    MPlug source;
    if (!mixTrackSource(plugInt(aParam0), source, call)) return;
    MStatus st;
    MFnAnimCurve curve(source.node(), &st);
    if (st) MFnDependencyNode(source.node()).setName(name);
}

void MorvekNode2::GetMixTargetName(MorvekCodeCall&) {
    KMixTarget* target = operandMixTarget();
    plug(aParam2).setValue(MString(target && target->GetName() ? target->GetName() : "not found"));
}

// Here param0 is the space and not a target index. It is written to the node's attribute first,
// and even without a set, because CreateMixTarget gives each new target the space found there; the
// targets already in the set are then converted one by one.
void MorvekNode2::MixTargetSpace(MorvekCodeCall&) {
    const int space = plugInt(aParam0);
    plug(aMixTargSpace).setValue(space);
    KMixTargetSet* set = GetMixTargets();
    if (!set) return;
    for (int i = 0; i < set->GetCount(); ++i) {
        KMixTarget* target = set->GetTarget(i);
        if (!target) continue;
        target->ConvertSpace(space);
        ConvertTarget(target, space == 2);
    }
}

// ------------------------------------------------------------------ loading and storing

void MorvekNode2::LoadMixTarget(MorvekCodeCall& call) {
    KMorphDelta* delta = GetMorphDelta();
    KMeshObject* object = GetMeshObject();
    if (KMeshBasesUV2* own = object ? object->GetBases() : nullptr)
        own->Rebuild(object->GetMesh(), object->GetUVChannel(getUVchannel()));
    const bool compensate = plugBool(aMixTargComp);
    const int i = plugInt(aParam0);
    KMixTarget* target = operandMixTarget();
    KMixTargetSet* set = GetMixTargets();
    // Only a load made fills the work area: a refused one leaves its relation to the tracks.
    if (target && delta) delta->SetFilled();
    if (target) {
        if (plugInt(aMixJointsOn) != 0) {
            applyTargetJoints(target);
            // Applying the target's joints changes what the node was built from, so the next
            // evaluation must read the input again.
            m_rebuildInput = true;
            if (object && target->GetBaseVerts()) object->Resubdivide(target->GetBaseVerts(), this, -1);
        }
        // Fetched after the possible resubdivision above, so that the bases are not taken from
        // before the object changed its rest shape.
        KMeshBasesUV2* bases = loadingBases();
        MPlug tracks = plug(aMixTracks);
        MPlug own = MorvekElementDriver(tracks, i);
        if (!own.isNull()) own.setValue(1.0f);
        KSubdivMesh* deltaMesh = delta ? delta->GetDeltaMesh() : nullptr;
        if (compensate && deltaMesh) {
            // The last level to fill: the current one during a session, otherwise the render
            // level. One is added in the calls below because level 0 counts too: a last level of 3
            // passes 4, for levels 0 to 3.
            const int levels = IsSculpting() ? deltaMesh->GetCurrentLevel() : getNumRenderSubdivLvls();
            delta->EvalTracksXfn(GetCurrentTime(), -1, true, levels + 1);
            set->EvalDeltaXfn(deltaMesh, levels + 1, i);
        } else if (!compensate) {
            // Track elements may be sparse, so the loop goes by physical position and compares
            // logical indices. With elements 0, 2 and 5 present, loading target 2 sets the drivers
            // of 0 and 5 to zero. Left at their weights, those targets would be mixed in on top of
            // the loaded one.
            for (unsigned int k = 0; k < tracks.numElements(); ++k) {
                const int other = static_cast<int>(tracks.elementByPhysicalIndex(k).logicalIndex());
                MPlug driver = other != i ? MorvekElementDriver(tracks, other) : MPlug();
                if (!driver.isNull()) driver.setValue(0.0f);
            }
            if (!LoadTargetToDeltaXfn(target, bases)) MGlobal::displayError("MorvekNode2: can not load target to work area.");
        }
        // In a multi-mesh sculpt every follower loads its own share, and the composite the brushes
        // edit takes them all again.
        if (IsSculpting() && composed()) {
            sendToComposedFollowers(MorvekCode::eLoadMixTarget, "execute", 7777, &i);
            refreshDeltaComposite(-1);
            fillSculptCache();
        }
    }
    runIfDefined("MorvekUpdateMixTargSliders");
    dirtyOutputGeom(call.affected);
    refreshSculptDisplay();
}

void MorvekNode2::StoreMixTarget(MorvekCodeCall& call) {
    KMeshBasesUV2* bases = prepareDeltaCapture(*this);
    // The followers are sent code 220 below and make a mix target of their own deltas.
    if (composed()) distributeFollowerDeltas();
    if (KMixTarget* target = operandMixTarget()) {
        storeJoints(target);
        // As with a new mix target, the work area goes in whether a session is open or not.
        bool filled = false;
        if (plugBool(aMixTargComp)) {
            // The delta goes in at the weight the target's own track has now; a track element that
            // does not exist counts as 1.
            float w = 1.0f;
            const MPlug own = MorvekExistingElement(plug(aMixTracks), plugInt(aParam0));
            if (!own.isNull()) own.getValue(w);
            filled = AddDeltaToMixEx(target, bases, w);
        } else {
            filled = CopyDeltaToMix(target, bases);
        }
        if (!filled) MGlobal::displayError("MorvekNode2: can not create target.");
        if (!IsSculpting()) {
            // Outside a session the target takes the rest shape and, when empty, one zero delta.
            copyRestVerts(target);
            if (KSubdivMesh* deltaMesh = GetDeltaMesh()) {
                // Levels are numbered from 0, so the finest is the count less one: with four
                // levels it is level 3. The zero deltas are sized by that level's vertices, and
                // the geometry also by those of level 0.
                const int finest = deltaMesh->GetLevelVertCount(deltaMesh->GetLevelCount() - 1);
                if (!target->HasDeltas()) target->SetZeroGeometry(finest, deltaMesh->GetLevelVertCount(0));
                if (!target->HasColorDeltas()) target->SetZeroColors(finest);
            }
        }
        morvekcodes::sendToFollowers(*this, MorvekCode::eCreateMixTarget, "execute", 343);
        if (IsSculpting()) {
            refreshSculptDisplay();
            M3dView::active3dView().refresh(true, true);
        }
    }
    dirtyOutputGeom(call.affected);
}

// Empties the target's geometry; the target itself stays in the set, so the indices of the others
// and their tracks do not move.
void MorvekNode2::ClearMixTarget(MorvekCodeCall&) {
    if (KMixTarget* target = operandMixTarget()) target->ClearGeometry();
}

void MorvekNode2::ToggleMixTarget(MorvekCodeCall& call) {
    if (KMixTarget* target = operandMixTarget()) target->SetEnabled(!target->IsEnabled());
    dirtyDisplayCbk(call.affected);
    dirtyOutputGeom(call.affected);
    morvekcodes::moveEvalTime(*this, 5.0);
}

// Switches the mix tracks as a whole through the node's attribute; the targets' own switches,
// flipped by ToggleMixTarget, keep their state.
void MorvekNode2::ToggleMixTracks(MorvekCodeCall& call) {
    plug(aMixTracksOn).setValue(!plugBool(aMixTracksOn));
    dirtyDisplayCbk(call.affected);
    dirtyOutputGeom(call.affected);
    morvekcodes::moveEvalTime(*this, 5.0);
}

// The answer replaces the index in param0; an index without a target reads as off.
void MorvekNode2::IsMixTargetOn(MorvekCodeCall&) {
    KMixTarget* target = operandMixTarget();
    plug(aParam0).setValue(target && target->IsEnabled() ? 1 : 0);
}

void MorvekNode2::GetMixShowKeys(MorvekCodeCall&) {
    KMixTarget* target = operandMixTarget();
    plug(aParam0).setValue(target && target->GetAuxSwitch() ? 1 : 0);
}

void MorvekNode2::ToggleMixShowKeys(MorvekCodeCall&) {
    if (KMixTarget* target = operandMixTarget()) target->SetAuxSwitch(!target->GetAuxSwitch());
}

// ------------------------------------------------------------------ track keys and weights

void MorvekNode2::AddMixKey(MorvekCodeCall& call) {
    const int i = plugInt(aParam0);
    MPlug source;
    if (!mixTrackSource(i, source, call)) return;
    MStatus st;
    MFnAnimCurve curve(source.node(), &st);
    if (!st) {
        MGlobal::displayError(kNoCurveFn);
        return;
    }
    // The key goes at the node's own input time, the same plug HasMixKey compares with.
    MTime t;
    plug(aInTime).getValue(t);
    // A curve with keys is keyed at its present output, so the new key holds the weight already in
    // force. A curve without keys takes the remembered weight, or 1 when none is kept: a
    // remembered 0.4 makes the first key 0.4.
    double v = 1.0;
    if (curve.numKeys() > 0) {
        float now = 1.0f;
        source.getValue(now);
        v = now;
    } else if (i < kMixTrackWeights && m_mixTrackWeights[i] != kNoMixTrackWeight) {
        v = m_mixTrackWeights[i];
    }
    curve.addKey(t, v, MFnAnimCurve::TangentType(0), MFnAnimCurve::TangentType(0), nullptr, &st);
    if (!st) MGlobal::displayError("MorvekNode2: can not add key via MFnAnimCurve.");
    // The index is written to each follower's param0 because their AddMixKey reads its track from
    // there.
    morvekcodes::sendToFollowers(*this, MorvekCode::eAddMixKey, "execute", 345,
                                 [&](MFnDependencyNode& f) { f.findPlug("param0").setValue(i); });
}

void MorvekNode2::HasMixKey(MorvekCodeCall& call) {
    MPlug source;
    if (!mixTrackSource(plugInt(aParam0), source, call)) return;
    int answer = 0;
    MStatus st;
    MFnAnimCurve curve(source.node(), &st);
    if (st) {
        MTime t;
        plug(aInTime).getValue(t);
        // The closest key need not lie at this time, so the times are compared for equality. With
        // keys at 10 and 20 and the time at 12, the closest is the key at 10 and the answer is 0.
        const unsigned int k = curve.findClosest(t, &st);
        if (st && curve.numKeys() > 0 && curve.time(k) == t) answer = 1;
    }
    plug(aParam0).setValue(answer);
}

void MorvekNode2::GetNumMixKeys(MorvekCodeCall& call) {
    MPlug source;
    if (!mixTrackSource(plugInt(aParam0), source, call)) return;
    MStatus st;
    MFnAnimCurve curve(source.node(), &st);
    // A driver that is not an animation curve counts as having no keys.
    plug(aParam0).setValue(st ? static_cast<int>(curve.numKeys()) : 0);
}

// Hands this node's weight for one track to its followers, and each follower runs the same
// operation in turn, so the weight travels down a chain of nodes. A follower whose track has no
// driver is skipped, and nothing is passed on through it.
void MorvekNode2::SyncMixFollowers(MorvekCodeCall& call) {
    const int i = plugInt(aParam0);
    MPlug source;
    if (!mixTrackSource(i, source, call)) return;
    // The weight the node mixes with: a track without keys weighs by the remembered weight or 1,
    // whatever its curve's output reads.
    const float v = getMixTracks(i);
    MObjectArray followers;
    connectedFollowers(followers);
    for (unsigned int k = 0; k < followers.length(); ++k) {
        MFnDependencyNode follower(followers[k]);
        MPlug tracks = follower.findPlug("mixTracks");
        MPlug theirs = tracks.isNull() ? MPlug() : MorvekElementDriver(tracks, i);
        if (theirs.isNull()) continue;
        // The order matters: the driver gets the value first, StoreMixWeight then reads it back
        // from the driver into the follower's remembered weights, and the follower's own sync
        // passes on the weight it now mixes with.
        theirs.setValue(v);
        sendCode(followers[k], MorvekCode::eStoreMixWeight, "execute", 341, &i);
        sendCode(followers[k], MorvekCode::eSyncMixFollowers, "execute", 345, &i);
    }
}

void MorvekNode2::ClearMixKeys(MorvekCodeCall& call) {
    MPlug source;
    if (!mixTrackSource(plugInt(aParam0), source, call)) return;
    MStatus st;
    MFnAnimCurve curve(source.node(), &st);
    if (!st) {
        MGlobal::displayError(kNoCurveFn);
        return;
    }
    // The first key is removed each time because the remaining ones move down by one. The number
    // of rounds is fixed at the start, so a removal that fails is reported and cannot keep the
    // loop running.
    for (unsigned int n = curve.numKeys(); n > 0; --n)
        if (!curve.remove(0)) MGlobal::displayError("MorvekNode2: can not add key via MFnAnimCurve.");
}

// Remembers the driver's present output as the weight of a track without keys. Having no target or
// no driver is no error here, unlike in the operations that go through mixTrackSource.
void MorvekNode2::StoreMixWeight(MorvekCodeCall&) {
    KMixTargetSet* set = GetMixTargets();
    if (!set || set->GetCount() < 1) return;
    const int i = plugInt(aParam0);
    const MPlug source = MorvekElementDriver(plug(aMixTracks), i);
    if (source.isNull()) return;
    MStatus st;
    MFnAnimCurve curve(source.node(), &st);
    // A curve with keys supplies the weight itself, so nothing is remembered for it.
    if (st && curve.numKeys() > 0) return;
    float v = 0.0f;
    source.getValue(v);
    if (i < kMixTrackWeights) m_mixTrackWeights[i] = v;
}

// Answers in param1, so the index in param0 survives the call. The value is the weight the node
// mixes with, which for a track without keys is the remembered one or 1.
void MorvekNode2::GetMixTrackValue(MorvekCodeCall&) { plug(aParam1).setValue(getMixTracks(plugInt(aParam0))); }
