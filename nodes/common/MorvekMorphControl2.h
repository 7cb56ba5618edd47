#pragma once
// The plug-in's track control: a host morph track whose anim curve (on the node's "subTracks"
// element) mirrors every key the artist moves, adds or deletes back into the track's key list.
// On a corrective-sculpt track a key's value names a flexor target, so a pasted key copies its
// target under a new id and a deleted key deletes its target.
#include <reze/MMessage.h>
#include <reze/MObjectArray.h>
#include <reze/MPlug.h>
#include "reze/binding/MKMorphControl2.h"

class MorvekMorphControl2 : public MKMorphControl2 {
public:
    explicit MorvekMorphControl2(DorvantaSDK::KControlCollection* owner) : MKMorphControl2(owner) {}
    // The callback goes with the track, so the host never calls into a deleted one.
    ~MorvekMorphControl2() override;

    // Registers the callback on the curve that drives the element; nothing when none does. A
    // callback registered before is removed first.
    void addKeyEditCallback(const MPlug& trackPlug);
    // Removes the callback and delivers the key edits the host still holds back.
    void removeKeyEditCallback();
    MCallbackId keyEditCallbackId() const { return m_callbackId; }

    static void onKeyframeEdited(MObject& curveNode, MObjectArray& editedKeys, void* clientData);

private:
    MCallbackId m_callbackId = 0;
};
