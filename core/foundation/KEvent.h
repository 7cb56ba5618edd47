#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace DorvantaSDK {

// A manual-reset event: once set it stays set until reset and releases
// every waiter. Built on a mutex and a condition variable, with the state
// mirrored in an atomic flag: a waiter first watches the flag for a short
// while (yielding its processor between looks) and only then sleeps, so the
// back-to-back passes of a worker pool hand over in microseconds instead of
// a sleep and a wake-up each.
class KEvent {
public:
    explicit KEvent(bool initiallySet = false);
    virtual ~KEvent();
    KEvent(const KEvent&) = delete;
    KEvent& operator=(const KEvent&) = delete;

    void Set();
    void Reset();
    // Waits without time-out until the event is set.
    void Wait();
    // Waits at most timeoutMs milliseconds (negative: no time-out); true
    // when the event is set.
    bool Wait(int timeoutMs);
    bool IsSet() const;

private:
    // Watches the flag for a bounded time; true when it was seen set.
    bool Spin() const;

    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    std::atomic<bool> m_set;
};

}  // namespace DorvantaSDK
