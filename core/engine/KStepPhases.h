#pragma once

// Wall-clock totals of the phases of a brush step, for finding where a step
// spends its time. Compiled only with DORVANTA_STEP_PHASES defined (a build
// of its own); otherwise every use is empty. The totals are printed to
// standard error when the process ends.

#ifdef DORVANTA_STEP_PHASES

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace DorvantaSDK {

class KStepPhases {
public:
    enum Phase { kGather, kUndo, kMarks, kCount };

    static KStepPhases& Get()
    {
        static KStepPhases phases;
        return phases;
    }
    void Add(Phase p, double ms) { m_ms[p].push_back(ms); }
    ~KStepPhases()
    {
        static const char* const names[kCount] = {"gather", "undo", "marks"};
        for (int p = 0; p < kCount; ++p) {
            std::vector<double>& v = m_ms[p];
            if (v.empty()) continue;
            double sum = 0.0;
            for (double ms : v) sum += ms;
            std::sort(v.begin(), v.end());
            std::fprintf(stderr, "phase %-8s calls %6zu  mean %.3f ms  median %.3f ms\n", names[p], v.size(),
                         sum / double(v.size()), v[v.size() / 2]);
        }
    }

private:
    std::vector<double> m_ms[kCount];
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
