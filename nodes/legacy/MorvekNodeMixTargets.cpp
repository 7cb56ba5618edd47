// The legacy node's mix-target and mix-track key codes. Mix target i is weighed by the "mixTracks"
// element i, normally driven by an anim curve; the codes import mix targets from a blend shape,
// create, delete, rename, load, store, convert and switch them, and key, count, clear and remember
// their weights.
#include <string>
#include <utility>
#include <reze/M3dView.h>
#include <reze/MDGModifier.h>
#include <reze/MFnAnimCurve.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MObjectArray.h>
#include <reze/MPlugArray.h>
#include <reze/MStringArray.h>
#include <reze/MTime.h>
#include "core/engine/KMeshObject.h"
#include "core/morph/KMixTarget.h"
#include "core/morph/KMixTargetSet.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/common/MorvekEntryReferrers.h"
#include "nodes/common/MorvekEngineHooks.h"
#include "nodes/common/MorvekTargetDataSteps.h"
#include "nodes/common/MorvekTrackCurves.h"
#include "nodes/legacy/MorvekNode.h"
#include "nodes/sculpt/MorvekNode2CodeSteps.h"
#include "reze/util/GraphWalks.h"
#include "reze/util/KeysAndMatrices.h"
#include "reze/util/NodeQueries.h"
#include "reze/binding/MKMixTarget.h"

using namespace DorvantaSDK;
using namespace MorvekLegacyAttr;

namespace {

const char* const kNoConnectedPlug = "MorvekMixTargetCmd: can not get connected plug.";
const char* const kNoCurveFn = "MorvekNode: can not attach MFnAnimCurve function set to the plug.";
const char* const kKeyFailed = "MorvekNode: can not add key via MFnAnimCurve.";

int intOf(const MPlug& p) {
    int v = 0;
    p.getValue(v);
    return v;
}

// Runs an optional editor procedure only when it is defined.
void runIfDefined(const char* procedure) {
    // "whatIs" answers "Unknown" for a name the script engine can not find, and running such a
    // name would raise a script error. The query costs one extra command per call but lets the
    // codes run where the editor's scripts are not loaded.
    MString answer;
    MGlobal::executeCommand(MString("whatIs ") + procedure, answer, false, false);
    if (answer != "Unknown") MGlobal::executeCommand(procedure, false, false);
}

// Guards the fixed-size mixWeightMemory, which the codes below index only after this test. The
// target list itself is not held to kMixWeights: a target past that limit still works but has no
// remembered weight.
bool remembers(int i) { return i >= 0 && i < MorvekNode::kMixWeights; }

}  // namespace

// Handlers read their operands from the node's own param plugs and put answers back there: param0
// mostly holds a target's index, param2 a name. Several overwrite param0 with the answer, so a
// caller has to set the index again before the next code.
void MorvekNode::addMixTargetCodes(CodeOp* table) {
    table[MorvekLegacyCode::eImportMixTargets] = &MorvekNode::ImportMixTargets;
    table[MorvekLegacyCode::eGetNumMixTargets] = &MorvekNode::GetNumMixTargets;
    table[MorvekLegacyCode::eCreateMixTarget] = &MorvekNode::CreateMixTarget;
    table[MorvekLegacyCode::eDeleteMixTarget] = &MorvekNode::DeleteMixTarget;
    table[MorvekLegacyCode::eRenameMixTarget] = &MorvekNode::RenameMixTarget;
    table[MorvekLegacyCode::eGetMixTargetName] = &MorvekNode::GetMixTargetName;
    table[MorvekLegacyCode::eMixTargetSpace] = &MorvekNode::MixTargetSpace;
    table[MorvekLegacyCode::eLoadMixTarget] = &MorvekNode::LoadMixTarget;
    table[MorvekLegacyCode::eStoreMixTarget] = &MorvekNode::StoreMixTarget;
    table[MorvekLegacyCode::eClearMixTarget] = &MorvekNode::ClearMixTarget;
    table[MorvekLegacyCode::eToggleMixTarget] = &MorvekNode::ToggleMixTarget;
    table[MorvekLegacyCode::eToggleMixTracks] = &MorvekNode::ToggleMixTracks;
    table[MorvekLegacyCode::eIsMixTargetOn] = &MorvekNode::IsMixTargetOn;
    table[MorvekLegacyCode::eGetMixTargetFlag2] = &MorvekNode::GetMixTargetFlag2;
    table[MorvekLegacyCode::eToggleMixTargetFlag2] = &MorvekNode::ToggleMixTargetFlag2;
    table[MorvekLegacyCode::eAddMixKey] = &MorvekNode::AddMixKey;
    table[MorvekLegacyCode::eHasMixKeyAtTime] = &MorvekNode::HasMixKeyAtTime;
    table[MorvekLegacyCode::eGetNumMixKeys] = &MorvekNode::GetNumMixKeys;
    table[MorvekLegacyCode::eSyncMixFollowers] = &MorvekNode::SyncMixFollowers;
    table[MorvekLegacyCode::eDeleteMixKeys] = &MorvekNode::DeleteMixKeys;
    table[MorvekLegacyCode::eStoreMixWeight] = &MorvekNode::StoreMixWeight;
    table[MorvekLegacyCode::eGetMixTrackValue] = &MorvekNode::GetMixTrackValue;
}

// ------------------------------------------------------------------ shared steps

KMixTarget* MorvekNode::operandMixTarget() {
    // One null result stands for a missing set, a negative index and an index past the end, so
    // callers need a single test. With three targets, 0 to 2 give a target while -1 and 3 give
    // null.
    KMixTargetSet* set = GetMixTargets();
    const int i = intOf(plug(aParam0));
    return set && i >= 0 && i < set->GetCount() ? set->GetTarget(i) : nullptr;
}

// Used by the codes that need the track's curve. On failure it has already printed the error and
// marked the code as failed, so the caller just returns; `element` is then null.
bool MorvekNode::connectedMixTrack(int i, MPlug& element) {
    element = MorvekDrivenElement(plug(aMixTracks), i);
    if (!element.isNull()) return true;
    MGlobal::displayError(kNoConnectedPlug);
    failCode(MStatus::kFailure);
    return false;
}

// ------------------------------------------------------------------ import

void MorvekNode::ImportMixTargets(MPlugArray&) {
    MString name;
    plug(aParam2).getValue(name);
    MObject blendShape;
    MObjectArray meshes;
    // No blend shape with targets, or one mesh of another vertex count, refuses the whole import:
    // no target is added.
    if (!MorvekFindBlendShapeTargets(name, "MorvekNode", blendShape, meshes) ||
        !MorvekShapesFitNode(*this, meshes, "MorvekNode: ")) {
        failCode(MStatus::kFailure);
        return;
    }
    // Each mesh becomes one target, added in mesh order behind the targets already there, with a
    // track curve of its own. The node's rest vertices are fetched once and given to every target
    // as the base shape.
    if (KMixTargetSet* set = GetMixTargets()) {
        int restCount = 0;
        KMeshObject* object = GetMeshObject();
        const KPoint3* rest = object ? object->GetRestVerts(restCount) : nullptr;
        for (unsigned int m = 0; m < meshes.length(); ++m) {
            MFnDependencyNode meshNode(meshes[m]);
            auto* target = new MKMixTarget(this, meshNode.name().asChar(), GetBaseVertCount());
            if (rest) target->SetBaseVerts(rest, restCount);
            // Added before it is filled and before its track is looked up: the track's index is
            // taken from the new count. With two targets present, the first import makes the count
            // 3 and so belongs to "mixTracks" element 2.
            set->Add(target);
            SetMixTargetFromMesh(meshNode.findPlug("outMesh").asMObject(), target);
            MStatus st;
            MPlug element = plug(aMixTracks).elementByLogicalIndex(static_cast<unsigned int>(set->GetCount() - 1), &st);
            // The target stays in the list with its shape when its track element can not be had;
            // it gets no curve or copied keys, and the next mesh goes on.
            if (!st) {
                MGlobal::displayError("MorvekMixTargetCmd: elementByLogicalIndex failed.");
                continue;
            }
            MDGModifier modifier;
            const MObject curve = morvekcodes::createTrackCurve(element, &st, &modifier);
            // The modifier has to run before CopyKeys below, so that the keys go to a curve whose
            // creation and connection are complete.
            modifier.doIt();
            MObject transform;
            if (curve.isNull() || !GetShapeTransform(meshes[m], transform)) continue;
            // The blend shape weight that belongs to this mesh is found by name: the part of the
            // weight plug's name after the last dot must equal the mesh's transform name. A plug
            // named "faces.smile" matches the transform "smile".
            const MString transformName = MFnDependencyNode(transform).name();
            MPlug weights = MFnDependencyNode(blendShape).findPlug("weight");
            for (unsigned int w = 0; w < weights.numElements(); ++w) {
                MPlug weight = weights.elementByPhysicalIndex(w);
                MStringArray parts;
                weight.name().split('.', parts);
                MPlugArray drivers;
                if (parts.length() == 0 || parts[parts.length() - 1] != transformName) continue;
                // A weight that nothing drives has no curve to copy from, so the new track keeps
                // its curve without keys.
                if (!weight.connectedTo(drivers, true, false) || drivers.length() == 0) continue;
                MString line("keys copied ");
                line += CopyKeys(drivers[0].node(), curve);
                MGlobal::displayInfo(line);
            }
        }
        // The imported targets' cages derived as a scene of this node opened derives them.
        RebuildTargets();
    }
    runIfDefined("UpdateCurrentAE");
    MString done("Morvek: imported ");
    done += static_cast<int>(meshes.length());
    MGlobal::displayInfo(done + " targets.");
}

// ------------------------------------------------------------------ the list

void MorvekNode::GetNumMixTargets(MPlugArray&) {
    KMixTargetSet* set = GetMixTargets();
    plug(aParam0).setValue(set ? set->GetCount() : 0);
}

// Turns the present sculpt delta into a new target at the end of the list. The target's index, its
// remembered weight and its "mixTracks" element all use n, the count before the addition, while
// its name gets n + 1: with two targets present, n is 2 and the name is made with 3.
void MorvekNode::CreateMixTarget(MPlugArray&) {
    KMixTargetSet* set = GetMixTargets();
    if (!set) return;
    // In a multi-mesh session the strokes are in the composite. They have to be handed back to the
    // node's own delta first, as the target is filled from that delta below.
    if (KMorphDelta* delta = GetMorphDelta(); delta && delta->GetMeshComp()) splitCompositionQuiet();
    KMeshBasesUV2* bases = storeBases();
    auto* target = new MKMixTarget(this, "Delta Morph", GetBaseVertCount());
    target->SetSpace(intOf(plug(aMixTargSpace)));
    const int n = set->GetCount();
    // A track without keys weighs by its remembered weight, so a value left at this index by an
    // earlier target would otherwise weigh the new one.
    if (remembers(n)) mixWeightMemory[n] = 1.0f;
    bool weighted = true;
    plug(aMixTargComp).getValue(weighted);
    // The "mixTargComp" switch selects how the delta is taken: through the mix evaluation at
    // weight 1, or as a plain copy. A failed fill is only reported; the target is still named,
    // added and given a track.
    const bool filled = weighted ? AddDeltaToMixEx(target, bases, 1.0f) : CopyDeltaToMix(target, bases);
    if (!filled) MGlobal::displayError("MorvekNode: can not create target.");
    // The offsets were taken over the sculpt object's rest shape: the target keeps it, so that the
    // space code can carry them into the other space later (as it can an imported target's).
    int restCount = 0;
    KMeshObject* object = GetMeshObject();
    if (const KPoint3* rest = object ? object->GetRestVerts(restCount) : nullptr) target->SetBaseVerts(rest, restCount);
    const std::string name = MorvekMixTargetName(MFnDependencyNode(thisMObject()).name().asChar(), n + 1);
    target->SetName(name.c_str());
    set->Add(target);
    MPlug element = plug(aMixTracks).elementByLogicalIndex(static_cast<unsigned int>(n));
    MDGModifier unexecuted;
    const MObject curve = morvekcodes::createTrackCurve(element, nullptr, &unexecuted);
    element.setValue(1.0f);
    if (!curve.isNull()) MFnDependencyNode(curve).setName(name.c_str());
    sendToFollowers(MorvekLegacyCode::eCreateMixTarget, "execute", 343);
    MPlug own = MorvekExistingElement(plug(aMixTracks), n);
    if (!own.isNull()) own.setValue(1.0f);
}

// An index outside the list does nothing. The target leaves the set before it is deleted, so that
// the set never holds a freed pointer. The referrers get the count from before the removal, with
// which they can tell which later indices move down: deleting 1 of 4 moves 2 and 3 to 1 and 2.
void MorvekNode::DeleteMixTarget(MPlugArray&) {
    KMixTargetSet* set = GetMixTargets();
    const int i = intOf(plug(aParam0));
    if (!set || i < 0 || i >= set->GetCount()) return;
    const int count = set->GetCount();
    KMixTarget* target = set->GetTarget(i);
    set->Remove(i);
    delete target;
    MorvekEntryReferrers(*this).mixTargetDeleted(i, count);
}

// The target takes the name before its track is looked up. If nothing drives the track, the code
// is marked as failed but the target keeps its new name; otherwise the anim curve is renamed to
// match.
void MorvekNode::RenameMixTarget(MPlugArray&) {
    KMixTarget* target = operandMixTarget();
    if (!target) return;
    MString name;
    plug(aParam2).getValue(name);
    target->SetName(name.asChar());
    MPlug element;
    if (!connectedMixTrack(intOf(plug(aParam0)), element)) return;
    MStatus st;
    MFnAnimCurve curve(element, &st);
    if (st) MFnDependencyNode(curve.object()).setName(name);
}

// A bad index and a target without a name both answer "not found", so the answer does not tell the
// two apart.
void MorvekNode::GetMixTargetName(MPlugArray&) {
    KMixTarget* target = operandMixTarget();
    plug(aParam2).setValue(MString(target && target->GetName() ? target->GetName() : "not found"));
}

// The space is written to its plug even when there is no target set, because CreateMixTarget reads
// it from there for new targets. Existing targets are then all converted, which keeps the list in
// a single space.
void MorvekNode::MixTargetSpace(MPlugArray&) {
    const int space = intOf(plug(aParam0));
    plug(aMixTargSpace).setValue(space);
    KMixTargetSet* set = GetMixTargets();
    if (!set) return;
    for (int i = 0; i < set->GetCount(); ++i)
        if (KMixTarget* target = set->GetTarget(i)) target->ConvertSpace(space);
}

// ------------------------------------------------------------------ loading and storing

void MorvekNode::LoadMixTarget(MPlugArray& affected) {
    // Brings a target into the work area in one of two ways, chosen by "mixTargComp": the whole
    // weighted mix evaluated with this target at 1, or this target alone with the other tracks set
    // to 0. The bases are stored first, and a session is asked for before the target is looked up.
    // A bad index loads nothing, but the sliders and the output are still refreshed.
    storeBases();
    KMorphDelta* delta = GetMorphDelta();
    const bool composed = delta && delta->GetMeshComp();
    bool weighted = true;
    plug(aMixTargComp).getValue(weighted);
    askForSession();
    const int i = intOf(plug(aParam0));
    KMixTarget* target = operandMixTarget();
    if (target) {
        KMeshBasesUV2* bases = loadBases();
        MPlug tracks = plug(aMixTracks);
        MPlug own = MorvekDrivenElement(tracks, i);
        // Set before either way of loading, so that the target being loaded enters at full weight
        // instead of at whatever its track last gave.
        if (!own.isNull()) own.setValue(1.0f);
        KSubdivMesh* deltaMesh = delta ? delta->GetDeltaMesh() : nullptr;
        if (weighted && deltaMesh) {
            // Every enabled mix target at its weight, over the tracks at the current time, up to the
            // level shown; turned into the object space of the work area, in a session and outside.
            const int level = IsSculpting() ? deltaMesh->GetCurrentLevel() : getNumRenderSubdivLvls();
            // The call takes the level plus one: with level 2 shown it gets 3.
            evalAnimStateInObjectSpace(GetCurrentTime(), level + 1, bases);
        } else if (!weighted) {
            // The array can be sparse, so elements are walked by physical position but compared by
            // logical index, which is the target's index. With elements 0, 2 and 5 present and
            // target 2 loaded, 0 and 5 are set to 0 if they are driven.
            for (unsigned int k = 0; k < tracks.numElements(); ++k) {
                const int other = static_cast<int>(tracks.elementByPhysicalIndex(k).logicalIndex());
                MPlug driven = other != i ? MorvekDrivenElement(tracks, other) : MPlug();
                if (!driven.isNull()) driven.setValue(0.0f);
            }
            // With bases at hand the offsets are loaded through them; without bases the target is
            // loaded by the plain variant.
            const bool loaded = bases ? LoadTargetToDeltaXfn(target, bases) : LoadTargetToDelta(target);
            if (!loaded) MGlobal::displayError("MorvekNode: can not load target to work area.");
        }
        if (composed) {
            // Each follower reads the index from its own param0, so that is set on it before the
            // code runs there. The composite is refreshed only after the followers have loaded,
            // and the sculpt cache is filled from the result last.
            sendToFollowers(MorvekLegacyCode::eLoadMixTarget, "execute", 7777,
                            [&](MFnDependencyNode& f) { f.findPlug("param0").setValue(i); });
            refreshComposition();
            fillSculptCache();
        }
    }
    runIfDefined("MorvekUpdateMixTargSliders");
    dirtyOutputGeom(affected);
    if (IsSculpting()) refreshSculptDisplay();
}

// Overwrites an existing target with the present sculpt delta; unlike CreateMixTarget it leaves
// the list, the names and the track curves alone. The composite of a multi-mesh session is handed
// back first, so that the delta read here holds the session's strokes.
void MorvekNode::StoreMixTarget(MPlugArray& affected) {
    if (KMorphDelta* delta = GetMorphDelta(); delta && delta->GetMeshComp()) splitCompositionQuiet();
    KMeshBasesUV2* bases = storeBases();
    if (KMixTarget* target = operandMixTarget()) {
        bool weighted = true;
        plug(aMixTargComp).getValue(weighted);
        bool filled = false;
        if (weighted) {
            // The weight the evaluation and code 209 give the target, so that it loads back as
            // stored: an unkeyed weight curve reads 0 on the plug while the remembered weight holds.
            filled = AddDeltaToMixEx(target, bases, getMixTracks(intOf(plug(aParam0))));
        } else {
            // The plain copy takes the delta as it stands, with no other target or weight taken
            // into account, and so pairs with the unweighted way of LoadMixTarget.
            filled = CopyDeltaToMix(target, bases);
        }
        if (!filled) MGlobal::displayError("MorvekNode: can not create target.");
    }
    sendToFollowers(MorvekLegacyCode::eCreateMixTarget, "execute", 343);
    if (IsSculpting()) {
        refreshSculptDisplay();
        M3dView::active3dView().refresh(true, true);
    }
    dirtyOutputGeom(affected);
}

// The target keeps its place in the list and its track, so the indices of the targets behind it do
// not change.
void MorvekNode::ClearMixTarget(MPlugArray&) {
    if (KMixTarget* target = operandMixTarget()) target->ClearGeometry();
}

void MorvekNode::ToggleMixTarget(MPlugArray& affected) {
    if (KMixTarget* target = operandMixTarget()) target->SetEnabled(!target->IsEnabled());
    dirtyOutputGeom(affected);
    // The step is made in the stamp's own time unit, so a stamp of 10 becomes 15 whatever that
    // unit is. It moves even when the index named no target.
    changeStamp += MTime(5.0, changeStamp.unit());
}

// Flips the one switch for all tracks. The targets' own enabled flags are not touched, so they
// hold again as they were when the tracks are switched back on.
void MorvekNode::ToggleMixTracks(MPlugArray& affected) {
    bool on = true;
    plug(aMixTracksOn).getValue(on);
    plug(aMixTracksOn).setValue(!on);
    dirtyOutputGeom(affected);
    changeStamp += MTime(5.0, changeStamp.unit());
}

// The answer replaces the index in param0. A missing target answers 0, the same as one that is
// switched off.
void MorvekNode::IsMixTargetOn(MPlugArray&) {
    KMixTarget* target = operandMixTarget();
    plug(aParam0).setValue(target && target->IsEnabled() ? 1 : 0);
}

void MorvekNode::GetMixTargetFlag2(MPlugArray&) {
    KMixTarget* target = operandMixTarget();
    plug(aParam0).setValue(target && target->GetAuxSwitch() ? 1 : 0);
}

// Unlike ToggleMixTarget, this neither dirties the output nor moves the change stamp.
void MorvekNode::ToggleMixTargetFlag2(MPlugArray&) {
    if (KMixTarget* target = operandMixTarget()) target->SetAuxSwitch(!target->GetAuxSwitch());
}

// ------------------------------------------------------------------ weight keys

void MorvekNode::AddMixKey(MPlugArray&) {
    const int i = intOf(plug(aParam0));
    MPlug element;
    if (!connectedMixTrack(i, element)) return;
    MStatus st;
    MFnAnimCurve curve(element, &st);
    if (!st) {
        MGlobal::displayError(kNoCurveFn);
    } else {
        MTime t;
        plug(aInTime).getValue(t);
        double value = 1.0;
        // A curve with keys gives the weight in force, read from the element. One without keys can
        // not be read that way, so its first key takes the remembered weight, or 1 when none is
        // held: a remembered 0.4 keys 0.4.
        if (curve.numKeys() > 0) {
            float now = 1.0f;
            element.getValue(now);
            value = now;
        } else if (remembers(i) && mixWeightMemory[i] != kNoMixWeight) {
            value = mixWeightMemory[i];
        }
        curve.addKey(t, value, MFnAnimCurve::TangentType(0), MFnAnimCurve::TangentType(0), nullptr, &st);
        if (!st) MGlobal::displayError(kKeyFailed);
    }
    // Sent even when this node's own key could not be set. Each follower gets the index in its
    // param0 first and then picks its key value from its own curve or memory.
    sendToFollowers(MorvekLegacyCode::eAddMixKey, "execute", 345,
                    [&](MFnDependencyNode& f) { f.findPlug("param0").setValue(i); });
}

void MorvekNode::HasMixKeyAtTime(MPlugArray&) {
    MPlug element;
    if (!connectedMixTrack(intOf(plug(aParam0)), element)) return;
    int answer = 0;
    MStatus st;
    MFnAnimCurve curve(element, &st);
    if (st && curve.numKeys() > 0) {
        MTime t;
        plug(aInTime).getValue(t);
        // The search gives the nearest key, not an exact match, so its time still has to be
        // compared. With one key at frame 10, asking at frame 12 finds that key but answers 0. The
        // key count is tested first because an empty curve has no nearest key.
        const unsigned int k = curve.findClosest(t, &st);
        if (st && curve.time(k) == t) answer = 1;
    }
    plug(aParam0).setValue(answer);
}

void MorvekNode::GetNumMixKeys(MPlugArray&) {
    MPlug element;
    if (!connectedMixTrack(intOf(plug(aParam0)), element)) return;
    MStatus st;
    MFnAnimCurve curve(element, &st);
    // A track whose driver is not an anim curve counts as having no keys. A track without a driver
    // never gets here: the code fails and param0 keeps the index.
    plug(aParam0).setValue(st ? static_cast<int>(curve.numKeys()) : 0);
}

void MorvekNode::SyncMixFollowers(MPlugArray&) {
    const int i = intOf(plug(aParam0));
    MPlug element;
    if (!connectedMixTrack(i, element)) return;
    // The weight the node mixes with: a track without keys weighs by the remembered weight or 1,
    // whatever its curve's output reads.
    const float v = getMixTracks(i);
    MObjectArray driven;
    MorvekFollowersToReach(plug(aFollowers), driven);
    for (unsigned int k = 0; k < driven.length(); ++k) {
        MFnDependencyNode follower(driven[k]);
        MPlug tracks = follower.findPlug("mixTracks");
        MPlug theirs = tracks.isNull() ? MPlug() : MorvekDrivenElement(tracks, i);
        // A follower without the "mixTracks" attribute, or with nothing driving this element, is
        // passed over and the rest are still served.
        if (theirs.isNull()) continue;
        // The element is driven by its curve, which a value set on the element would not outlast:
        // the curve's output takes the weight, as the follower's weight is read from it.
        MPlugArray sources;
        if (theirs.connectedTo(sources, true, false) && sources.length() > 0) sources[0].setValue(v);
        else theirs.setValue(v);
        // The follower remembers the weight, then passes it on to its own followers.
        for (const auto& [code, value] : {std::pair<int, int>{MorvekLegacyCode::eStoreMixWeight, 341},
                                          std::pair<int, int>{MorvekLegacyCode::eSyncMixFollowers, 345}}) {
            // The operand and the code must be in place before "execute" is set, as that starts
            // the handler. The weight is stored before the sync runs because the follower's own
            // sync reads getMixTracks, which uses the remembered weight when its track has no
            // keys.
            follower.findPlug("param0").setValue(i);
            follower.findPlug("commnad").setValue(code);
            follower.findPlug("execute").setValue(value);
        }
    }
}

void MorvekNode::DeleteMixKeys(MPlugArray&) {
    MPlug element;
    if (!connectedMixTrack(intOf(plug(aParam0)), element)) return;
    MStatus st;
    MFnAnimCurve curve(element, &st);
    if (!st) {
        MGlobal::displayError(kNoCurveFn);
        return;
    }
    // Key 0 is removed each time because the remaining keys move down one place. The number of
    // rounds is fixed at the start, so the loop ends even if a removal fails. The remembered
    // weight is left alone and weighs the emptied track from then on.
    for (unsigned int n = curve.numKeys(); n > 0; --n)
        if (!curve.remove(0)) MGlobal::displayError(kKeyFailed);
}

// Remembers the element's present value as the weight of a track without keys. With keys the curve
// itself decides, so nothing is stored. An index past the memory's size is dropped without a
// message.
void MorvekNode::StoreMixWeight(MPlugArray&) {
    KMixTargetSet* set = GetMixTargets();
    if (!set || set->GetCount() < 1) return;
    const int i = intOf(plug(aParam0));
    if (i < 0) return;
    MPlug element = MorvekDrivenElement(plug(aMixTracks), i);
    if (element.isNull()) return;
    MStatus st;
    MFnAnimCurve curve(element, &st);
    if (st && curve.numKeys() > 0) return;
    float v = 0.0f;
    element.getValue(v);
    if (remembers(i)) mixWeightMemory[i] = v;
}

// Answers in param1, so the index in param0 survives. The weight comes from getMixTracks and not
// from the plug, since an unkeyed curve reads 0 there even while a remembered weight applies.
void MorvekNode::GetMixTrackValue(MPlugArray&) { plug(aParam1).setValue(getMixTracks(intOf(plug(aParam0)))); }
