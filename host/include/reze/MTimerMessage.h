#pragma once
// Callbacks run from the host's loop every period seconds (by the pump in batch and tests).
#include <reze/MMessage.h>

class MTimerMessage : public MMessage {
public:
    static MCallbackId addTimerCallback(float period, MMessage::MElapsedTimeFunction func,
                                        void* clientData = nullptr, MStatus* st = nullptr);
};
