// The worker pool's hand-over: how long an empty pass takes from the call to
// the return, on 2 processors and on all, for a pass of 2 ranges and one of
// a range per worker, right after the previous pass (the workers still
// watch for work) and after 1 ms of idling (they sleep). KParallelFor is the
// shared pool; "group" is a KThreadGroup pass as the stroke passes run one
// (KNode::RunStrokePass: the last range on the calling thread). The last
// rows time a fixed piece of work on the calling thread right after an
// empty pass and without one: the difference is what the idle workers'
// watching costs the caller.
//
// Rows: EmptyPass/<pool|group>/processors:<p>/ranges:<r>/idle_us:<g>, with
// median_us and p95_us per pass; WorkAfterPass/processors:<p>/pass:<0|1>
// with median_us of the work.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchGrid.h"
#include "bench/BenchProcessors.h"
#include "core/foundation/KParallelFor.h"
#include "core/foundation/KThreadGroup.h"

using namespace DorvantaSDK;
using DorvantaSDK::bench::Percentile;

namespace {

const DorvantaSDK::bench::Processors& Cpus()
{
    static const DorvantaSDK::bench::Processors cpus;
    return cpus;
}

using Clock = std::chrono::steady_clock;

double MicrosSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

void Nothing(void*) {}

KThreadGroup& Group()
{
    static KThreadGroup group;
    return group;
}

// One empty pass of `ranges` ranges on the shared pool or on the group.
void EmptyPass(bool group, int ranges)
{
    if (!group) {
        KParallelFor(ranges, 1, [](int, int) {});
        return;
    }
    KThreadGroup& g = Group();
    for (int i = 0; i + 1 < ranges && i < g.GetCount(); ++i) g.Run(i, Nothing, nullptr);
    Nothing(nullptr);
    g.WaitAll(-1);
}

void Record(benchmark::State& state, const std::vector<double>& us)
{
    state.counters["median_us"] = Percentile(us, 0.5);
    state.counters["p95_us"] = Percentile(us, 0.95);
}

void RunEmptyPass(benchmark::State& state, bool group, int processors, int ranges, int idleUs)
{
    Cpus().Pin(processors);
    EmptyPass(group, ranges);  // the pool exists before the first timed pass
    std::vector<double> us;
    for (auto _ : state) {
        if (idleUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(idleUs));
        const auto t0 = Clock::now();
        EmptyPass(group, ranges);
        const double t = MicrosSince(t0);
        us.push_back(t);
        state.SetIterationTime(t * 1e-6);
    }
    Record(state, us);
    Cpus().Pin(0);
}

// About 200 us of dependent arithmetic on the calling thread.
float Work()
{
    static volatile float seed = 1.0f;
    float x = seed;
    for (int i = 0; i < 200000; ++i) {
        x = x * 0.9999f + 0.0001f;
        benchmark::DoNotOptimize(x);
    }
    return x;
}

void RunWorkAfterPass(benchmark::State& state, int processors, bool pass)
{
    Cpus().Pin(processors);
    EmptyPass(false, KParallelWorkerCount());
    std::vector<double> us;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::microseconds(1000));
        if (pass) EmptyPass(false, KParallelWorkerCount());
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(Work());
        const double t = MicrosSince(t0);
        us.push_back(t);
        state.SetIterationTime(t * 1e-6);
    }
    Record(state, us);
    Cpus().Pin(0);
}

}  // namespace

int main(int argc, char** argv)
{
    const int all = Cpus().Count();
    std::vector<int> processors = {2};
    if (all != 2) processors.push_back(all);
    const int workers = KParallelWorkerCount();
    for (int group = 0; group < 2; ++group)
        for (int p : processors)
            for (int ranges : {2, workers})
                for (int idle : {0, 1000}) {
                    const std::string name = std::string("EmptyPass/") + (group ? "group" : "pool") +
                                             "/processors:" + std::to_string(p) + "/ranges:" +
                                             std::to_string(ranges) + "/idle_us:" + std::to_string(idle);
                    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) {
                        RunEmptyPass(s, group != 0, p, ranges, idle);
                    })->UseManualTime()->Iterations(idle ? 300 : 3000)->Unit(benchmark::kMicrosecond);
                }
    for (int p : processors)
        for (int pass : {0, 1}) {
            const std::string name =
                "WorkAfterPass/processors:" + std::to_string(p) + "/pass:" + std::to_string(pass);
            benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) {
                RunWorkAfterPass(s, p, pass != 0);
            })->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);
        }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
