// The scene's time: the time node "time1", MAnimControl and the playback range.
#include <reze/MAnimControl.h>

#include <cmath>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnUnitAttribute.h>
#include "anim/Anim.h"
#include "core/Commands.h"
#include "core/Host.h"
#include "core/Messages.h"
#include "dg/Graph.h"

namespace reze {

MObject timeNode() {
    Host* h = Host::current();
    if (!h) return MObject();
    Graph& g = h->graph();
    if (auto n = g.findNode("time1"))
        if (n->type && n->type->name == "time") return MObject(n);
    for (auto& n : g.nodes())
        if (n->type && n->type->name == "time") return MObject(n);
    auto n = g.makeNode(g.nodeType("time"), "time1");
    if (!n) return MObject();
    g.addNode(n, true);
    return MObject(n);
}

}  // namespace reze

using namespace reze;

MTime MAnimControl::currentTime() {
    Host* h = Host::current();
    return h ? h->currentTime : MTime();
}

MStatus MAnimControl::setCurrentTime(const MTime& t) {
    Host* h = Host::current();
    if (!h) return MStatus::kFailure;
    // A time that is not a number (nan, an infinity) would be driven into every time-dependent node.
    if (!std::isfinite(t.value())) return MStatus::kInvalidParameter;
    h->currentTime = t;
    MObject tn = timeNode();
    if (tn.isNull()) return MStatus::kFailure;
    // Writing outTime dirties everything it drives, whether or not the value changed.
    const std::string tool = h->commands().currentContext;
    const MStatus st = MFnDependencyNode(tn).findPlug("outTime").setValue(t);
    // A node may end the current tool when the time moves (a sculpt session ends at a new time):
    // the person who moved it is told, rather than finding the tool gone.
    const std::string& now = h->commands().currentContext;
    if (now != tool && now == "selectSuperContext")
        h->display(JournalEntry::kWarning, "The time change ended the tool " + tool + "; choose it again to go on.");
    return st;
}

MTime MAnimControl::minTime() { return Anim::get().minTime; }
MTime MAnimControl::maxTime() { return Anim::get().maxTime; }
MStatus MAnimControl::setMinTime(const MTime& t) { return setMinMaxTime(t, Anim::get().maxTime); }
MStatus MAnimControl::setMaxTime(const MTime& t) { return setMinMaxTime(Anim::get().minTime, t); }

MStatus MAnimControl::setMinMaxTime(const MTime& mn, const MTime& mx) {
    if (mx < mn) return MStatus::kInvalidParameter;
    Anim::get().minTime = mn;
    Anim::get().maxTime = mx;
    return MStatus::kSuccess;
}

MTime MAnimControl::animationStartTime() { return Anim::get().startTime; }
MTime MAnimControl::animationEndTime() { return Anim::get().endTime; }
MStatus MAnimControl::setAnimationStartTime(const MTime& t) { return setAnimationStartEndTime(t, Anim::get().endTime); }
MStatus MAnimControl::setAnimationEndTime(const MTime& t) { return setAnimationStartEndTime(Anim::get().startTime, t); }

MStatus MAnimControl::setAnimationStartEndTime(const MTime& s, const MTime& e) {
    if (e < s) return MStatus::kInvalidParameter;
    Anim::get().startTime = s;
    Anim::get().endTime = e;
    return MStatus::kSuccess;
}

MAnimControl::PlaybackMode MAnimControl::playbackMode() { return Anim::get().mode; }
MStatus MAnimControl::setPlaybackMode(PlaybackMode m) {
    Anim::get().mode = m;
    return MStatus::kSuccess;
}
double MAnimControl::playbackBy() { return Anim::get().by; }
MStatus MAnimControl::setPlaybackBy(double by) {
    if (!(by > 0.0)) return MStatus::kInvalidParameter;
    Anim::get().by = by;
    return MStatus::kSuccess;
}
bool MAnimControl::isPlaying() { return Anim::get().playing; }

namespace {

MStatus startPlayback(int direction) {
    Host* h = Host::current();
    if (!h) return MStatus::kFailure;
    Anim& a = Anim::get();
    a.playing = true;
    a.direction = direction;
    a.frameClock = h->messages().clock();
    return MStatus::kSuccess;
}

// The next time one step on, or false when playback stops at the end of the range.
bool nextFrame(Anim& a, MTime::Unit unit, MTime& next) {
    MTime now = MAnimControl::currentTime();
    MTime step(a.by, unit);
    next = a.direction > 0 ? now + step : now - step;
    if (a.direction > 0 && next > a.maxTime) {
        if (now < a.maxTime) next = a.maxTime;   // the last frame is shown before the end
        else if (a.mode == MAnimControl::kPlaybackLoop) next = a.minTime;
        else if (a.mode == MAnimControl::kPlaybackOscillate) a.direction = -1, next = now - step;
        else return false;
    } else if (a.direction < 0 && next < a.minTime) {
        if (now > a.minTime) next = a.minTime;
        else if (a.mode == MAnimControl::kPlaybackLoop) next = a.maxTime;
        else if (a.mode == MAnimControl::kPlaybackOscillate) a.direction = 1, next = now + step;
        else return false;
    }
    return true;
}

}  // namespace

namespace reze {

void advancePlayback(double now) {
    Anim& a = Anim::get();
    const MTime::Unit unit = MTime::uiUnit();
    const double fps = MTime::unitsPerSecond(unit);
    if (!a.playing || !(fps > 0.0)) return;
    const double period = a.by / fps;   // real time per step
    while (a.playing && now - a.frameClock >= period - 1e-9) {
        a.frameClock += period;
        MTime next;
        if (!nextFrame(a, unit, next)) {
            a.playing = false;
            break;
        }
        MAnimControl::setCurrentTime(next);
    }
}

}  // namespace reze

// Playback runs from the host's loop (the pump in batch and tests), following the host clock.
MStatus MAnimControl::playForward() { return startPlayback(1); }

MStatus MAnimControl::playBackward() { return startPlayback(-1); }

MStatus MAnimControl::stop() {
    Anim::get().playing = false;
    return MStatus::kSuccess;
}
