#pragma once

#include <condition_variable>
#include <mutex>

namespace DorvantaSDK {

// A manual-reset event: once set it stays set until reset and releases
// every waiter. Built on a mutex and a condition variable.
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
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_set;
};

}  // namespace DorvantaSDK
