// The legacy node's animation-track codes: counting, naming, typing, adding, deleting, activating
// and enabling the typed tracks of its control collection. Each track is mirrored by one element
// of "subTracks", driven by an anim curve whose keys carry target indices; the followers of a
// multi-mesh sculpt repeat every change.
#include <algorithm>
#include <iterator>
#include <reze/MGlobal.h>
#include <reze/MPlugArray.h>
#include "nodes/common/MorvekEngineHooks.h"
#include "nodes/common/MorvekMorphControl2.h"
#include "core/morph/KControlCollection.h"
#include "core/morph/KMorphControl2.h"
#include "nodes/common/MorvekTrackCurves.h"
#include "nodes/legacy/MorvekNode.h"
#include "reze/binding/MKControlCollection.h"

using namespace DorvantaSDK;
using namespace MorvekLegacyAttr;

namespace {

// The change values a leader writes into its followers' "execute0" for each track code.
const int kFollowerAddTrack = 123;
const int kFollowerDeleteTrack = 321;
const int kFollowerTrackSwitch = 454;

// The active-track values that select one of the four switches instead of a track, in the order
// code 39 reports them.
struct TrackSwitch {
    int value;
    Id plug;
};
const TrackSwitch kTrackSwitches[] = {
    {888, aRezeActive},
    {999, aPosesActive},
    {1000, aGroupsActive},
    {1001, aMixActive},
};

const char* const kRefreshTrackList = "MorvekUpdateTrackList";

void showError(const char* text) { MGlobal::displayError(text); }
void runMel(const char* command) { MGlobal::executeCommand(command, false, false); }

// The collection, after the collection error when the node has none.
KControlCollection* trackCollection(MorvekNode& node) {
    KControlCollection* tracks = node.getControlCollection();
    if (!tracks) showError("MorvekNode: null animation controller collection.");
    return tracks;
}

// The collection when `index` names one of its tracks; null after the error otherwise.
KControlCollection* indexedCollection(MorvekNode& node, int index) {
    KControlCollection* tracks = trackCollection(node);
    if (!tracks) return nullptr;
    if (index >= 0 && index < tracks->GetCount()) return tracks;
    showError("MorvekNode: there is no track with such index.");
    return nullptr;
}

}  // namespace

void MorvekNode::addTrackCodes(CodeOp* table) {
    using namespace MorvekLegacyCode;
    table[eGetNumTracks] = &MorvekNode::GetNumTracks;
    table[eGetTrack] = &MorvekNode::GetTrack;
    table[eGetTrackType] = &MorvekNode::GetTrackType;
    table[eRenameTrack] = &MorvekNode::RenameTrack;
    table[eAddTracks] = &MorvekNode::AddTracks;
    table[eDeleteTrack] = &MorvekNode::DeleteTrack;
    table[eSetActiveTrack] = &MorvekNode::SetActiveTrack;
    table[eGetTrackSwitches] = &MorvekNode::GetTrackSwitches;
    table[eSetTrackEnabled] = &MorvekNode::SetTrackEnabled;
    table[eIsTrackEnabled] = &MorvekNode::IsTrackEnabled;
}

void MorvekNode::GetNumTracks(MPlugArray&) {
    KControlCollection* tracks = trackCollection(*this);
    plug(aParam0).setValue(tracks ? tracks->GetCount() : -1);
}

void MorvekNode::GetTrack(MPlugArray&) {
    KControlCollection* tracks = indexedCollection(*this, plug(aParam0).asInt());
    if (!tracks) return;
    if (KMorphControl2* track = tracks->GetControl(plug(aParam0).asInt()))
        plug(aParam2).setValue(MString(track->GetName()));
    else
        showError("MorvekNode: null anim controller\n");
}

void MorvekNode::GetTrackType(MPlugArray&) {
    const int index = plug(aParam0).asInt();
    KControlCollection* tracks = indexedCollection(*this, index);
    if (!tracks) return;
    if (KMorphControl2* track = tracks->GetControl(index))
        plug(aParam0).setValue(track->GetType());
    else
        showError("MorvekNode: null anim controller\n");
}

void MorvekNode::RenameTrack(MPlugArray&) {
    const int index = plug(aParam0).asInt();
    KControlCollection* tracks = indexedCollection(*this, index);
    if (!tracks) return;
    KMorphControl2* track = tracks->GetControl(index);
    if (!track) return showError("MorvekNode: null animation track.");
    track->SetName(plug(aParam2).asString().asChar());
    runMel(kRefreshTrackList);
}

void MorvekNode::AddTracks(MPlugArray&) {
    KControlCollection* tracks = trackCollection(*this);
    if (!tracks) return;
    const int type = plug(aParam0).asInt();
    const int before = tracks->GetCount();
    KMorphControl2* track = tracks->CreateControl();
    track->SetType(type);
    MPlug subTracks = plug(aSubTracks);
    if (tracks->AddControl(track)) {
        track->UpdateName();
        subTracks.setNumElements(tracks->GetCount());
    } else {
        delete track;
        MGlobal::displayWarning("MorvekNode: can not add animation tracks.");
    }
    // The new track's curve; the track is not activated.
    MorvekCreateTrackCurve(subTracks.elementByLogicalIndex(before));
    sendToFollowers(MorvekLegacyCode::eAddTracks, "execute0", kFollowerAddTrack,
                    [type](MFnDependencyNode& f) { f.findPlug("param0").setValue(type); });
    runMel(kRefreshTrackList);
    storeBlindData();
}

void MorvekNode::DeleteTrack(MPlugArray&) {
    const int index = plug(aParam0).asInt();
    KControlCollection* tracks = indexedCollection(*this, index);
    if (!tracks) return;
    const int before = tracks->GetCount();
    // The track leaves the collection with its curve callback and its keys.
    KMorphControl2* removed = static_cast<MKControlCollection*>(tracks)->RemoveControl(index);
    if (auto* hostTrack = dynamic_cast<MorvekMorphControl2*>(removed)) hostTrack->removeKeyEditCallback();
    delete removed;

    // Both early returns fail the plug write that ran the code.
    MPlug subTracks = plug(aSubTracks);
    if (subTracks.isNull()) {
        failCode(MStatus::kFailure);
        return showError("MorvekTracksCmd: can not find sub tracks plug\n");
    }
    // The track's element is taken by its index, never by its place among the elements, and the
    // later tracks' curves follow them down whether or not the track had a curve of its own.
    // Without one nothing of it was mirrored: the followers and the saved state stay.
    if (!MorvekShiftTrackCurves(subTracks, index, before, "MorvekNode: ")) {
        failCode(MStatus::kFailure);
        return showError("MorvekTracksCmd: can not get connected plug\n");
    }
    MorvekSendTrackCodeToFollowers(plug(aFollowers), index, MorvekLegacyCode::eDeleteTrack, "execute0",
                                   kFollowerDeleteTrack);
    runMel(kRefreshTrackList);
    storeBlindData();
}

void MorvekNode::SetActiveTrack(MPlugArray&) {
    KControlCollection* tracks = trackCollection(*this);
    if (!tracks) return;
    const int value = plug(aParam0).asInt();
    const bool isSwitch = std::any_of(std::begin(kTrackSwitches), std::end(kTrackSwitches),
                                      [value](const TrackSwitch& s) { return s.value == value; });
    // A bad index is refused before anything changes: the switches stay as they were.
    if (!isSwitch && !indexedCollection(*this, value)) return;
    for (const TrackSwitch& s : kTrackSwitches) plug(s.plug).setValue(s.value == value ? 1 : 0);
    tracks->Activate(value);
    // A switch goes to every follower; a track only to those that hold one at that place.
    if (isSwitch)
        sendToFollowers(MorvekLegacyCode::eSetActiveTrack, "execute0", kFollowerTrackSwitch,
                        [value](MFnDependencyNode& f) { f.findPlug("param0").setValue(value); });
    else
        MorvekSendTrackCodeToFollowers(plug(aFollowers), value, MorvekLegacyCode::eSetActiveTrack, "execute0",
                                       kFollowerTrackSwitch);
    // Every track plays, active or not: each curve holds its own track's keys.
    updateActiveSubTrackCurve();
    storeBlindData();
}

void MorvekNode::GetTrackSwitches(MPlugArray&) {
    KControlCollection* tracks = trackCollection(*this);
    if (!tracks) return;
    int answer = tracks->GetActive();
    if (answer < 0)
        for (const TrackSwitch& s : kTrackSwitches)
            if (plug(s.plug).asInt() != 0) {
                answer = s.value;
                break;
            }
    plug(aParam0).setValue(answer);
}

void MorvekNode::SetTrackEnabled(MPlugArray& affected) {
    const int index = plug(aParam0).asInt();
    KControlCollection* tracks = indexedCollection(*this, index);
    if (!tracks) return;
    const float value = plug(aParam1).asFloat();
    tracks->Enable(index, value != 0.0f);
    MorvekSendTrackCodeToFollowers(plug(aFollowers), index, MorvekLegacyCode::eSetTrackEnabled, "execute0",
                                   kFollowerTrackSwitch,
                                   [value](MFnDependencyNode& f) { f.findPlug("param1").setValue(value); });
    storeBlindData();
    // The tracks are evaluated again.
    changeStamp += MTime(100.0, changeStamp.unit());
    dirtyOutputGeom(affected);
}

void MorvekNode::IsTrackEnabled(MPlugArray&) {
    const int index = plug(aParam0).asInt();
    KControlCollection* tracks = indexedCollection(*this, index);
    if (!tracks) return;
    plug(aParam1).setValue(tracks->IsEnabled(index) ? 1.0f : 0.0f);
}
