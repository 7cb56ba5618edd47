/*
 * Keeps the session's callbacks in a map by id and calls those that match when a scene message,
 * node change or named event is fired. The static functions of the API classes fill in a Callback,
 * and addCb checks it and stores it in the current session. Firing goes through each(), which lets
 * callbacks add and remove callbacks while they run. pump() is the periodic turn: it advances
 * playback, runs due timers and queued MEL, fires "idle" and may then give free memory back. It
 * has to be called repeatedly, as timers and idle work run nowhere else.
 */
#include "core/Messages.h"


#include <reze/MSceneMessage.h>
#include <reze/MDGMessage.h>
#include <reze/MTimerMessage.h>
#include <reze/MEventMessage.h>
#include <reze/MCallbackIdArray.h>
#include "anim/Anim.h"
#include "core/Host.h"
#include "dg/Graph.h"
#include "mel/Mel.h"

namespace reze {

Messages::Messages(Host& host) : host_(host) {
    auto start = std::chrono::steady_clock::now();
    // Seconds since this object was made, from a clock that changes to the system time do not
    // move. add() reads it, so it must be set before the first callback is registered.
    clock = [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
}

MCallbackId Messages::add(const Callback& c) {
    // Ids count up from 1 and are not handed out again after a removal, which leaves 0 free to
    // mean "no callback".
    MCallbackId id = next_++;
    Callback cb = c;
    // Stamping last with the present makes a timer wait one full period first: with a period of
    // 0.5, one added at 2.0 is due at 2.5.
    cb.start = cb.last = clock();
    callbacks_[id] = cb;
    return id;
}

bool Messages::remove(MCallbackId id) { return callbacks_.erase(id) != 0; }

void Messages::removeIf(const std::function<bool(const Callback&)>& test) {
    for (auto it = callbacks_.begin(); it != callbacks_.end();) {
        // erase returns the iterator after the removed entry, so only a kept entry is stepped
        // over.
        if (test(it->second)) it = callbacks_.erase(it);
        else ++it;
    }
}

// Callbacks may add or remove callbacks while they run: iterate over the ids taken before.
template <class F>
static void each(std::map<MCallbackId, Messages::Callback>& cbs, MCallbackId& current, F f) {
    std::vector<MCallbackId> ids;
    for (auto& c : cbs) ids.push_back(c.first);
    for (MCallbackId id : ids) {
        auto it = cbs.find(id);
        // Removed by a callback that ran earlier in this round. One added during the round is not
        // among the ids and waits for the next firing.
        if (it == cbs.end()) continue;
        // Firings nest, for instance when a callback changes the selection, so the outer id is put
        // back afterwards instead of 0.
        MCallbackId prev = current;
        current = id;
        f(it->second);
        current = prev;
    }
}

void Messages::fireScene(MSceneMessage::Message m) {
    each(callbacks_, current_, [&](Callback& c) {
        if (c.kind == Callback::kScene && c.message == m && c.basic) c.basic(c.clientData);
    });
}

static bool typeMatches(const NodeType* t, const std::string& filter) {
    if (filter.empty() || filter == "dependNode") return true;
    // Walking up the parents lets a filter that names a base type catch nodes of the types derived
    // from it.
    for (; t; t = t->parent)
        if (t->name == filter) return true;
    return false;
}

void Messages::fireNode(const std::shared_ptr<NodeRec>& n, bool added) {
    Callback::Kind k = added ? Callback::kNodeAdded : Callback::kNodeRemoved;
    each(callbacks_, current_, [&](Callback& c) {
        if (c.kind != k || !c.node || !typeMatches(n->type, c.name)) return;
        MObject o(n);
        c.node(o, c.clientData);
    });
}

void Messages::fireEvent(const std::string& name) {
    each(callbacks_, current_, [&](Callback& c) {
        if (c.kind == Callback::kEvent && c.name == name && c.basic) c.basic(c.clientData);
    });
}

int Messages::pump() {
    if (onPump) onPump();
    int ran = 0;
    // Read once, so that all timers of this turn are measured against the same instant.
    double now = clock();
    // The timeline plays on first, so that timers see the frame that is due now.
    advancePlayback(now);
    each(callbacks_, current_, [&](Callback& c) {
        // The small tolerance absorbs rounding: with a period of 0.5 and last at 1.0, a clock of
        // 1.4999999999 already counts as due.
        if (c.kind != Callback::kTimer || !c.timer || now - c.last < c.period - 1e-9) return;
        float elapsed = (float)(now - c.start), last = (float)(now - c.last);
        // Set before the call, because a callback that removes itself erases c. Taking now instead
        // of adding a period means missed periods do not pile up: after a gap of 2.0 a timer of
        // 0.5 runs once and is told 2.0.
        c.last = now;
        c.timer(elapsed, last, c.clientData);
        ++ran;
    });
    // MEL queued while idle work runs is run too, but a command that keeps queueing itself
    // cannot hold the pump forever.
    size_t budget = idle_.size() + 1000;
    // With 3 commands waiting at the start, at most 1003 run in this turn; the rest stay queued
    // for the next pump.
    while (!idle_.empty() && budget--) {
        auto job = idle_.front();
        idle_.pop_front();
        MelValue r;
        // A failed command is counted and the queue goes on.
        if (!host_.mel().execute(job.first, r, false)) ++idleFailures;
        ++ran;
    }
    // The idle turn: those who follow the scene (the tool sheet) catch up with what the work above
    // and the commands before it changed. Not counted as work run, as it comes every turn.
    fireEvent("idle");
    const unsigned long long runs = host_.mel().runs();
    // A changed run count means MEL has run since the last release, so idle turns alone do not
    // trigger one. releasedAt_ starts far in the past, so the interval does not hold back the
    // first.
    if (idle_.empty() && runs != releasedAfterRuns_ && now - releasedAt_ >= kReleaseInterval) {
        releasedAfterRuns_ = runs;
        releasedAt_ = now;
        releaseFreeMemory();
        ++memoryReleases;
    }
    return ran;
}

}  // namespace reze

using reze::Host;
using reze::Messages;

// Registers a callback when its arguments are valid.
static MCallbackId addCb(bool valid, const Messages::Callback& c, MStatus* st) {
    Host* h = Host::current();
    if (!valid) {
        if (st) *st = MStatus::kInvalidParameter;
        return 0;
    }
    if (!h) {
        if (st) *st = MStatus::kFailure;
        return 0;
    }
    if (st) *st = MStatus::kSuccess;
    return h->messages().add(c);
}

MStatus MMessage::removeCallback(MCallbackId id) {
    Host* h = Host::current();
    return h && h->messages().remove(id) ? MStatus::kSuccess : MStatus::kFailure;
}

MStatus MMessage::removeCallbacks(MCallbackIdArray& ids) {
    MStatus st;
    // An id that fails does not stop the others from being removed; the status reports that at
    // least one failed.
    for (MCallbackId id : ids)
        if (!removeCallback(id)) st = MStatus::kFailure;
    return st;
}

MCallbackId MMessage::currentCallbackId(MStatus* st) {
    Host* h = Host::current();
    if (st) *st = h ? MStatus::kSuccess : MStatus::kFailure;
    // Outside a callback this is 0 with a success status.
    return h ? h->messages().current() : 0;
}

MCallbackId MSceneMessage::addCallback(Message msg, MMessage::MBasicFunction func, void* clientData, MStatus* st) {
    Messages::Callback c{};
    c.kind = Messages::Callback::kScene;
    c.message = msg;
    c.basic = func;
    c.clientData = clientData;
    return addCb(func && msg >= 0 && msg < kLast, c, st);
}

// The type name is not checked: a filter that names no type is accepted and simply matches no
// node.
static MCallbackId addNodeCb(bool added, MMessage::MNodeFunction func, const MString& type, void* data, MStatus* st) {
    Messages::Callback c{};
    c.kind = added ? Messages::Callback::kNodeAdded : Messages::Callback::kNodeRemoved;
    c.node = func;
    c.name = type.str();
    c.clientData = data;
    return addCb(func != nullptr, c, st);
}

MCallbackId MDGMessage::addNodeAddedCallback(MMessage::MNodeFunction func, const MString& type, void* data, MStatus* st) {
    return addNodeCb(true, func, type, data, st);
}

MCallbackId MDGMessage::addNodeRemovedCallback(MMessage::MNodeFunction func, const MString& type, void* data, MStatus* st) {
    return addNodeCb(false, func, type, data, st);
}

MCallbackId MTimerMessage::addTimerCallback(float period, MMessage::MElapsedTimeFunction func, void* data, MStatus* st) {
    Messages::Callback c{};
    c.kind = Messages::Callback::kTimer;
    c.timer = func;
    c.period = period;
    c.clientData = data;
    // A period of zero would be due at every pump, so it is refused along with negative ones.
    return addCb(func && period > 0.0f, c, st);
}

// Both the check on registration and getEventNames use this list. An event fired under a name that
// is not in it cannot be listened to through MEventMessage, so a new event must be added here.
static const char* kEventNames[] = {"SelectionChanged", "timeChanged", "playbackRangeChanged", "ToolChanged",
                                    "NewSceneOpened", "SceneOpened", "SceneSaved", "idle", "Undo", "Redo",
                                    "DagObjectCreated", "ActiveViewChanged", "playingBack", "PostSceneRead",
                                    "quitApplication"};

MCallbackId MEventMessage::addEventCallback(const MString& event, MMessage::MBasicFunction func, void* data, MStatus* st) {
    bool known = false;
    for (const char* n : kEventNames) known = known || event == n;
    Messages::Callback c{};
    c.kind = Messages::Callback::kEvent;
    c.name = event.str();
    c.basic = func;
    c.clientData = data;
    return addCb(func && known, c, st);
}

void MEventMessage::getEventNames(MStringArray& names) {
    names.clear();
    for (const char* n : kEventNames) names.append(n);
}
