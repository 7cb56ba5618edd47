// The scrub command and its playback timer.
#include "commands/MorvekScrubCmd.h"

#include <cmath>
#include <reze/MAnimControl.h>
#include <reze/MArgDatabase.h>
#include <reze/MGlobal.h>
#include <reze/MTimerMessage.h>
#include "commands/CommandFlags.h"

namespace {

using A = MSyntax;

const CommandFlag kFlags[] = {
    {"-am", "-amount", A::kTime},
    {"-fw", "-forward"},
    {"-bw", "-backward"},
};

const float kTimerPeriod = 0.01f;   // seconds

// One film frame: a step that would end closer to the range's end than this does nothing.
const MTime kFilmFrame(1.0, MTime::kFilm);

// The UI scripts answer a sound's name when one is loaded.
bool soundLoaded() {
    MString sound;
    MGlobal::executeCommand("MorvekIsSoundLoaded", sound, false, false);
    return sound.length() >= 2;
}

}  // namespace

ScrubState& TheScrubState() {
    static ScrubState state;
    return state;
}

void ScrubState::removeCallback() {
    MMessage::removeCallback(callbackId);
    callbackId = 0;
    running = false;
}

ScrubState::~ScrubState() {
    if (running) removeCallback();
}

bool MorvekScrubCbk(ScrubState* state) {
    MStatus st;
    MCallbackId id = MTimerMessage::addTimerCallback(kTimerPeriod, MorvekScrubTimeChanged, state, &st);
    if (!st) {
        MGlobal::displayError("MorvekScrubCbk: can not register time callback\n");
        return false;
    }
    state->callbackId = id;
    state->running = true;
    return true;
}

void MorvekScrubTimeChanged(float, float, void* clientData) {
    if (!clientData) return;
    ScrubState* state = static_cast<ScrubState*>(clientData);
    const MTime now = MAnimControl::currentTime();
    if (now < MAnimControl::maxTime() && now < state->target) return;
    MAnimControl::stop();
    // Also when the range's end stopped it: the scrub ends where it was asked to.
    MAnimControl::setCurrentTime(state->target);
    state->removeCallback();
}

void* MorvekScrubCmd::creator() { return new MorvekScrubCmd; }

MSyntax MorvekScrubCmd::newSyntax() {
    MSyntax syntax;
    AddFlags(syntax, kFlags);
    return syntax;
}

bool MorvekScrubCmd::isUndoable() const { return false; }

MStatus MorvekScrubCmd::doIt(const MArgList& args) {
    ScrubState& state = TheScrubState();
    if (state.running || MAnimControl::isPlaying()) {
        MGlobal::displayInfo("MorvekScrubCmd: already running\n");
        return MStatus::kSuccess;
    }
    MStatus st;
    MArgDatabase db;
    if (!ParseFlags(syntax(), args, "MorvekScrubCmd: can not parse arguments\n", db, st)) return st;
    const bool forward = !db.isFlagSet("-bw") || db.isFlagSet("-fw");
    MTime step(1.0);   // in the UI's time unit
    if (db.isFlagSet("-am")) db.getFlagArgument("-am", 0, step);
    if (!std::isfinite(step.value())) {
        MGlobal::displayWarning("MorvekScrubCmd: the value of -am is not a finite number; the time keeps its value");
        return MStatus::kInvalidParameter;
    }

    const MTime now = MAnimControl::currentTime();
    if (forward ? MAnimControl::maxTime() <= now + kFilmFrame : MAnimControl::minTime() >= now - kFilmFrame)
        return MStatus::kSuccess;
    MTime target = forward ? now + step : now - step;
    state.target = target;
    if (forward) {
        // Played only when a sound is loaded and the timer that stops the playback is in place; a
        // playback that nothing would stop is not started, the time is set instead.
        if (soundLoaded() && MorvekScrubCbk(&state)) MAnimControl::playForward();
        else MAnimControl::setCurrentTime(target);
    } else {
        if (MAnimControl::minTime() > target) {
            target = MAnimControl::minTime();
            state.target = target;
        }
        MAnimControl::setCurrentTime(target);
    }
    return redoIt();
}
