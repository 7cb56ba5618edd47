#pragma once

// Wall-clock totals of the phases of a brush step, for finding where a step
// spends its time, and the processor time the workers spent in them (which
// a loaded machine disturbs less than wall time). Compiled only with
// DORVANTA_STEP_PHASES defined (a build of its own); otherwise every use is
// empty. The totals are printed to standard error when the process ends.

#ifdef DORVANTA_STEP_PHASES

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace DorvantaSDK {

// The passes the worker pool has handed to its workers so far (a pass run
// inline on the calling thread is none).
int64_t KParallelHandOvers();

class KStepPhases {
public:
    enum Phase {
        kGather,
        kUndo,
        kMarks,
        // Smoothing steps and the display update after a step.
        kSmoothSetUp,
        kSmoothPasses,
        kDisplayUpdate,
        // The in-step modes' check that every gathered vertex is listed
        // once, and the modes' own vertex loops.
        kListedOnce,
        kModeLoop,
        // The mode's whole step before the display update, and what follows
        // the display update (the octree's and the stencil's notes).
        kModeStep,
        kAfterDisplay,
        kCount
    };

    static KStepPhases& Get()
    {
        static KStepPhases phases;
        return phases;
    }
    void Add(Phase p, double ms, int64_t handOvers)
    {
        m_ms[p].push_back(ms);
        m_handOvers[p] += handOvers;
    }
    void AddWorker(Phase p, int64_t ns) { m_workerNs[p].fetch_add(ns, std::memory_order_relaxed); }
    // Forgets what was added so far: a benchmark that runs several rows in
    // one process calls it at each row's start, so that what is printed is
    // the last row's alone.
    void Reset()
    {
        for (int p = 0; p < kCount; ++p) {
            m_ms[p].clear();
            m_workerNs[p].store(0);
            m_handOvers[p] = 0;
        }
        m_handOversBefore = KParallelHandOvers();
    }
    ~KStepPhases()
    {
        static const char* const names[kCount] = {"gather",        "undo",    "marks",       "smooth setup",
                                                  "smooth passes", "display", "listed once", "mode loop",
                                                  "mode step",     "after display"};
        std::fprintf(stderr, "pool hand-overs %lld in all\n", static_cast<long long>(KParallelHandOvers() - m_handOversBefore));
        for (int p = 0; p < kCount; ++p) {
            std::vector<double>& v = m_ms[p];
            if (v.empty()) continue;
            double sum = 0.0;
            for (double ms : v) sum += ms;
            std::sort(v.begin(), v.end());
            std::fprintf(stderr, "phase %-13s calls %6zu  mean %.3f ms  median %.3f ms", names[p], v.size(),
                         sum / double(v.size()), v[v.size() / 2]);
            const int64_t ns = m_workerNs[p].load();
            if (ns > 0) std::fprintf(stderr, "  workers %.3f ms per call", double(ns) * 1e-6 / double(v.size()));
            std::fprintf(stderr, "  hand-overs %.2f per call", double(m_handOvers[p]) / double(v.size()));
            std::fprintf(stderr, "\n");
        }
    }

private:
    std::vector<double> m_ms[kCount];
    std::atomic<int64_t> m_workerNs[kCount] = {};
    int64_t m_handOvers[kCount] = {};
    int64_t m_handOversBefore = 0;
};

// Adds the time from its construction to its end to one phase.
class KStepPhaseTimer {
public:
    explicit KStepPhaseTimer(KStepPhases::Phase p)
        : m_phase(p), m_handOvers(KParallelHandOvers()), m_start(std::chrono::steady_clock::now())
    {
    }
    ~KStepPhaseTimer()
    {
        const auto end = std::chrono::steady_clock::now();
        KStepPhases::Get().Add(m_phase, std::chrono::duration<double, std::milli>(end - m_start).count(),
                               KParallelHandOvers() - m_handOvers);
    }

private:
    KStepPhases::Phase m_phase;
    int64_t m_handOvers;
    std::chrono::steady_clock::time_point m_start;
};

// Adds the processor time of the calling thread from its construction to its
// end to the workers' total of one phase.
class KWorkerPhaseTimer {
public:
    explicit KWorkerPhaseTimer(KStepPhases::Phase p) : m_phase(p), m_start(Now()) {}
    ~KWorkerPhaseTimer() { KStepPhases::Get().AddWorker(m_phase, Now() - m_start); }

private:
    static int64_t Now()
    {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    KStepPhases::Phase m_phase;
    int64_t m_start;
};

}  // namespace DorvantaSDK

#define DORVANTA_STEP_PHASE(p) KStepPhaseTimer stepPhaseTimer_(KStepPhases::p)
#define DORVANTA_WORKER_PHASE(p) KWorkerPhaseTimer workerPhaseTimer_(KStepPhases::p)

#else

#define DORVANTA_STEP_PHASE(p) static_cast<void>(0)
#define DORVANTA_WORKER_PHASE(p) static_cast<void>(0)

#endif
