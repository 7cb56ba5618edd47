#pragma once
// The plug-in's control of the older master track, always named "Phonemes Master Track": its
// anim curve mirrors key edits back into its key list as a track control's does, without
// corrective sculpts. Nothing registers it yet: the older tracks come only with legacy nodes.
#include <reze/MMessage.h>
#include <reze/MObjectArray.h>
#include <reze/MPlug.h>
#include "reze/binding/MKMusterMorphControl.h"

class MorvekMasterMorphControl : public MKMusterMorphControl {
public:
    explicit MorvekMasterMorphControl(DorvantaSDK::KNode* node) : MKMusterMorphControl(node) {}
    ~MorvekMasterMorphControl() override;

    void addKeyEditCallback(const MPlug& trackPlug);
    void removeKeyEditCallback();
    MCallbackId keyEditCallbackId() const { return m_callbackId; }

    static void onKeyframeEdited(MObject& curveNode, MObjectArray& editedKeys, void* clientData);

private:
    MCallbackId m_callbackId = 0;
};
