// Steps shared by the sculpt node's level, track and group operations: the saved-state refresh,
// the follower protocol, the anim curves of "subTracks" and "groupTracks", and MEL.
#include "nodes/sculpt/MorvekNode2CodeSteps.h"
#include "nodes/common/MorvekEngineHooks.h"

#include <cstdint>
#include <cstring>
#include <reze/MDGModifier.h>
#include <reze/MFnAnimCurve.h>
#include <reze/MFnPluginData.h>
#include <reze/MGlobal.h>
#include <reze/MPlugArray.h>
#include <reze/MSelectionList.h>
#include <reze/MTime.h>
#include "core/morph/KControlCollection.h"
#include "core/morph/KGroupControl.h"
#include "core/morph/KMorphControl2.h"
#include "core/morph/KTrackType.h"
#include "nodes/common/MorvekEngineHooks.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "plugin/MorvekBlindData.h"
#include "reze/binding/MKMorphControl2.h"
#include "reze/binding/MKMorphKey.h"
#include "reze/binding/MelQuoted.h"

using namespace MorvekAttr;

namespace morvekcodes {

void sendToFollowers(MorvekNode2& node, int code, const char* trigger, int value,
                     const std::function<void(MFnDependencyNode&)>& operands) {
    MorvekSendToFollowers(node.plug(aFollowers), code, trigger, value, operands);
}

MObject createTrackCurve(const MPlug& element, MStatus* status, MDGModifier* modifier) {
    MDGModifier own;
    MFnAnimCurve curve;
    MStatus st;
    MObject made = curve.create(element, modifier ? modifier : &own, &st);
    if (status) *status = st;
    if (!st || made.isNull()) return MObject();
    MPlug useColor = curve.findPlug("useCurveColor");
    if (!useColor.isNull()) {
        useColor.setValue(true);
        for (const char* channel : {"curveColorB", "curveColorG"}) {
            MPlug p = curve.findPlug(channel);
            if (!p.isNull()) p.setValue(1.0);
        }
    }
    return made;
}

void clearArrayCurves(const MPlug& arrayPlug) {
    const unsigned int n = arrayPlug.numElements();
    for (unsigned int i = 0; i < n; ++i) {
        MPlug element = arrayPlug.elementByPhysicalIndex(i);
        if (element.isNull() || !element.isConnected()) continue;
        MStatus st;
        MFnAnimCurve curve(element, &st);
        if (!st) continue;
        for (unsigned int k = curve.numKeys(); k > 0; --k) curve.remove(k - 1);
    }
}

int rekeyActiveTrack(MorvekNode2& node) {
    DorvantaSDK::KControlCollection* tracks = node.getControlCollection();
    if (!tracks) {
        MGlobal::displayError("MorvekNode2: null animation controller collection.");
        return 0;
    }
    const int active = tracks->GetActive();
    if (active < 0) return -1;
    MPlug subTracks = node.plug(aSubTracks);
    MStatus st;
    MPlug element = subTracks.elementByLogicalIndex(active, &st);
    if (!st || element.isNull()) {
        subTracks.setNumElements(tracks->GetCount());
        element = subTracks.elementByLogicalIndex(active, &st);
        if (!st || element.isNull()) {
            MGlobal::displayError("MorvekNode2: can not find active track plug.");
            return 0;
        }
    }
    if (!element.isConnected()) {
        createTrackCurve(element, &st);
        if (!st) MGlobal::displayError("MorvekNode2: can not create animation node for sub track.");
    }
    MFnAnimCurve curve(element, &st);
    if (!st) {
        MGlobal::displayError("MorvekNode2: can not attach MFnAnimCurve function set to track plug.");
        return 0;
    }
    DorvantaSDK::KMorphControl2* track = tracks->GetControl(active);
    if (!track) return 0;
    for (DorvantaSDK::KMorphKey* key = track->FirstKey(); key; key = track->NextKey()) {
        const MTime at(key->GetTime() / 4000.0, MTime::kSeconds);
        curve.addKey(at, static_cast<double>(key->GetValue()), MFnAnimCurve::kTangentGlobal,
                     MFnAnimCurve::kTangentGlobal, nullptr, &st);
        if (!st) MGlobal::displayError("MorvekNode2: can not add key MFnAnimCurve\n");
    }
    return 0;
}

double packPadPoint(float x, float y) {
    std::uint32_t low, high;
    std::memcpy(&low, &x, 4);
    std::memcpy(&high, &y, 4);
    const std::uint64_t bits = (static_cast<std::uint64_t>(high) << 32) | low;
    double packed;
    std::memcpy(&packed, &bits, 8);
    return packed;
}

void rekeyGroupTrack(MorvekNode2& node, int group) {
    // Only rows of the group table in use have a controller; an index outside them names none.
    DorvantaSDK::KGroupControl* control =
        group >= 0 && group < node.GetMorphGroupCount() ? node.GetGroupControl(group) : nullptr;
    if (!control) {
        MGlobal::displayError("MorvekNode2: no group conroller with such index\n");
        return;
    }
    MStatus st;
    MPlug element = node.plug(aGroupTracks).elementByLogicalIndex(static_cast<unsigned int>(group), &st);
    if (!st || element.isNull()) {
        MGlobal::displayError("MorvekNode2: can not find active subtrack plug\n");
        return;
    }
    if (!element.isConnected()) runMel(MString("MorvekGroups -reconnect ") + group);
    MFnAnimCurve curve(element, &st);
    if (!st) {
        MGlobal::displayError("MorvekNode2: can not attach MFnAnimCurve function set to subtrack plug\n");
        return;
    }
    if (!control->HasKeys()) return;
    for (DorvantaSDK::KGroupKey* key = control->FirstKey(); key; key = control->NextKey()) {
        const MTime at(key->GetTime() / 4000.0, MTime::kSeconds);
        curve.addKey(at, packPadPoint(key->x, key->y), MFnAnimCurve::kTangentGlobal, MFnAnimCurve::kTangentGlobal,
                     nullptr, &st);
        if (!st) MGlobal::displayError("MorvekNode2: can not add key MFnAnimCurve\n");
    }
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
    MSelectionList selected;
    MGlobal::getActiveSelectionList(selected);
    if (!selected.hasItem(node.thisMObject()))
        runMel("select -addFirst " + MelQuoted(MFnDependencyNode(node.thisMObject()).name()));
    return true;
}

}  // namespace morvekcodes
