#pragma once
// Callbacks for named host events ("SelectionChanged", "timeChanged", ...), run after the change.
#include <reze/MMessage.h>
#include <reze/MString.h>
#include <reze/MStringArray.h>

class MEventMessage : public MMessage {
public:
    static MCallbackId addEventCallback(const MString& eventName, MMessage::MBasicFunction func,
                                        void* clientData = nullptr, MStatus* st = nullptr);
    static void getEventNames(MStringArray& names);
};
