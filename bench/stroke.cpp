// Whole brush steps (KNode::Transform) on a subdivided sphere for the
// sculpt modes 0-19, with brushes over about 0.5%, 2% and 10% of the finest
// level's vertices, on 1, 2, 4 and all processors. Every row reports the
// median and 95th-percentile milliseconds per step, the brushed vertices
// per second (items), and, measured in the same run over the bytes the step
// has to stream at the least, a STREAM-style triad as the memory-bandwidth
// floor of the step.
//
// The default run is kept short: the stroke-start move (0), push (8),
// smooth (12), flatten (16), relax (17) and restore (19) with every brush on
// the sphere of about 100k vertices; every mode with the 2% and the 10% brush
// on the one of about 1M.
// With --full every size (up to about 4M vertices) takes every mode and
// brush; --steps=N runs N steps per row (for profiling); --gather-range=N
// sets the least faces per range of a gather shared with the workers
// (a very large N keeps every gather on the calling thread). The Press rows
// time the press of smooth and relax on the large sphere, which makes their
// per-stroke tables. Rows are ordinary
// benchmark names ("Stroke/1M/mode:12/brush:2%/workers:4"), so
// --benchmark_filter selects among them.
//
// The worker count is set by pinning every thread of the process (the
// node's pool, the display cache's and the shared one) to the first k
// processors the process may use.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchGrid.h"
#include "bench/BenchProcessors.h"
#include "core/engine/KMeshObject.h"
#include "core/engine/tests/StrokeScene.h"
#include "core/foundation/KCoreSettings.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KOctTree.h"
#include "core/foundation/KParallelFor.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KSubdivMesh.h"
#include "display/core/KDisplayCache.h"
#include "display/core/KStepPhases.h"
#include "core/foundation/KFalloffCache.h"

using namespace DorvantaSDK;

namespace {

// ------------------------------------------------------------ processors

const DorvantaSDK::bench::Processors& Cpus()
{
    static const DorvantaSDK::bench::Processors cpus;
    return cpus;
}

void PinThreads(int k) { Cpus().Pin(k); }

// ------------------------------------------------------------ the sphere

using Scene = testing::StrokeScene;

struct SceneSize {
    const char* name;
    int base;  // cube side: 6 base^2 x 64 finest vertices
};
const SceneSize kSizes[] = {{"100k", 16}, {"1M", 51}, {"4M", 102}};

// Scenes are built on first use and kept: a filtered run builds only the
// sizes it needs.
Scene& GetScene(int size)
{
    static std::map<int, std::unique_ptr<Scene>> scenes;
    std::unique_ptr<Scene>& s = scenes[size];
    if (!s) {
        // Made on all processors, so that the pools it makes are not
        // confined to one.
        PinThreads(0);
        s.reset(new Scene(kSizes[size].base));
    }
    return *s;
}

// ------------------------------------------------------------ measures

using DorvantaSDK::bench::Percentile;

// STREAM's triad a = b + s c over three float arrays of `bytes` together,
// split over the shared pool (pinned like the step); milliseconds of the
// median of several runs.
double TriadMs(size_t bytes)
{
    const size_t n = std::max<size_t>(bytes / (3 * sizeof(float)), 1024);
    static std::vector<float> a, b, c;
    if (a.size() < n) {
        a.assign(n, 0.0f);
        b.assign(n, 1.0f);
        c.assign(n, 2.0f);
    }
    float* pa = a.data();
    const float* pb = b.data();
    const float* pc = c.data();
    std::vector<double> runs;
    for (int r = 0; r < 15; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        KParallelFor(int(n), 1 << 14, [=](int begin, int end) {
            for (int i = begin; i < end; ++i) pa[i] = pb[i] + 3.0f * pc[i];
        });
        runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    benchmark::DoNotOptimize(a.data());
    return Percentile(runs, 0.5);
}

// The least a step must stream: for every brushed vertex its stroke-start
// position, its base position and its delta (read and written); the
// stroke-start modes also read every vertex's brush weight.
size_t StepBytes(int mode, int brushed, int vertCount)
{
    size_t bytes = size_t(brushed) * 4 * sizeof(KPoint3);
    if (mode <= eSculptScreenRestore) bytes += size_t(vertCount) * sizeof(float);
    return bytes;
}

struct Case {
    int size;
    int mode;
    double percent;
    int workers;  // 0: all
};

void RunCase(benchmark::State& state, Case c)
{
    Scene& scene = GetScene(c.size);
    testing::StrokeSceneNode& node = scene.node;
    PinThreads(c.workers);
    node.settings.sculptMode = c.mode;
    const float radius = scene.RadiusFor(c.percent);
    const int brushed = scene.Brushed(radius);
    const float stepAngle = 0.2f * radius / scene.sphereRadius;
    const int strokeLength = 16;

    std::vector<double> samples;
    samples.reserve(size_t(state.max_iterations));
    int step = 0;
    float angle = 0.0f;
    auto open = [&]() { scene.Open(angle, radius, c.mode); };
    auto close = [&]() { scene.Close(); };
#ifdef DORVANTA_STEP_PHASES
    KStepPhases::Get().Reset();  // the phases printed are the last row's
#endif
    open();
    for (auto _ : state) {
        if (step > 0 && step % strokeLength == 0) {
            close();
            angle -= stepAngle * float(strokeLength) * 0.5f;  // keep near the start region
            open();
        }
        ++step;
        angle += stepAngle;
        const auto t0 = std::chrono::steady_clock::now();
        scene.Step(angle, step, strokeLength);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    close();

    const double median = Percentile(samples, 0.5);
    const double triad = TriadMs(StepBytes(c.mode, brushed, scene.vertCount));
    state.SetItemsProcessed(int64_t(state.iterations()) * brushed);
    state.counters["median_ms"] = median;
    state.counters["p95_ms"] = Percentile(samples, 0.95);
    state.counters["brushed"] = brushed;
    state.counters["triad_ms"] = triad;
    state.counters["x_floor"] = triad > 0.0 ? median / triad : 0.0;
    PinThreads(0);
}

// The press of a stroke (KNode::InitTransform) of a smoothing mode, which
// makes the stroke's smoothing tables: median milliseconds per press.
void RunPress(benchmark::State& state, Case c)
{
    Scene& scene = GetScene(c.size);
    PinThreads(c.workers);
    scene.node.settings.sculptMode = c.mode;
    const float radius = scene.RadiusFor(c.percent);
    std::vector<double> samples;
    samples.reserve(size_t(state.max_iterations));
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        scene.Open(0.0f, radius, c.mode);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        scene.Close();
    }
    state.counters["median_ms"] = Percentile(samples, 0.5);
    PinThreads(0);
}

}  // namespace

int main(int argc, char** argv)
{
    bool full = false;
    int steps = 0;  // steps per row; 0: the defaults
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--full") == 0) full = true;
        else if (std::strncmp(argv[i], "--steps=", 8) == 0) steps = std::atoi(argv[i] + 8);
        else if (std::strncmp(argv[i], "--gather-range=", 15) == 0) SetOctTreeGatherRangeFaces(std::atoi(argv[i] + 15));
        // --bookkeeping=N: the stretch size of the undo capture and redraw
        // marks on the workers (a huge N keeps them on the calling thread).
        else if (std::strncmp(argv[i], "--bookkeeping=", 14) == 0) SetStepBookkeepingRange(std::atoi(argv[i] + 14));
        else argv[kept++] = argv[i];
    }
    argc = kept;

    const int all = Cpus().Count();
    std::vector<int> workers;
    for (int k : {1, 2, 4})
        if (k < all) workers.push_back(k);
    workers.push_back(all);
    const int sizes = full ? 3 : 2;
    const std::vector<int> six = {eSculptMove, eSculptPush, eSculptSmooth, eSculptFlatten, eSculptRelax, eSculptRestore};
    std::vector<int> every;
    for (int mode = eSculptMove; mode <= eSculptRestore; ++mode) every.push_back(mode);
    // The short run: the six modes with every brush on the small sphere;
    // every mode with the 2% and the 10% brush on the large one (the 10%
    // rows follow how every mode scales with the processors).
    auto wanted = [full](int size, int, double percent) {
        if (full || size == 0) return true;
        return percent == 2.0 || percent == 10.0;
    };
    for (int size = 0; size < sizes; ++size)
        for (int mode : size == 0 && !full ? six : every)
            for (double percent : {0.5, 2.0, 10.0})
                for (int k : workers) {
                    if (!wanted(size, mode, percent)) continue;
                    char pct[16];
                    std::snprintf(pct, sizeof(pct), "%g%%", percent);
                    const std::string name = std::string("Stroke/") + kSizes[size].name + "/mode:" +
                                             std::to_string(mode) + "/brush:" + pct +
                                             "/workers:" + std::to_string(k);
                    const Case c{size, mode, percent, k == all ? 0 : k};
                    benchmark::RegisterBenchmark(name.c_str(), [c](benchmark::State& s) { RunCase(s, c); })
                        ->UseManualTime()
                        ->Iterations(steps > 0 ? steps : size == 0 ? 32 : 16)
                        ->Unit(benchmark::kMillisecond);
                }
    // The presses of smooth and relax on the large sphere.
    for (int mode : {eSculptSmooth, eSculptRelax})
        for (int k : workers) {
            const std::string name = std::string("Press/") + kSizes[1].name + "/mode:" + std::to_string(mode) +
                                     "/workers:" + std::to_string(k);
            const Case c{1, mode, 2.0, k == all ? 0 : k};
            benchmark::RegisterBenchmark(name.c_str(), [c](benchmark::State& s) { RunPress(s, c); })
                ->UseManualTime()
                ->Iterations(8)
                ->Unit(benchmark::kMillisecond);
        }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
