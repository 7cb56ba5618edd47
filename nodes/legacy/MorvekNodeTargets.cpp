// The legacy node's target codes: names, storing the work area into a target and loading a target
// back, keying a target on the phoneme track, swatches, targets from host meshes and OBJ files,
// meshes from targets, counts, adding and deleting targets.
#include <vector>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MTime.h>
#include "core/engine/KMeshObject.h"
#include "core/morph/KControlCollection.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/common/MorvekEngineHooks.h"
#include "nodes/common/MorvekEntryReferrers.h"
#include "nodes/common/MorvekTargetDataSteps.h"
#include "nodes/common/MorvekTrackCurves.h"
#include "nodes/common/MorvekWorkArea.h"
#include "nodes/legacy/MorvekNode.h"
#include "reze/binding/MKMorphTarget.h"

using namespace DorvantaSDK;
using namespace MorvekLegacyAttr;

namespace {

const char* const kNoSuchTargetDot = "MorvekNode: there is no target with such index.";
const char* const kNoSuchTargetNl = "MorvekNode: there is no target with such index\n";
const char* const kNullTargetNl = "MorvekNode: null target\n";
const char* const kNullTargetDot = "MorvekNode: null target.";
// The change value of an operation repeated on a follower of a multi-mesh sculpt.
const int kFollowerStore = 88888;
const int kFollowerLoad = 7777;
const int kFollowerKey = 123;

void runMel(const MString& command) { MGlobal::executeCommand(command, false, false); }

int intOf(const MPlug& p) {
    int v = 0;
    p.getValue(v);
    return v;
}

bool inRange(const KNode& node, int i) { return i >= 0 && i < node.GetTargetCount(); }

bool holdsOffsets(const KMorphTarget* t) { return t && (t->HasDeltas() || t->HasColorDeltas()); }

// The host target of index i for the swatch, import and extraction codes; null after the message,
// in the form (with a full stop, or with a new line) that the code reports.
MKMorphTarget* hostTarget(MorvekNode& node, int i, bool dotted) {
    if (!inRange(node, i)) {
        MGlobal::displayError(dotted ? kNoSuchTargetDot : kNoSuchTargetNl);
        return nullptr;
    }
    auto* t = dynamic_cast<MKMorphTarget*>(node.GetTarget(i));
    if (!t) MGlobal::displayError(dotted ? kNullTargetDot : kNullTargetNl);
    return t;
}

// The target whose name codes 7 and 8 read or write; null after the error, with "error" as the
// answer.
KMorphTarget* namedTarget(MorvekNode& node, int i) {
    KMorphTarget* t = inRange(node, i) ? node.GetTarget(i) : nullptr;
    if (!t) {
        MGlobal::displayError(inRange(node, i) ? "MorvekNode: null phoneme target\n"
                                               : "MorvekNode: there is no target with this index\n");
        node.plug(aParam2).setValue(MString("error"));
    }
    return t;
}

bool composite(KNode& node) {
    KMorphDelta* delta = node.GetMorphDelta();
    return delta && delta->GetMesh() && delta->GetMesh()->IsComposite();
}

}  // namespace

void MorvekNode::addTargetCodes(CodeOp* table) {
    table[MorvekLegacyCode::eGetPhonemeTargetName] = &MorvekNode::GetPhonemeTargetName;
    table[MorvekLegacyCode::eSetPhonemeTargetName] = &MorvekNode::SetPhonemeTargetName;
    table[MorvekLegacyCode::eCreateTargetFromDelta] = &MorvekNode::CreateTargetFromDelta;
    table[MorvekLegacyCode::eLoadTargetToWorkArea] = &MorvekNode::LoadTargetToWorkArea;
    table[MorvekLegacyCode::eAddTargetKey] = &MorvekNode::AddTargetKey;
    table[MorvekLegacyCode::eClearTargetFlag] = &MorvekNode::ClearTargetFlag;
    table[MorvekLegacyCode::eUpdateTargetSwatch] = &MorvekNode::UpdateTargetSwatch;
    table[MorvekLegacyCode::eWriteTargetSwatch] = &MorvekNode::WriteTargetSwatch;
    table[MorvekLegacyCode::eGetTargetFlag] = &MorvekNode::GetTargetFlag;
    table[MorvekLegacyCode::eImportTarget] = &MorvekNode::ImportTarget;
    table[MorvekLegacyCode::eImportTargetFromObj] = &MorvekNode::ImportTargetFromObj;
    table[MorvekLegacyCode::eExtractTarget] = &MorvekNode::ExtractTarget;
    table[MorvekLegacyCode::eGetNumTargets] = &MorvekNode::GetNumTargets;
    table[MorvekLegacyCode::eGetNumTargetsA] = &MorvekNode::GetNumTargetsA;
    table[MorvekLegacyCode::eGetNumTargetsB] = &MorvekNode::GetNumTargetsB;
    table[MorvekLegacyCode::eAddExtraTarget] = &MorvekNode::codeAddExtraTarget;
    table[MorvekLegacyCode::eDeletePhonemeTarget] = &MorvekNode::DeletePhonemeTarget;
    table[MorvekLegacyCode::eIsTargetEmpty] = &MorvekNode::IsTargetEmpty;
}

// ------------------------------------------------------------------ names

void MorvekNode::GetPhonemeTargetName(MPlugArray&) {
    if (KMorphTarget* t = namedTarget(*this, intOf(plug(aParam0))))
        plug(aParam2).setValue(MString(t->GetName() ? t->GetName() : ""));
}

void MorvekNode::SetPhonemeTargetName(MPlugArray&) {
    MString name;
    plug(aParam2).getValue(name);
    if (KMorphTarget* t = namedTarget(*this, intOf(plug(aParam0)))) t->SetName(name.asChar());
}

// ------------------------------------------------------------------ work area and targets

void MorvekNode::CreateTargetFromDelta(MPlugArray&) {
    KMeshBasesUV2* bases = storeBases();

    const int i = intOf(plug(aParam0));
    if (!inRange(*this, i)) {
        MGlobal::displayError(kNoSuchTargetDot);
        return;
    }
    if (KMorphTarget* neutral = GetNeutralTarget(); neutral && !neutral->HasDeltas()) {
        MGlobal::displayWarning("MorvekNode: you need to create NEUTRAL first.");
        return;
    }
    const bool composed = composite(*this);
    if (composed) splitCompositionQuiet();

    if (auto* t = dynamic_cast<MKMorphTarget*>(GetTarget(i))) {
        const MMatrix world = getNodeTransform();
        // Without a sculpt delta (a node never evaluated) there is nothing to store.
        const bool hasDelta = GetMorphDelta() && GetMorphDelta()->GetDeltaMesh();
        storeWorkArea(bases, "MorvekNode: can not create target.\n",
                      [&](KMeshBasesUV2* b) { return hasDelta && t->SetFromNodeDelta(world, b); });
        // The target holds the strokes now: the keyed tracks may replace the work area.
        if (hasDelta) GetMorphDelta()->WorkArea().On(DorvantaSDK::KWorkArea::Event::Store);
        runMel("MorvekUpdateSwatches");
        if (composed)
            sendToFollowers(MorvekLegacyCode::eCreateTargetFromDelta, "execute", kFollowerStore,
                            [i](MFnDependencyNode& f) { f.findPlug("param0").setValue(i); });
        const int blend = intOf(plug(aBlendTarg));
        if (blend == 0 || blend == i) updatePoseSkin(blend);
    } else {
        MGlobal::displayError(kNullTargetNl);
    }
    storeBlindData();
}

void MorvekNode::LoadTargetToWorkArea(MPlugArray& affected) {
    askForSession();
    if (IsSculpting()) SetDisplayChanged(true);
    const bool composed = composite(*this);

    const int i = intOf(plug(aParam0));
    if (!inRange(*this, i)) {
        MGlobal::displayError(kNoSuchTargetNl);
        return;
    }
    KMorphTarget* t = GetTarget(i);
    if (!t) {
        MGlobal::displayError(kNullTargetNl);
    } else {
        // Without a sculpt delta (a node never evaluated) there is no work area to load into.
        const bool hasDelta = GetMorphDelta() && GetMorphDelta()->GetDeltaMesh();
        if (hasDelta) MorvekKeepWorkBeforeFill(thisMObject(), "MorvekNode: ", "the load", false);
        KMeshBasesUV2* bases = loadBases();
        if (IsSculpting()) {
            if (!hasDelta || !t->LoadToNodeEx(bases))
                MGlobal::displayError("MorvekNode: can not load target to work area.");
            if (composed) {
                // Each follower's share was asked for with the lead's.
                const MorvekFillSent asked(false, true);
                sendToFollowers(MorvekLegacyCode::eLoadTargetToWorkArea, "execute", kFollowerLoad,
                                [i](MFnDependencyNode& f) { f.findPlug("param0").setValue(i); });
                refreshComposition();
                fillSculptCache();
            }
        } else if (!hasDelta || !(bases ? t->LoadToNodeEx(bases) : t->LoadToNode())) {
            MGlobal::displayError("MorvekNode: can not load target to work area.");
        }
        dirtyOutputGeom(affected);
    }
    if (IsSculpting()) refreshSculptDisplay();
    storeBlindData();
}

void MorvekNode::AddTargetKey(MPlugArray&) {
    if (KControlCollection* tracks = getControlCollection()) {
        const int i = intOf(plug(aParam0));
        if (!inRange(*this, i)) {
            MGlobal::displayError(kNoSuchTargetDot);
            return;
        }
        if (!holdsOffsets(GetTarget(i))) {
            MGlobal::displayWarning("Morvek: Can not create keyframe for an empty target.");
            return;
        }
        float at = 0.0f;
        plug(aParam1).getValue(at);
        if (!MorvekKeyActiveTrack(*tracks, plug(aSubTracks), thisMObject(), MTime(at, MTime::uiUnit()), i, true,
                                  "MorvekNode: "))
            return;
        sendToFollowers(MorvekLegacyCode::eAddTargetKey, "execute", kFollowerKey, [i, at](MFnDependencyNode& f) {
            f.findPlug("param0").setValue(i);
            f.findPlug("param1").setValue(at);
        });
    }
    changeStamp += MTime(100.0, changeStamp.unit());
    storeBlindData();
}

// ------------------------------------------------------------------ swatches

void MorvekNode::ClearTargetFlag(MPlugArray&) {
    if (MKMorphTarget* t = hostTarget(*this, intOf(plug(aParam0)), false)) t->SetSwatchRendered(false);
}

// The rendered flag is not cleared: an existing swatch is only written again.
void MorvekNode::UpdateTargetSwatch(MPlugArray&) {
    if (MKMorphTarget* t = hostTarget(*this, intOf(plug(aParam0)), false)) t->UpdateSwatch(getNodeTransform());
}

void MorvekNode::WriteTargetSwatch(MPlugArray&) {
    const int i = intOf(plug(aParam0));
    if (i == -100) return;
    MKMorphTarget* t = hostTarget(*this, i, true);
    if (!t) return;
    t->WriteMarkedSwatch(true, 0, 0);
    runMel("MorvekUpdateSwatches");
}

void MorvekNode::GetTargetFlag(MPlugArray&) {
    MKMorphTarget* t = hostTarget(*this, intOf(plug(aParam0)), false);
    plug(aParam0).setValue(t && t->IsSwatchRendered() ? 1 : 0);
}

// ------------------------------------------------------------------ import and extraction

void MorvekNode::ImportTarget(MPlugArray&) {
    if (IsSculpting()) SetDisplayChanged(true);
    const int i = intOf(plug(aParam0));
    if (i == -100) return;
    MKMorphTarget* t = hostTarget(*this, i, true);
    if (!t) return;
    MObject source;
    plug(aParam2).getValue(source);
    if (source.isNull()) {
        MGlobal::displayError("MorvekNode: null source object.");
        failCode(MStatus::kFailure);
        return;
    }
    if (!MorvekShapeFitsNode(*this, source, "MorvekNode: ")) {
        failCode(MStatus::kFailure);
        return;
    }
    SetTargetFromMesh(source, t);
    // An import stores the target's offsets alone; its cage is derived through the NEUTRAL's shape,
    // as a scene of this node opened derives it, or the live node plays otherwise than it reopens.
    RebuildTargets();
    MorvekEntryReferrers(*this).targetReplaced();
    const MMatrix world = getNodeTransform(true);
    t->SetSwatchRendered(false);
    t->UpdateSwatch(world);
    runMel("MorvekUpdateSwatches");
}

void MorvekNode::ImportTargetFromObj(MPlugArray&) {
    if (IsSculpting()) SetDisplayChanged(true);
    MKMorphTarget* t = hostTarget(*this, intOf(plug(aParam0)), false);
    if (!t) return;
    MString path;
    plug(aParam2).getValue(path);
    std::vector<float> xs, ys, zs;
    if (!MorvekReadObjTargetPositions(*this, path, "MorvekNode: ", xs, ys, zs)) {
        failCode(MStatus::kFailure);
        return;
    }
    SetTargetFromPositions(xs, ys, zs, t);
    RebuildTargets();
    MorvekEntryReferrers(*this).targetReplaced();
    refreshSwatch(t);
}

void MorvekNode::ExtractTarget(MPlugArray&) {
    if (MKMorphTarget* t = hostTarget(*this, intOf(plug(aParam0)), false)) t->CreateMesh(-1);
}

// ------------------------------------------------------------------ counts, adding and deleting

void MorvekNode::GetNumTargets(MPlugArray&) { plug(aParam0).setValue(GetTargetCount()); }
void MorvekNode::GetNumTargetsA(MPlugArray&) { plug(aParam0).setValue(GetStandardTargetCount()); }
void MorvekNode::GetNumTargetsB(MPlugArray&) { plug(aParam0).setValue(GetExtraTargetCount()); }

void MorvekNode::codeAddExtraTarget(MPlugArray&) {
    refreshSwatch(dynamic_cast<MKMorphTarget*>(AddExtraTarget()));
    storeBlindData();
    // Each follower appends its own extra target (and passes the request on), passes over code
    // 126, and stores its work area into the target it appended. In a multi-mesh session the
    // followers' work areas are in the composite: each is handed its share first.
    if (composite(*this)) splitCompositionQuiet();
    MorvekFollowersAppendTarget(plug(aFollowers), 126);
}

void MorvekNode::DeletePhonemeTarget(MPlugArray&) {
    const int i = intOf(plug(aParam0));
    if (!inRange(*this, i))
        MGlobal::displayError(kNoSuchTargetDot);
    else if (!DeleteTarget(i))
        MGlobal::displayError("MorvekNode: can not delete phoneme target.");
    else {
        MorvekEntryReferrers(*this).targetDeleted(i);
    }
    storeBlindData();
}

void MorvekNode::IsTargetEmpty(MPlugArray&) {
    const int i = intOf(plug(aParam0));
    plug(aParam0).setValue(inRange(*this, i) && holdsOffsets(GetTarget(i)) ? 0 : 1);
}
