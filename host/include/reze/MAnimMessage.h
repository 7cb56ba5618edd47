#pragma once
// Animation messages: key-edit callbacks receive one delta object per edited key (or block).
#include <reze/MMessage.h>
#include <reze/MObjectArray.h>

class MAnimMessage : public MMessage {
public:
    typedef void (*MObjArray)(MObjectArray& editedKeys, void* clientData);
    typedef void (*MNodeObjArray)(MObject& node, MObjectArray& editedKeys, void* clientData);

    // Every curve's edits.
    static MCallbackId addAnimKeyframeEditedCallback(MObjArray func, void* clientData = nullptr, MStatus* st = nullptr);
    // One curve's edits; the callback gets the curve node first.
    static MCallbackId addAnimKeyframeEditedCallback(const MObject& animNode, MNodeObjArray func,
                                                     void* clientData = nullptr, MStatus* st = nullptr);
    static MCallbackId addNodeAnimKeyframeEditedCallback(const MObject& animNode, MNodeObjArray func,
                                                         void* clientData = nullptr, MStatus* st = nullptr) {
        return addAnimKeyframeEditedCallback(animNode, func, clientData, st);
    }
    // Delivers the queued key deltas at once.
    static void flushAnimKeyframeEditedCallbacks();
};
