#include "nodes/common/MorvekMorphControl2.h"

#include "nodes/common/MorphTrackEdits.h"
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
    EditTrackKeys<MorvekMorphControl2>(curveNode, editedKeys, clientData, texts(), &correctiveNode);
}
