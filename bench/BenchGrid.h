#pragma once

// Meshes and measures the benchmark programs share.

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/foundation/KMesh.h"
#include "core/subdiv/tests/SubdivTestMeshes.h"

namespace DorvantaSDK {
namespace bench {

// The waved grid of split squares the subdivision tests use.
inline std::unique_ptr<KMesh> MakeGrid(int nx, int ny, bool quadDiagonals = false)
{
    return DorvantaSDK::testing::MakeWavedGrid(nx, ny, quadDiagonals);
}

inline std::unique_ptr<KMesh> MakeGrid(int n) { return MakeGrid(n, n); }

inline double PeakRssMB()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

// Best of a few runs, in milliseconds.
template <class F>
double BestMs(F run, int runs = 5)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        run();
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        best = std::min(best, ms);
    }
    return best;
}

// Best of a few runs in milliseconds, both of wall-clock time and of the
// processor time the whole process spent (every thread): on a loaded
// machine the latter is the work a run needs, where wall-clock time also
// counts the waits for a processor.
struct BestTimes {
    double wallMs, cpuMs;
};
template <class F>
BestTimes BestWallAndCpuMs(F run, int runs = 5)
{
    auto cpuNow = [] {
        timespec t;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return (double)t.tv_sec * 1e3 + (double)t.tv_nsec * 1e-6;
    };
    BestTimes best{1e30, 1e30};
    for (int i = 0; i < runs; ++i) {
        const double c0 = cpuNow();
        auto t0 = std::chrono::steady_clock::now();
        run();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        best.wallMs = std::min(best.wallMs, ms);
        best.cpuMs = std::min(best.cpuMs, cpuNow() - c0);
    }
    return best;
}

// Removes every argument equal to flag from argv (argc follows); whether
// there was one. For a program's own switches before the library reads
// the rest.
inline bool TakeFlag(int& argc, char** argv, const char* flag)
{
    bool found = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], flag) == 0) found = true;
        else argv[kept++] = argv[i];
    }
    argc = kept;
    return found;
}

// The q-quantile (0 to 1) of the samples, interpolated between the two nearest.
inline double Percentile(std::vector<double> v, double q)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const double pos = q * double(v.size() - 1);
    const size_t i = size_t(pos);
    const double t = pos - double(i);
    return i + 1 < v.size() ? v[i] * (1.0 - t) + v[i + 1] * t : v[i];
}

}  // namespace bench
}  // namespace DorvantaSDK
