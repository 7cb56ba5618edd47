#include "nodes/common/MorvekMorphControl2.h"

#include "nodes/common/MorphTrackEdits.h"
#include "nodes/common/MorvekTrackCurves.h"
#include "core/morph/KTrackType.h"
#include "reze/binding/MKNode.h"

namespace {

const MorphTrackTexts& texts() {
    static const MorphTrackTexts t("MorvekMorphControl2");
    return t;
}

// On a corrective-sculpt track the keys name the owning node's flexor targets.
MKNode* correctiveNode(MorvekMorphControl2& track) {
    return track.GetType() == DorvantaSDK::eTrackCorrectiveSculpt ? dynamic_cast<MKNode*>(track.GetNode()) : nullptr;
}

}  // namespace

MorvekMorphControl2::~MorvekMorphControl2() {
    if (m_callbackId) removeKeyEditCallback();
}

void MorvekMorphControl2::addKeyEditCallback(const MPlug& trackPlug) {
    RegisterTrackCallback(*this, trackPlug, m_callbackId, texts().noRegistration);
}

void MorvekMorphControl2::removeKeyEditCallback() { RemoveTrackCallback(m_callbackId); }

void MorvekMorphControl2::onKeyframeEdited(MObject& curveNode, MObjectArray& editedKeys, void* clientData) {
    // A curve taken off the node (or moved to another track's element) keeps its callback, but
    // its keys are no longer the track's: they change nothing until it drives the track again.
    const auto* track = static_cast<const MorvekMorphControl2*>(clientData);
    if (track && !curveNode.isNull() &&
        !(track->GetNode() && MorvekCurveDrivesTrack(curveNode, *track->GetNode(), *track)))
        return;
    EditTrackKeys<MorvekMorphControl2>(curveNode, editedKeys, clientData, texts(), &correctiveNode);
}
