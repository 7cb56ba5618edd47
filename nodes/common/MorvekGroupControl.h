#pragma once
// The plug-in's performance-group control: the group's anim curve (on the node's "groupTracks"
// element) mirrors key edits back into the group's key list. A key's value on the curve packs the
// pad point: x in the low 32 bits of the double's bit pattern, y in the high 32 bits.
//
// The node and the core delete group controls through their base class, whose destructor is not
// virtual, so this class adds no data member: the callback ids are kept in a table beside the
// controls, and a callback whose control is no longer one of a live sculpt node's group controls
// does nothing.
#include <reze/MMessage.h>
#include <reze/MObjectArray.h>
#include <reze/MPlug.h>
#include "reze/binding/MKGroupControl.h"

class MorvekGroupControl : public MKGroupControl {
public:
    explicit MorvekGroupControl(DorvantaSDK::KNode* node) : MKGroupControl(node) {}
    // Copies every key; the copy has no callback.
    MorvekGroupControl(const MorvekGroupControl& other) : MKGroupControl(other) {}

    // Registers the callback on the curve that drives the element; a callback this control
    // registered before is removed first.
    void addKeyEditCallback(const MPlug& groupPlug);
    void removeKeyEditCallback();
    MCallbackId keyEditCallbackId() const;

    static void onKeyframeEdited(MObject& curveNode, MObjectArray& editedKeys, void* clientData);
};

static_assert(sizeof(MorvekGroupControl) == sizeof(MKGroupControl), "group controls are deleted as their base");
