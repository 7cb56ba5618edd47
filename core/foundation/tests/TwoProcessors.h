#pragma once

#include <sched.h>

namespace DorvantaSDK {
namespace testing {

// Holds the calling thread to the first `count` of the processors it may
// run on, for a scope, as a process given that many processors runs; the
// thread's processors are given back at the end. Held() is false (nothing
// changed) where the thread has fewer than `count`.
class HeldProcessors {
public:
    explicit HeldProcessors(int count)
    {
        if (sched_getaffinity(0, sizeof(m_all), &m_all) != 0 || CPU_COUNT(&m_all) < count) return;
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int cpu = 0, held = 0; cpu < CPU_SETSIZE && held < count; ++cpu)
            if (CPU_ISSET(cpu, &m_all)) {
                CPU_SET(cpu, &some);
                ++held;
            }
        m_held = sched_setaffinity(0, sizeof(some), &some) == 0;
    }
    ~HeldProcessors()
    {
        if (m_held) sched_setaffinity(0, sizeof(m_all), &m_all);
    }
    HeldProcessors(const HeldProcessors&) = delete;
    HeldProcessors& operator=(const HeldProcessors&) = delete;
    bool Held() const { return m_held; }

private:
    cpu_set_t m_all;
    bool m_held = false;
};

// The same on two processors.
class TwoProcessors : public HeldProcessors {
public:
    TwoProcessors() : HeldProcessors(2) {}
};

}  // namespace testing
}  // namespace DorvantaSDK
