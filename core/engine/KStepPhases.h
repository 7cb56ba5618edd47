#pragma once

// Wall-clock totals of the phases of a brush step, for finding where a step
// spends its time. Compiled only with DORVANTA_STEP_PHASES defined (a build
// of its own); otherwise every use is empty. The totals are printed to
// standard error when the process ends.

#ifdef DORVANTA_STEP_PHASES

#include <chrono>
#include <cstdio>

namespace DorvantaSDK {

class KStepPhases {
public:
    enum Phase { kGather, kUndo, kMarks, kCount };

    static KStepPhases& Get()
    {
        static KStepPhases phases;
        return phases;
    }
    void Add(Phase p, double ms)
    {
        m_ms[p] += ms;
        ++m_calls[p];
    }
    ~KStepPhases()
    {
        static const char* const names[kCount] = {"gather", "undo", "marks"};
        for (int p = 0; p < kCount; ++p)
            if (m_calls[p] > 0)
                std::fprintf(stderr, "phase %-8s calls %6ld  mean %.3f ms\n", names[p], m_calls[p],
                             m_ms[p] / double(m_calls[p]));
    }

private:
    double m_ms[kCount] = {};
    long m_calls[kCount] = {};
};

// Adds the time from its construction to its end to one phase.
class KStepPhaseTimer {
public:
    explicit KStepPhaseTimer(KStepPhases::Phase p) : m_phase(p), m_start(std::chrono::steady_clock::now()) {}
    ~KStepPhaseTimer()
    {
        const auto end = std::chrono::steady_clock::now();
        KStepPhases::Get().Add(m_phase, std::chrono::duration<double, std::milli>(end - m_start).count());
    }

private:
    KStepPhases::Phase m_phase;
    std::chrono::steady_clock::time_point m_start;
};

}  // namespace DorvantaSDK

#define DORVANTA_STEP_PHASE(p) KStepPhaseTimer stepPhaseTimer_(KStepPhases::p)

#else

#define DORVANTA_STEP_PHASE(p) static_cast<void>(0)

#endif
