/*
 * Ties a sub-track's key edit callback to the object's lifetime through m_callbackId, and hands
 * the edits to the shared track helpers.
 */
#include "nodes/common/MorvekMorphSubControl.h"

#include "nodes/common/MorphTrackEdits.h"

namespace {

const MorphTrackTexts& texts() {
    static const MorphTrackTexts t("MorvekMorphSubControl");
    return t;
}

}  // namespace

// Zero means no callback is held; a held one must go first, since its client data is used as this
// object.
MorvekMorphSubControl::~MorvekMorphSubControl() {
    if (m_callbackId) removeKeyEditCallback();
}

void MorvekMorphSubControl::addKeyEditCallback(const MPlug& trackPlug) {
    RegisterTrackCallback(*this, trackPlug, m_callbackId, texts().noRegistration);
}

void MorvekMorphSubControl::removeKeyEditCallback() { RemoveTrackCallback(m_callbackId); }

void MorvekMorphSubControl::onKeyframeEdited(MObject& curveNode, MObjectArray& editedKeys, void* clientData) {
    // Null where the track control passes its flexor target lookup.
    EditTrackKeys<MorvekMorphSubControl>(curveNode, editedKeys, clientData, texts(), nullptr);
}
