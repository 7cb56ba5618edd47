#pragma once
// Node added and removed callbacks, optionally for one node type (and the types derived from it).
#include <reze/MMessage.h>
#include <reze/MString.h>

class MDGMessage : public MMessage {
public:
    static MCallbackId addNodeAddedCallback(MMessage::MNodeFunction func, const MString& nodeType = "dependNode",
                                            void* clientData = nullptr, MStatus* st = nullptr);
    static MCallbackId addNodeRemovedCallback(MMessage::MNodeFunction func, const MString& nodeType = "dependNode",
                                              void* clientData = nullptr, MStatus* st = nullptr);
};
