#pragma once
// "MorvekScrub": steps the scene's current time by an amount (-am, default 1 in the UI's time
// unit), forward (-fw, the default, and the winner when both are given) or backward (-bw), within
// the playback range. A forward step with a sound loaded plays the timeline to the target and a
// timer stops it there, so that the sound is heard; otherwise, and always backward, the time is
// set at once. Not undoable; its modifier stays empty.
#include <reze/MMessage.h>
#include <reze/MSyntax.h>
#include <reze/MTime.h>
#include "commands/MorvekModifierCmd.h"

class MorvekScrubCmd : public MorvekModifierCmd {
public:
    MStatus doIt(const MArgList& args) override;
    bool isUndoable() const override;

    static void* creator();
    static MSyntax newSyntax();
};

// What a playing scrub keeps between the command and its timer: one instance for as long as the
// plug-in is loaded.
struct ScrubState {
    bool running = false;        // from the timer's registration until it removes itself
    MTime target;                // where the scrub ends
    MCallbackId callbackId = 0;

    // Removes the timer by its id and clears the running flag.
    void removeCallback();
    // A timer left registered must not outlive the code it calls.
    ~ScrubState();
};

ScrubState& TheScrubState();

// Registers MorvekScrubTimeChanged every 0.01 s with the state as client data and sets the
// running flag; on refusal shows "MorvekScrubCbk: can not register time callback\n", leaves the
// flag off and answers false.
bool MorvekScrubCbk(ScrubState* state);

// The timer: once the time reaches the playback range's end or the target, stops the playback,
// sets the time to the target and removes itself. Nothing with null client data.
void MorvekScrubTimeChanged(float elapsedTime, float lastTime, void* clientData);
