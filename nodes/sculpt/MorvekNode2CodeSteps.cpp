// Steps shared by the sculpt node's level, track and group operations: the saved-state refresh,
// the follower protocol, the anim curves of "subTracks" and "groupTracks", and MEL.
#include "nodes/sculpt/MorvekNode2CodeSteps.h"
#include "nodes/common/MorvekEngineHooks.h"
#include "nodes/common/MorvekTrackCurves.h"

#include <reze/MDGModifier.h>
#include <reze/MFnAnimCurve.h>
#include <reze/MFnPluginData.h>
#include <reze/MGlobal.h>
#include <reze/MPlugArray.h>
#include <reze/MTime.h>
#include "core/morph/KControlCollection.h"
#include "core/morph/KMorphControl2.h"
#include "core/morph/KTrackType.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "reze/util/MorvekBlindData.h"
#include "reze/binding/MKMorphControl2.h"
#include "reze/binding/MKMorphKey.h"

using namespace MorvekAttr;

namespace morvekcodes {

namespace {
const char* const kWho = "MorvekNode2: ";
}  // namespace

void sendToFollowers(MorvekNode2& node, int code, const char* trigger, int value,
                     const std::function<void(MFnDependencyNode&)>& operands) {
    MorvekSendToFollowers(node.plug(aFollowers), code, trigger, value, operands);
}

MObject createTrackCurve(const MPlug& element, MStatus* status, MDGModifier* modifier) {
    return MorvekCreateTrackCurve(element, status, modifier);
}

void clearArrayCurves(const MPlug& arrayPlug) { MorvekClearArrayCurves(arrayPlug); }

int rekeyActiveTrack(MorvekNode2& node) {
    return MorvekRekeyActiveTrack(node.getControlCollection(), node.plug(aSubTracks), kWho);
}

double packPadPoint(float x, float y) { return MorvekPackPadPoint(x, y); }

void rekeyGroupTrack(MorvekNode2& node, int group) {
    MorvekRekeyGroupTrack(node, node.plug(aGroupTracks), group, kWho);
}

MStatus runMel(const MString& command) { return MGlobal::executeCommand(command, false, false); }

void moveEvalTime(MorvekNode2& node, double amount) { node.changeStamp += amount; }

bool keyPhonemeTrack(MorvekNode2& node, const MTime& time, int keyValue, bool phonemesOnly) {
    using namespace DorvantaSDK;
    KControlCollection* tracks = node.getControlCollection();
    runMel("setToolTo selectSuperContext");
    bool hasPhonemes = false;
    for (int k = 0; k < tracks->GetCount(); ++k)
        if (KMorphControl2* c = tracks->GetControl(k)) hasPhonemes = hasPhonemes || c->GetType() == eTrackPhonemes;
    if (!hasPhonemes) {
        KMorphControl2* track = tracks->CreateControl();
        track->SetType(eTrackPhonemes);
        if (tracks->AddControl(track)) {
            track->UpdateName();
            tracks->Activate(tracks->GetCount() - 1);
            node.plug(MorvekAttr::aSubTracks).setNumElements(static_cast<unsigned int>(tracks->GetCount()));
        } else {
            delete track;
            MGlobal::displayWarning("MorvekNode2: can not add animation tracks.");
        }
        runMel("MorvekUpdateTrackList");
    }
    KMorphControl2* active = tracks->GetActiveControl();
    if (!active) {
        MGlobal::displayError("MorvekNode2: no animation track is selected.");
        return false;
    }
    if (phonemesOnly && active->GetType() != eTrackPhonemes) {
        MGlobal::displayError("MorvekNode2: Phoneme animation track should be selected to add the keyframe.");
        return false;
    }
    if (auto* hostTrack = dynamic_cast<MKMorphControl2*>(active)) {
        if (KMorphKey* key = hostTrack->FindKey(time, 1))
            key->SetValue(keyValue);
        else
            hostTrack->InsertKey(new MKMorphKey(time, keyValue));
    }
    MStatus st;
    MPlug element =
        node.plug(MorvekAttr::aSubTracks).elementByLogicalIndex(static_cast<unsigned int>(tracks->GetActive()), &st);
    if (!st || element.isNull()) {
        MGlobal::displayError("MorvekNode2: can not find active track plug.");
        return false;
    }
    if (!element.isConnected() && createTrackCurve(element).isNull())
        MGlobal::displayError("MorvekNode2: can not create animation node for sub track.");
    MFnAnimCurve curve(element, &st);
    if (!st) {
        MGlobal::displayError("MorvekNode2: can not attach MFnAnimCurve function set to subtrack plug.");
    } else {
        curve.addKey(time, static_cast<double>(keyValue), MFnAnimCurve::TangentType(0), MFnAnimCurve::TangentType(0),
                     nullptr, &st);
        if (!st) MGlobal::displayError("MorvekNode2: can not add key using MFnAnimCurve.");
    }
    MorvekSelectNodeFirst(node.thisMObject());
    return true;
}

}  // namespace morvekcodes
