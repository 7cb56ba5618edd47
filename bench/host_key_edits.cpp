// Key edits on one anim curve through MEL, as users make them, at 1,000 to 100,000 keys edited:
// one pasteKey of N keys onto an empty curve, and N single setKeyframe calls onto one curve, each
// its own undo step. Each row reports the time per key and the bytes the edits keep (curve, undo
// steps and journal; the allocator's live bytes after the edits less those before), per key; both
// stay flat as N grows when an edit costs what it changed. Beside them in the same run: a plain
// copy of the N keys (the floor of a paste, which must at least write them), and N single setAttr
// calls on a plug with no curve (the peer of the setKeyframe calls: the same MEL parse, journal
// line and undo step without a key).
//
//   build/rel/bench/bench_host_key_edits --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <reze/MDoubleArray.h>
#include <reze/MFnAnimCurve.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MSelectionList.h>
#include <reze/MTimeArray.h>
#include "anim/AnimCurveNode.h"
#include "testing/HostSession.h"

// The allocator's live bytes, counted by the program's own operators.
namespace {
std::atomic<long long> g_live{0};
}

void* operator new(size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    g_live += (long long)malloc_usable_size(p);
    return p;
}
void* operator new[](size_t n) { return operator new(n); }
void operator delete(void* p) noexcept {
    if (!p) return;
    g_live -= (long long)malloc_usable_size(p);
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }

namespace {

MPlug plugOf(const char* node, const char* attr) {
    MSelectionList l;
    MObject o;
    if (!l.add(node) || !l.getDependNode(0, o)) return MPlug();
    return MFnDependencyNode(o).findPlug(attr);
}

bool mel(const std::string& command) { return bool(MGlobal::executeCommand(MString(command.c_str()), false, true)); }

// A session with transform "ball" whose translateX holds N keys, one a frame from frame 1.
std::unique_ptr<reze::testing::HostSession> keyedSession(long n) {
    auto s = std::make_unique<reze::testing::HostSession>();
    mel("createNode transform -n ball");
    MFnAnimCurve fn;
    fn.create(plugOf("ball", "translateX"));
    MTimeArray times;
    MDoubleArray values;
    for (long i = 0; i < n; ++i) {
        times.append(MTime(double(i + 1), MTime::kFilm));
        values.append(double(i % 97) * 0.25);
    }
    fn.addKeys(&times, &values);
    return s;
}

using Clock = std::chrono::steady_clock;

// The row's counters: microseconds of the timed part and bytes kept, per key.
void perKey(benchmark::State& state, double seconds, long long bytesKept) {
    const double n = double(state.range(0)) * double(state.iterations());
    state.counters["us_per_key"] = seconds * 1e6 / n;
    state.counters["kept_B_per_key"] = double(bytesKept) / double(state.range(0));
}

// Runs the MEL `calls` made for the row's N in a fresh session with `keys` keys on translateX
// (after `setup`), timing the calls and counting what they keep; `keyed` must then hold N keys.
void timeCalls(benchmark::State& state, long keys, const std::string& setup,
               const std::function<std::string(long)>& call, long calls, const char* keyed) {
    const long n = long(state.range(0));
    long long kept = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto s = keyedSession(keys);
        if (!setup.empty() && !mel(setup)) state.SkipWithError("the setup failed");
        std::vector<std::string> run;
        for (long i = 0; i < calls; ++i) run.push_back(call(i));
        const long long before = g_live;
        const Clock::time_point start = Clock::now();
        state.ResumeTiming();
        for (const std::string& c : run)
            if (!mel(c)) state.SkipWithError(("failed: " + c).c_str());
        state.PauseTiming();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        kept = g_live - before;
        if (keyed && MFnAnimCurve(plugOf("ball", keyed)).numKeys() != unsigned(n)) state.SkipWithError("keys lost");
        s.reset();
        state.ResumeTiming();
    }
    perKey(state, seconds, kept);
}

// One pasteKey of N keys onto translateY, which has no curve yet.
void BM_PasteKeys(benchmark::State& state) {
    timeCalls(state, long(state.range(0)), "copyKey ball.translateX",
              [](long) { return std::string("pasteKey -t 1 ball.translateY"); }, 1, "translateY");
}

// N setKeyframe calls, one key each, at frames 1 .. N of translateZ.
void BM_SetKeyframeCalls(benchmark::State& state) {
    timeCalls(state, 0, "", [](long i) {
        return "setKeyframe -t " + std::to_string(i + 1) + " -v " + std::to_string(i % 97) + " ball.translateZ";
    }, long(state.range(0)), "translateZ");
}

// The peer: N setAttr calls on a plug without a curve.
void BM_SetAttrCallsPeer(benchmark::State& state) {
    timeCalls(state, 0, "", [](long i) { return "setAttr ball.translateZ " + std::to_string(i % 97); },
              long(state.range(0)), nullptr);
}

// The floor: the N keys copied plainly.
void BM_CopyKeysFloor(benchmark::State& state) {
    const long n = long(state.range(0));
    std::vector<reze::AnimKey> keys(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) keys[size_t(i)].time = double(i + 1) / 24.0;
    long long kept = 0;
    double seconds = 0;
    for (auto _ : state) {
        const long long before = g_live;
        const Clock::time_point start = Clock::now();
        std::vector<reze::AnimKey> copy(keys);
        benchmark::DoNotOptimize(copy.data());
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        kept = g_live - before;
    }
    perKey(state, seconds, kept);
}

void sizes(benchmark::internal::Benchmark* b) {
    for (long n : {1000L, 3000L, 10000L, 30000L, 100000L}) b->Arg(n);
    b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(false);
}

BENCHMARK(BM_PasteKeys)->Apply(sizes);
BENCHMARK(BM_CopyKeysFloor)->Apply(sizes);
BENCHMARK(BM_SetKeyframeCalls)->Apply(sizes);
BENCHMARK(BM_SetAttrCallsPeer)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
