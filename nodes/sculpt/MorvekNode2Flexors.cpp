// The flexor (corrective-sculpt) operations: counting and the emptiness answer, posing the joints
// from a flexor, storing the rest shape and the skin joints in one, loading one into the sculpt
// delta, and turning the current sculpt into a new flexor keyed on the corrective-sculpt track.
#include <memory>
#include <reze/M3dView.h>
#include <reze/MAnimControl.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MSelectionList.h>
#include "core/engine/KMeshObject.h"
#include "core/morph/KControlCollection.h"
#include "core/morph/KFlexorTarget.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KTrackType.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/common/MorvekEntryReferrers.h"
#include "nodes/common/MorvekTargetDataSteps.h"
#include "nodes/common/MorvekWorkArea.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "nodes/sculpt/MorvekNode2CodeSteps.h"
#include "reze/util/GraphWalks.h"
#include "reze/binding/MKKeyTime.h"
#include "reze/binding/MKMorphControl2.h"
#include "reze/binding/MelQuoted.h"

using namespace DorvantaSDK;
using namespace MorvekAttr;
using morvekcodes::runMel;

namespace {

const char* const kNoSuchFlexor = "MorvekNode2: there is no flexor target with such index.";

bool inFlexorRange(const KNode& node, int i) {
    if (i >= 0 && i < node.GetNumFlexors()) return true;
    MGlobal::displayError(kNoSuchFlexor);
    return false;
}

}  // namespace

void MorvekNode2::addFlexorCodes(CodeOp* table) {
    table[MorvekCode::eGetNumFlexors] = &MorvekNode2::codeGetNumFlexors;
    table[MorvekCode::eIsFlexorEmpty] = &MorvekNode2::IsFlexorEmpty;
    table[MorvekCode::eCreateCSKeys] = &MorvekNode2::CreateCSKeys;
    table[MorvekCode::eSetFlexorJoints] = &MorvekNode2::SetFlexorJoints;
    table[MorvekCode::eGetFlexorSkin] = &MorvekNode2::GetFlexorSkin;
    table[MorvekCode::eCreateFlexorDelta] = &MorvekNode2::CreateFlexorDelta;
}

KMeshBasesUV2* MorvekNode2::loadingBases() {
    KMeshObject* object = GetMeshObject();
    KMeshBasesUV2* bases = object ? object->GetBases() : nullptr;
    if (getNeutralize() && GetBases()) bases = GetBases();
    return bases;
}

bool MorvekNode2::setFlexorJoints(int i) {
    if (!inFlexorRange(*this, i)) return false;
    applyTargetJoints(GetFlexor(i));
    return true;
}

bool MorvekNode2::setFlexorSkin(int i) {
    if (!inFlexorRange(*this, i)) return false;
    copyRestVerts(GetFlexor(i));
    return true;
}

void MorvekNode2::codeGetNumFlexors(MorvekCodeCall&) { plug(aParam0).setValue(GetNumFlexors()); }

void MorvekNode2::IsFlexorEmpty(MorvekCodeCall&) {
    const int i = plugInt(aParam0);
    const KFlexorTarget* f = i >= 0 && i < GetNumFlexors() ? GetFlexor(i) : nullptr;
    plug(aParam0).setValue(f && (f->HasDeltas() || f->HasColorDeltas()) ? 0 : 1);
}

void MorvekNode2::SetFlexorJoints(MorvekCodeCall&) { setFlexorJoints(plugInt(aParam0)); }

void MorvekNode2::GetFlexorSkin(MorvekCodeCall& call) {
    const int i = plugInt(aParam0);
    // An index the skin step refused names no flexor for the joints either.
    if (!setFlexorSkin(i)) return;
    KFlexorTarget* f = GetFlexor(i);
    MObject skin;
    if (f && FindSkinCluster(thisMObject(), skin)) {
        f->DeleteJoints();
        if (!checkJointNames(f)) return;   // a duplicated name stays: the list stays empty
    }
    dirtyOutputGeom(call.affected);
}

void MorvekNode2::CreateFlexorDelta(MorvekCodeCall& call) {
    if (IsSculpting()) DisplayDirtyRef() = true;
    const int i = plugInt(aParam0);
    if (!inFlexorRange(*this, i)) return;
    KFlexorTarget* f = GetFlexor(i);
    if (!f) {
        MGlobal::displayError("MorvekNode2: null target\n");
    } else {
        // The load replaces strokes no shape holds: said, and kept for the undo where the command
        // keeps no content of its own (in a sculpt session).
        MorvekKeepWorkBeforeFill(thisMObject(), "MorvekNode2: ", "the load", false, MorvekFillReach::kOwnShare);
        if (KMorphDelta* delta = GetMorphDelta()) delta->SetFilled();
        KMeshObject* object = GetMeshObject();
        if (object && f->GetBaseVerts()) object->Resubdivide(f->GetBaseVerts(), this, -1);
        if (!LoadTargetToDeltaXfn(f, loadingBases())) MGlobal::displayError("MorvekNode2: can not create delta from pose.");
        if (plugInt(aFlexorJointsOn) && !f->Joints().empty()) {
            m_rebuildInput = true;
            applyTargetJoints(f);
        }
        dirtyDisplayCbk(call.affected);
        dirtyOutputGeom(call.affected);
        M3dView::active3dView().refresh(true, true);
    }
    refreshSculptDisplay();
    refreshBlindData();
}

// The corrective-sculpt track when none is there yet, made active with its curve; the index of the
// active track when it is a corrective-sculpt track, else -1.
int MorvekNode2::ensureCorrectiveTrack() {
    KControlCollection* tracks = getControlCollection();
    bool has = false;
    for (int k = 0; k < tracks->GetCount(); ++k)
        if (KMorphControl2* c = tracks->GetControl(k)) has = has || c->GetType() == eTrackCorrectiveSculpt;
    if (!has) {
        KMorphControl2* track = tracks->CreateControl();
        track->SetType(eTrackCorrectiveSculpt);
        if (tracks->AddControl(track)) {
            track->UpdateName();
            const int index = tracks->GetCount() - 1;
            tracks->Activate(index);
            MStatus st;
            MPlug element = plug(aSubTracks).elementByLogicalIndex(static_cast<unsigned int>(index), &st);
            if (!st || morvekcodes::createTrackCurve(element).isNull())
                MGlobal::displayError("MorvekGroupsCmd: can not create animation node for flexor track.");
            MorvekEntryReferrers(*this).correctiveTrackAdded(index);
        } else {
            delete track;
            MGlobal::displayWarning("MorvekNode2: can not add animation tracks.");
        }
        runMel("MorvekUpdateTrackList");
        runMel("MorvekMixKeysUpdate");
    }
    KMorphControl2* active = tracks->GetActiveControl();
    return active && active->GetType() == eTrackCorrectiveSculpt ? tracks->GetActive() : -1;
}

void MorvekNode2::CreateCSKeys(MorvekCodeCall&) {
    if (getNeutralize()) {
        MGlobal::displayWarning("Morvek: you need to Off the 'Neturalize' to create CS keys");
        return;
    }
    KMeshObject* object = GetMeshObject();
    if (IsSculpting()) {
        if (KMeshBasesUV2* bases = object ? object->GetBases() : nullptr)
            bases->Rebuild(object->GetMesh(), object->GetUVChannel(getUVchannel()));
    } else if (object) {
        object->Resubdivide(nullptr, this, -1);
    }
    KMorphDelta* delta = GetMorphDelta();
    KSubdivMesh* deltaMesh = delta ? delta->GetDeltaMesh() : nullptr;
    if (delta) {
        delta->UpdateFullRes();
        delta->CacheFullRes();
    }
    // A multi-mesh composite hands each node its part before the flexors are taken from it (the
    // followers take theirs when the code is passed on to them).
    if (composed()) distributeFollowerDeltas();
    if (KMorphTarget* n = GetNeutralTarget(); n && !n->HasDeltas()) updateNeutralFromInput();

    KFlexorTarget* flexor = AddFlexor();
    if (!flexor) {
        MGlobal::displayError("MorvekNode2: error occured when creating CS target.");
        return;
    }
    MorvekEntryReferrers(*this).flexorAdded(*flexor);
    flexor->DeleteJoints();
    if (!checkJointNames(flexor)) return;   // a duplicated name stays: no joints, no key

    const MTime now = MAnimControl::currentTime();
    const double seconds = now.as(MTime::kSeconds);
    const int ticks = MKKeyTime::Ceiling(now);
    KControlCollection* tracks = getControlCollection();
    const int skip = tracks ? ensureCorrectiveTrack() : -1;
    if (deltaMesh) {
        // The sculpt minus what the other tracks give at this time.
        KMorphDelta others(this, *deltaMesh);
        others.EvalTracksMesh(ticks, skip, true);
        if (!CopyFlexorFromDelta(flexor, object ? object->GetBases() : nullptr, others.GetDeltaMesh()))
            MGlobal::displayError("MorvekNode2: can not create target.\n");
    }
    if (tracks) {
        KMorphControl2* active = tracks->GetActiveControl();
        if (!active) {
            MGlobal::displayError("MorvekNode2: no animation track is selected.");
            return;
        }
        if (active->GetType() != eTrackCorrectiveSculpt) {
            MGlobal::displayError("MorvekNode2: CS animation track should be selected to add the keyframe.");
            return;
        }
        if (auto* track = dynamic_cast<MKMorphControl2*>(active)) {
            if (KMorphKey* key = track->FindKey(now, 1)) {
                MorvekEntryReferrers(*this).correctiveRekeyed(*track, *key, flexor->GetFlexorId());
            } else {
                MString line("key at ");
                line += seconds;
                MGlobal::displayInfo(line);
                // At the tick the corrective sculpt was taken at, which is the tick this frame plays at.
                MorvekEntryReferrers(*this).correctiveKeyAdded(*track, ticks, flexor->GetFlexorId());
            }
        }
    }
    refreshBlindData();
    MSelectionList selected;
    MGlobal::getActiveSelectionList(selected);
    if (!selected.hasItem(thisMObject()))
        runMel("select -addFirst " + MelQuoted(MFnDependencyNode(thisMObject()).name()));
    morvekcodes::rewriteTrackCurves(*this);
    morvekcodes::sendToFollowers(*this, MorvekCode::eCreateCSKeys, "execute", 456);
}
