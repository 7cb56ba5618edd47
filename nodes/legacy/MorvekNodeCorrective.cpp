// The legacy node's corrective-sculpt queries and keys: the current sculpt, less what the other
// tracks show at this time, becomes a new corrective sculpt keyed on the corrective-sculpt track.
#include <reze/MAnimControl.h>
#include <reze/MDGModifier.h>
#include <reze/MGlobal.h>
#include <reze/MTime.h>
#include "core/engine/KMeshObject.h"
#include "core/morph/KControlCollection.h"
#include "core/morph/KFlexorTarget.h"
#include "core/morph/KMorphControl2.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KTrackType.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/common/MorvekEntryReferrers.h"
#include "nodes/common/MorvekTargetDataSteps.h"
#include "nodes/legacy/MorvekNode.h"
#include "nodes/sculpt/MorvekNode2CodeSteps.h"
#include "reze/binding/MKKeyTime.h"
#include "reze/binding/MKMorphControl2.h"

using namespace DorvantaSDK;
using namespace MorvekLegacyAttr;

// Three handlers are placed in the command table under their codes, and the two queries answer by
// writing to the same parameter plug, aParam0. Creating a corrective sculpt runs in a fixed order:
// a flexor is added and given its joints, a corrective track is made if none exists, the shape is
// taken, and only then is the key written. The key goes to the active track, so the active track's
// type decides both what is left out of the subtraction and whether a key can be set. Stored node
// data, host curves and followers are updated last, from the finished state.
void MorvekNode::addCorrectiveCodes(CodeOp* table) {
    table[MorvekLegacyCode::eGetNumFlexors] = &MorvekNode::codeGetNumFlexors;
    table[MorvekLegacyCode::eIsFlexorEmpty] = &MorvekNode::IsFlexorEmpty;
    table[MorvekLegacyCode::eCreateCSKeys] = &MorvekNode::CreateCSKeys;
}

void MorvekNode::codeGetNumFlexors(MPlugArray&) { plug(aParam0).setValue(GetNumFlexors()); }

// The index arrives in aParam0 and the answer overwrites it: 1 for empty, 0 when the flexor holds
// point or colour deltas. An index out of range counts as empty; with 3 flexors, index 3 yields a
// null pointer and so 1.
void MorvekNode::IsFlexorEmpty(MPlugArray&) {
    int i = -1;
    plug(aParam0).getValue(i);
    const KFlexorTarget* f = i >= 0 && i < GetNumFlexors() ? GetFlexor(i) : nullptr;
    plug(aParam0).setValue(f && (f->HasDeltas() || f->HasColorDeltas()) ? 0 : 1);
}

// Needs a non-null control collection, which the caller checks. An existing corrective track ends
// the search without being activated, whereas a newly made one becomes the active track.
void MorvekNode::ensureCorrectiveTrack() {
    KControlCollection* tracks = getControlCollection();
    for (int k = 0; k < tracks->GetCount(); ++k)
        if (KMorphControl2* c = tracks->GetControl(k); c && c->GetType() == eTrackCorrectiveSculpt) return;
    KMorphControl2* track = tracks->CreateControl();
    track->SetType(eTrackCorrectiveSculpt);
    if (tracks->AddControl(track)) {
        track->UpdateName();
        // The curve must sit on the array element with the track's own index, since connectionMade
        // pairs element i with track i. With two tracks before, the new one is index 2 and uses
        // element 2.
        const int index = tracks->GetCount() - 1;
        tracks->Activate(index);
        MStatus st;
        MPlug element = plug(aSubTracks).elementByLogicalIndex(static_cast<unsigned int>(index), &st);
        MDGModifier unexecuted;
        if (!st || morvekcodes::createTrackCurve(element, &st, &unexecuted).isNull())
            MGlobal::displayError("MorvekGroupsCmd: can not create animation node for flexor track.");
        MorvekEntryReferrers(*this).correctiveTrackAdded(index);
    } else {
        // The collection did not take the track, so it is still owned here.
        delete track;
        MGlobal::displayWarning("MorvekNode: can not add animation tracks.");
    }
    MGlobal::executeCommand("MorvekUpdateTrackList", false, false);
    MGlobal::executeCommand("MorvekMixKeysUpdate", false, false);
}

void MorvekNode::CreateCSKeys(MPlugArray&) {
    if (getNeutralize()) {
        MGlobal::displayWarning("Morvek: you need to Off the 'Neturalize' to create CS keys");
        return;
    }
    KMeshBasesUV2* bases = storeBases();
    KMorphDelta* delta = GetMorphDelta();
    if (delta && delta->GetMeshComp()) splitCompositionQuiet();
    // A neutral target that already has deltas is kept as it is.
    if (KMorphTarget* n = GetNeutralTarget(); n && !n->HasDeltas()) updateNeutralFromInput();

    KFlexorTarget* flexor = AddFlexor();
    if (!flexor) {
        MGlobal::displayError("MorvekNode: error occured when creating CS target.");
        return;
    }
    MorvekEntryReferrers(*this).flexorAdded(*flexor);
    flexor->DeleteJoints();
    // A declined rename leaves the new corrective sculpt empty, without joints and unkeyed.
    if (!MorvekRecordSkinJoints(thisMObject(), flexor)) return;

    const int ticks = MKKeyTime::Ceiling(MAnimControl::currentTime());
    KControlCollection* tracks = getControlCollection();
    if (tracks) ensureCorrectiveTrack();
    KMorphControl2* active = tracks ? tracks->GetActiveControl() : nullptr;
    // The active corrective track is left out of what gets subtracted; -1 leaves out none. If
    // track 2 is active and corrective, skip is 2.
    const int skip = active && active->GetType() == eTrackCorrectiveSculpt ? tracks->GetActive() : -1;
    KSubdivMesh* deltaMesh = delta ? delta->GetDeltaMesh() : nullptr;
    if (deltaMesh) {
        // What the other tracks show at this time stays out of the corrective sculpt.
        KMorphDelta others(this, *deltaMesh);
        others.EvalTracksMesh(ticks, skip, true);
        if (!CopyFlexorFromDelta(flexor, bases, others.GetDeltaMesh()))
            MGlobal::displayError("MorvekNode: can not store CS target.");
    } else {
        MGlobal::displayError("MorvekNode: can not store CS target.");
    }
    if (tracks) {
        const MTime now = MAnimControl::currentTime();
        active = tracks->GetActiveControl();
        if (!active) {
            MGlobal::displayError("MorvekNode: no animation track is selected.");
            return;
        }
        // This can still happen after ensureCorrectiveTrack, because it does not change the
        // selection when a corrective track already exists.
        if (active->GetType() != eTrackCorrectiveSculpt) {
            MGlobal::displayError("MorvekNode: CS animation track should be selected to add the keyframe.");
            return;
        }
        if (auto* track = dynamic_cast<MKMorphControl2*>(active)) {
            // A key already at this time is pointed at the new sculpt instead of a second one
            // being added.
            if (KMorphKey* key = track->FindKey(now, 1)) {
                MorvekEntryReferrers(*this).correctiveRekeyed(*track, *key, flexor->GetFlexorId());
            } else {
                MString line("key at ");
                line += now.as(MTime::kSeconds);
                MGlobal::displayInfo(line);
                // At the tick the corrective sculpt was taken at, which is the tick this frame plays at.
                MorvekEntryReferrers(*this).correctiveKeyAdded(*track, ticks, flexor->GetFlexorId());
            }
        }
    }
    // Moves the stamp off the current time so that compute, which skips the tracks while the time
    // equals it, evaluates them again. At frame 10 a stamp of 10 becomes 110, and that evaluation
    // sets it back to 10.
    changeStamp += MTime(100.0, changeStamp.unit());
    storeBlindData();
    // Has to follow the key change, as the host curves are rewritten from the core key lists.
    updateActiveSubTrackCurve();
    sendToFollowers(MorvekLegacyCode::eCreateCSKeys, "execute", 456);
}
