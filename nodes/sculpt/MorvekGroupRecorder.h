#pragma once
// The performance-group recorder's record, one per process: while it records, the sculpt node's
// evaluation blends the recorder's group at the recorder's pad point instead of evaluating the
// tracks. The group tool starts and stops it (tools/MorvekGroupRecorder.cpp): a host timer steps
// the scene one film frame per tick and sends the pad point under the pointer, which the node
// keys while `recording` is set. Main thread only.
#include <reze/MMessage.h>
#include <reze/MPlug.h>

namespace DorvantaSDK { class KMorphGroup; }

struct MorvekGroupRecorder {
    // Set from a successful start (the countdown included) until the stop.
    bool recording = false;
    // The node's own: the group and point its evaluation blends while recording.
    DorvantaSDK::KMorphGroup* group = nullptr;
    float x = 0.0f;
    float y = 0.0f;

    // The tool's: the centre-relative pointer position when the countdown ended, the timer, the
    // starting tool's protocol plugs, the group being recorded and the ticks since the start.
    short padX = 0, padY = 0;
    MCallbackId timerId = 0;
    MPlug param0, param1, param3, commnad, execute, execute0;
    int groupIndex = 0;
    int tickCount = 0;
};

MorvekGroupRecorder& GetGroupRecorder();

// Starts recording `group`: keeps copies of the plugs, installs the pointer watcher and registers
// the timer; a refused timer leaves the recorder idle after its error.
void MorvekGroupTimerCbk(MorvekGroupRecorder* recorder, int group, MPlug& param0, MPlug& param1, MPlug& param3,
                         MPlug& commnad, MPlug& execute, MPlug& execute0);
// The host timer callback; clientData is the recorder.
void MorvekGroupTimerTick(float elapsedTime, float lastTime, void* clientData);
// Removes the watcher and the timer and tells the UI the recording is over.
void MorvekGroupTimerStop(MorvekGroupRecorder* recorder);
