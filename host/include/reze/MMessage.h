/*
 * Declares the callback signatures and removal calls that message classes share. A callback is
 * named by its MCallbackId, and clientData is an untyped pointer the function must cast itself.
 */
#pragma once
// Base of the message classes: callback ids and removal.
#include <reze/MStatus.h>
#include <reze/MObject.h>

typedef unsigned long MCallbackId;
class MCallbackIdArray;

class MMessage {
public:
    typedef void (*MBasicFunction)(void* clientData);
    typedef void (*MNodeFunction)(MObject& node, void* clientData);
    typedef void (*MElapsedTimeFunction)(float elapsedTime, float lastTime, void* clientData);

    static MStatus removeCallback(MCallbackId id);
    static MStatus removeCallbacks(MCallbackIdArray& ids);
    static MCallbackId currentCallbackId(MStatus* st = nullptr);
};
