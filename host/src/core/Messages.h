#pragma once
// Registered callbacks (scene, node-added, timer, event), the idle queue and the pump.
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <reze/MMessage.h>
#include <reze/MSceneMessage.h>

namespace reze {

class Host;
class NodeRec;

class Messages {
public:
    explicit Messages(Host& host);

    struct Callback {
        enum Kind { kScene, kNodeAdded, kNodeRemoved, kTimer, kEvent } kind;
        int message = 0;                 // scene message id
        std::string name;                // node type filter or event name
        MMessage::MBasicFunction basic = nullptr;
        MMessage::MNodeFunction node = nullptr;
        MMessage::MElapsedTimeFunction timer = nullptr;
        void* clientData = nullptr;
        double period = 0.0, last = 0.0, start = 0.0;
    };

    MCallbackId add(const Callback& c);
    bool remove(MCallbackId id);
    bool has(MCallbackId id) const { return callbacks_.count(id) != 0; }
    MCallbackId current() const { return current_; }
    // Removes the callbacks the test accepts (those of a library being unloaded).
    void removeIf(const std::function<bool(const Callback&)>& test);

    void fireScene(MSceneMessage::Message m);
    void fireNode(const std::shared_ptr<NodeRec>& n, bool added);
    void fireEvent(const std::string& name);

    // Idle work: MEL queued by executeCommandOnIdle.
    void queueIdle(const std::string& mel, bool display) { idle_.push_back({mel, display}); }
    size_t idleCount() const { return idle_.size(); }
    // Runs due timers, then the idle queue (including MEL queued while it runs, up to a bound),
    // then the "idle" event's callbacks. Returns the number of timer callbacks and commands run.
    int pump();
    // Runs first in every pump: the host's other loops (Qt's posted events) get their turn.
    std::function<void()> onPump;
    // Idle MEL that failed since the session began.
    int idleFailures = 0;
    // Times a pump gave the heap's free memory back to the system. A pump that finds no idle
    // work left after MEL has run does so, at most once in kReleaseInterval seconds: the
    // worker threads' heaps otherwise keep what a command freed, and the next command's peak
    // stands on top of it.
    int memoryReleases = 0;
    static constexpr double kReleaseInterval = 0.25;

    // The clock that timers follow, in seconds; tests replace it with a manual one.
    std::function<double()> clock;

private:
    Host& host_;
    std::map<MCallbackId, Callback> callbacks_;
    MCallbackId next_ = 1, current_ = 0;
    std::deque<std::pair<std::string, bool>> idle_;
    unsigned long long releasedAfterRuns_ = 0;
    double releasedAt_ = -1e300;
};

}  // namespace reze
