/*
 * Ties a master track's key-edit callback to its control by handing registration, removal and the
 * edits themselves to the shared track helpers, with one set of message texts.
 */
#include "nodes/common/MorvekMasterMorphControl.h"

#include "nodes/common/MorphTrackEdits.h"

namespace {

const MorphTrackTexts& texts() {
    static const MorphTrackTexts t("MorvekMasterMorphControl");
    return t;
}

}  // namespace

// A registration still held ends here, so that it doesn't outlive the control.
MorvekMasterMorphControl::~MorvekMasterMorphControl() {
    if (m_callbackId) removeKeyEditCallback();
}

void MorvekMasterMorphControl::addKeyEditCallback(const MPlug& trackPlug) {
    RegisterTrackCallback(*this, trackPlug, m_callbackId, texts().noRegistration);
}

void MorvekMasterMorphControl::removeKeyEditCallback() { RemoveTrackCallback(m_callbackId); }

void MorvekMasterMorphControl::onKeyframeEdited(MObject& curveNode, MObjectArray& editedKeys, void* clientData) {
    EditTrackKeys<MorvekMasterMorphControl>(curveNode, editedKeys, clientData, texts(), nullptr);
}
