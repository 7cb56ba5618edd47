// The track codes of the sculpt node: listing, adding, naming, deleting, activating and enabling
// the typed tracks of the engine's control collection, each shown to the host as one element of
// "subTracks" driven by an anim curve; and the clean-up of large sculpt-delta vectors.
#include <algorithm>
#include <iterator>
#include <reze/MGlobal.h>
#include <reze/MPlugArray.h>
#include "core/morph/KControlCollection.h"
#include "core/morph/KMorphControl2.h"
#include "core/morph/KMorphDelta.h"
#include "nodes/common/MorvekEngineHooks.h"
#include "nodes/common/MorvekTrackCurves.h"
#include "nodes/common/MorvekWorkArea.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "nodes/sculpt/MorvekNode2CodeSteps.h"

using namespace DorvantaSDK;
using namespace MorvekAttr;
using morvekcodes::runMel;
using morvekcodes::sendToFollowers;

namespace {

// The change values a leader writes into its followers' "execute0" for each track code.
const int kFollowerAddTrack = 123;
const int kFollowerDeleteTrack = 321;
// Shared by SetActiveTrack and SetTrackEnabled; the track code sent along with it differs between
// the two.
const int kFollowerTrackSwitch = 454;

// The indices of code 41 that activate no track but one of the four switches.
struct TrackSwitch {
    // Compared with the value in param0 before any range check, so these numbers need no track at
    // that position.
    int index;
    Id plug;
};
// The order matters when reading back: GetActiveTrack answers with the first entry whose plug is
// not zero.
const TrackSwitch kTrackSwitches[] = {
    {888, aRezeActive},
    {999, aPosesActive},
    {1000, aGroupsActive},
    {1001, aMixActive},
};

// Run after a track is added, renamed or deleted, the changes that alter what a list of tracks
// shows. Activating or enabling a track does not run it.
const char* const kRefreshTrackList = "MorvekUpdateTrackList";

void showError(const char* text) { MGlobal::displayError(text); }

}  // namespace

// Fills the slots of the track codes in a table indexed by code. The handlers share one signature
// and take their arguments from the param plugs, not from the call; those that answer write back
// into the param plugs, so a caller sets the plugs first and reads them afterwards.
void MorvekNode2::addTrackCodes(CodeOp* table) {
    using namespace MorvekCode;
    table[eClearShots] = &MorvekNode2::ClearShots;
    table[eGetNumTracks] = &MorvekNode2::GetNumTracks;
    table[eGetTrack] = &MorvekNode2::GetTrack;
    table[eGetTrackType] = &MorvekNode2::GetTrackType;
    table[eRenameTrack] = &MorvekNode2::RenameTrack;
    table[eAddTracks] = &MorvekNode2::AddTracks;
    table[eDeleteTrack] = &MorvekNode2::DeleteTrack;
    table[eSetActiveTrack] = &MorvekNode2::SetActiveTrack;
    table[eGetActiveTrack] = &MorvekNode2::GetActiveTrack;
    table[eSetTrackEnabled] = &MorvekNode2::SetTrackEnabled;
    table[eGetTrackEnabled] = &MorvekNode2::GetTrackEnabled;
}

// Reports a missing collection itself, so handlers only have to test the result and leave.
KControlCollection* MorvekNode2::trackCollection() {
    KControlCollection* tracks = getControlCollection();
    if (!tracks) showError("MorvekNode2: null animation controller collection.");
    return tracks;
}

// Takes a reference, so callers test the collection for null first, in the same condition. With 3
// tracks it accepts 0 to 2; an empty collection refuses every index.
bool MorvekNode2::checkTrackIndex(const KControlCollection& tracks, int index) {
    if (index >= 0 && index < tracks.GetCount()) return true;
    showError("MorvekNode2: there is no track with such index.");
    return false;
}

void MorvekNode2::ClearShots(MorvekCodeCall&) { MorvekClearShots(GetMorphDelta(), plugFloat(aParam1)); }

void MorvekNode2::GetNumTracks(MorvekCodeCall&) {
    KControlCollection* tracks = trackCollection();
    // -1 means there is no collection, which keeps that case apart from an empty one, answered
    // with 0.
    plug(aParam0).setValue(tracks ? tracks->GetCount() : -1);
}

// The index comes in through param0 and the name goes out through param2. On an error param2 keeps
// its earlier content, so that text alone does not prove success.
void MorvekNode2::GetTrack(MorvekCodeCall&) {
    KControlCollection* tracks = trackCollection();
    const int index = plugInt(aParam0);
    if (!tracks || !checkTrackIndex(*tracks, index)) return;
    if (KMorphControl2* track = tracks->GetControl(index)) plug(aParam2).setValue(track->GetName());
    else showError("MorvekNode2: null anim controller\n");
}

// The type overwrites the index in param0, so the index must be written again before another
// query. After an error param0 still holds the index.
void MorvekNode2::GetTrackType(MorvekCodeCall&) {
    KControlCollection* tracks = trackCollection();
    const int index = plugInt(aParam0);
    if (!tracks || !checkTrackIndex(*tracks, index)) return;
    if (KMorphControl2* track = tracks->GetControl(index)) plug(aParam0).setValue(track->GetType());
    else showError("MorvekNode2: null anim controller\n");
}

void MorvekNode2::RenameTrack(MorvekCodeCall&) {
    KControlCollection* tracks = trackCollection();
    const int index = plugInt(aParam0);
    if (!tracks || !checkTrackIndex(*tracks, index)) return;
    KMorphControl2* track = tracks->GetControl(index);
    if (!track) return showError("MorvekNode2: null animation track.");
    // The temporary string lives to the end of this statement, so the characters stay valid for
    // the whole call.
    track->SetName(plugString(aParam2).asChar());
    runMel(kRefreshTrackList);
}

void MorvekNode2::AddTracks(MorvekCodeCall&) {
    KControlCollection* tracks = trackCollection();
    if (!tracks) return;
    const int type = plugInt(aParam0);
    // The count before the addition serves as the logical index of the new track's element.
    const int before = tracks->GetCount();
    KMorphControl2* track = tracks->CreateControl();
    track->SetType(type);
    // A refused track still belongs to this method and is deleted here, before any plug is touched
    // or any follower is told.
    if (!tracks->AddControl(track)) {
        delete track;
        MGlobal::displayWarning("MorvekNode2: can not add animation tracks.");
        return;
    }
    track->UpdateName();
    MPlug subTracks = plug(aSubTracks);
    // With 3 tracks before, the array is sized to 4 and the new curve goes to logical index 3.
    subTracks.setNumElements(tracks->GetCount());
    morvekcodes::createTrackCurve(subTracks.elementByLogicalIndex(before));
    sendToFollowers(*this, MorvekCode::eAddTracks, "execute0", kFollowerAddTrack,
                    [type](MFnDependencyNode& f) { f.findPlug("param0").setValue(type); });
    runMel(kRefreshTrackList);
    refreshBlindData();
}

void MorvekNode2::DeleteTrack(MorvekCodeCall& call) {
    KControlCollection* tracks = trackCollection();
    const int index = plugInt(aParam0);
    if (!tracks || !checkTrackIndex(*tracks, index)) return;
    // Taken before the removal, because the curve shift below is given the old count. Deleting
    // track 1 of 4 passes index 1 and count 4, so that tracks 2 and 3, now at 1 and 2, can keep
    // their curves.
    const int before = tracks->GetCount();
    // The track leaves the collection first; the caller owns it then, and its keys go with it.
    delete tracks->RemoveControlAt(index);

    MPlug subTracks = plug(aSubTracks);
    // The track is already deleted at this point, so the failure is handed back through the call
    // and not undone.
    if (subTracks.isNull()) {
        showError("MorvekTracksCmd: can not find sub tracks plug\n");
        call.returnNow = true;
        call.status = MStatus::kFailure;
        return;
    }
    // The track's element is taken by its index, never by its place among the elements: with an
    // earlier element missing, that place holds a later track's curve.
    MorvekShiftTrackCurves(subTracks, index, before, "MorvekNode2: ");
    MorvekSendTrackCodeToFollowers(plug(aFollowers), index, MorvekCode::eDeleteTrack, "execute0", kFollowerDeleteTrack);
    runMel(kRefreshTrackList);
    refreshBlindData();
}

void MorvekNode2::SetActiveTrack(MorvekCodeCall&) {
    KControlCollection* tracks = trackCollection();
    if (!tracks) return;
    const int index = plugInt(aParam0);
    const bool special = std::any_of(std::begin(kTrackSwitches), std::end(kTrackSwitches),
                                     [index](const TrackSwitch& s) { return s.index == index; });
    // A bad index is refused before anything changes: the switches stay as they were.
    if (!special && !checkTrackIndex(*tracks, index)) return;
    // Writes all four switches, so at most one stays on: 999 sets aPosesActive and clears the
    // other three, while an ordinary track index clears all four.
    for (const TrackSwitch& s : kTrackSwitches) plug(s.plug).setValue(s.index == index ? 1 : 0);
    // Receives switch numbers too. GetActiveTrack looks at the switches only while the
    // collection's active index is negative.
    tracks->Activate(index);
    // A switch goes to every follower; a track only to those that hold one at that place.
    if (special)
        sendToFollowers(*this, MorvekCode::eSetActiveTrack, "execute0", kFollowerTrackSwitch,
                        [index](MFnDependencyNode& f) { f.findPlug("param0").setValue(index); });
    else
        MorvekSendTrackCodeToFollowers(plug(aFollowers), index, MorvekCode::eSetActiveTrack, "execute0",
                                       kFollowerTrackSwitch);
    morvekcodes::rewriteTrackCurves(*this);
    refreshBlindData();
}

void MorvekNode2::GetActiveTrack(MorvekCodeCall&) {
    KControlCollection* tracks = trackCollection();
    if (!tracks) return;
    // An active track takes precedence over the switches. With no track active and no switch on,
    // the negative value from the collection is the answer.
    int answer = tracks->GetActive();
    if (answer < 0)
        for (const TrackSwitch& s : kTrackSwitches)
            if (plugInt(s.plug) != 0) {
                answer = s.index;
                break;
            }
    plug(aParam0).setValue(answer);
}

void MorvekNode2::SetTrackEnabled(MorvekCodeCall& call) {
    KControlCollection* tracks = trackCollection();
    const int index = plugInt(aParam0);
    if (!tracks || !checkTrackIndex(*tracks, index)) return;
    const float value = plugFloat(aParam1);
    // Any value but zero enables. The followers get the number as it was read, so 0.5 enables the
    // track here and arrives in their param1 as 0.5.
    tracks->Enable(index, value != 0.0f);
    MorvekSendTrackCodeToFollowers(plug(aFollowers), index, MorvekCode::eSetTrackEnabled, "execute0",
                                   kFollowerTrackSwitch,
                                   [value](MFnDependencyNode& f) { f.findPlug("param1").setValue(value); });
    refreshBlindData();
    morvekcodes::moveEvalTime(*this, 100.0);
    dirtyOutputGeom(call.affected);
}

// Answers in param1, where SetTrackEnabled reads its value, and leaves the index in param0. The
// answer is 1 or 0, whatever number was used to enable the track.
void MorvekNode2::GetTrackEnabled(MorvekCodeCall&) {
    KControlCollection* tracks = trackCollection();
    const int index = plugInt(aParam0);
    if (!tracks || !checkTrackIndex(*tracks, index)) return;
    plug(aParam1).setValue(tracks->IsEnabled(index) ? 1.0f : 0.0f);
}
