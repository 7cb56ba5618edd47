#pragma once
// The plug-in's control of a sub-track of the older master track: its anim curve mirrors key
// edits back into its key list as a track control's does, without corrective sculpts.
#include <reze/MMessage.h>
#include <reze/MObjectArray.h>
#include <reze/MPlug.h>
#include "reze/binding/MKMorphSubControl.h"

class MorvekMorphSubControl : public MKMorphSubControl {
public:
    explicit MorvekMorphSubControl(DorvantaSDK::KMusterMorphControl* master) : MKMorphSubControl(master) {}
    ~MorvekMorphSubControl() override;

    void addKeyEditCallback(const MPlug& trackPlug);
    void removeKeyEditCallback();
    MCallbackId keyEditCallbackId() const { return m_callbackId; }

    static void onKeyframeEdited(MObject& curveNode, MObjectArray& editedKeys, void* clientData);

private:
    MCallbackId m_callbackId = 0;
};
