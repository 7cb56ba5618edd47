#pragma once

#include <sched.h>

namespace DorvantaSDK {
namespace testing {

// Holds the calling thread to the first two of the processors it may run
// on, for a scope, as a process given two processors runs; the thread's
// processors are given back at the end. Held() is false (nothing changed)
// where the thread has fewer than two.
class TwoProcessors {
public:
    TwoProcessors()
    {
        if (sched_getaffinity(0, sizeof(m_all), &m_all) != 0 || CPU_COUNT(&m_all) < 2) return;
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int cpu = 0, held = 0; cpu < CPU_SETSIZE && held < 2; ++cpu)
            if (CPU_ISSET(cpu, &m_all)) {
                CPU_SET(cpu, &two);
                ++held;
            }
        m_held = sched_setaffinity(0, sizeof(two), &two) == 0;
    }
    ~TwoProcessors()
    {
        if (m_held) sched_setaffinity(0, sizeof(m_all), &m_all);
    }
    TwoProcessors(const TwoProcessors&) = delete;
    TwoProcessors& operator=(const TwoProcessors&) = delete;
    bool Held() const { return m_held; }

private:
    cpu_set_t m_all;
    bool m_held = false;
};

}  // namespace testing
}  // namespace DorvantaSDK
