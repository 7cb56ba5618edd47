// The sculpt tool taken up on a sphere's sculpt node (`MorvekSculpt -mode 1`), in a session with the
// module loaded, as the artist takes it up: the session's start (the octrees, display caches,
// sculpt caches) and the tool's set-up around it. `FirstToolUp` is a new node's first start, which
// also fills its NEUTRAL from the input and builds the display programs of the process (its first
// iteration only); `ToolUp` a start after the tool was put down. Beside them, in the same run, the
// floor every start stands on: the sphere's points copied into new memory (`PointsCopy`).
//
//   build/rel/bench/bench_session_start --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <reze/MFnMesh.h>
#include <reze/MPointArray.h>
#include <reze/MSelectionList.h>
#include "testing/HostSession.h"

namespace {

// A sphere's subdivisions across and around.
struct Size {
    int across, around;
};
const Size k200k{500, 400};
const Size k1M{1000, 1000};

// A session with the module loaded, the editor procedures the tool's set-up calls stubbed, the
// camera framing the unit sphere.
struct ToolSession {
    std::unique_ptr<reze::testing::HostSession> session;
    std::string error;

    bool Mel(const std::string& mel)
    {
        if (session->mel(mel)) return true;
        error = mel.substr(0, 200) + ": " + session->lastError();
        return false;
    }

    ToolSession()
    {
        reze::testing::HostSession::Options options;
        options.interactive = true;
        session = std::make_unique<reze::testing::HostSession>(options);
        if (!session->loadPlugin(MORVEK_MODULE)) {
            error = "the module does not load: " + session->lastError();
            return;
        }
        for (const char* proc : {"UpdateCurrentAE", "MorvekMixKeysUpdate", "MorvekUpdateTrackList",
                                 "MorvekUpdateSubdivLevelsList", "MorvekUpdateGrpSwatches", "MorvekUpdateSwatches",
                                 "MorvekUpdateNeutral", "MorvekUpdateGrpButtons", "MorvekInvalidateSwatchFiles"})
            if (!Mel(std::string("global proc ") + proc + "() {}")) return;
        Mel("global proc updateAE(string $n) {}; setAttr persp.translate 0 0 3.6; setAttr persp.rotate 0 0 0");
    }

    // A sphere "bodyN" under a new sculpt node, evaluated once, as the workflow makes it.
    bool Sphere(const Size& size, int n)
    {
        const std::string body = "body" + std::to_string(n);
        return Mel("polySphere -n " + body + " -r 1 -sx " + std::to_string(size.across) + " -sy " +
                   std::to_string(size.around) + "; string $m = `Morvek -create -node " + body + "`; polyEvaluate -v " +
                   body + "; select -r " + body);
    }
    bool Up() { return Mel("MorvekSculpt -mode 1"); }
    bool Down() { return Mel("setToolTo selectSuperContext"); }
};

int Vertices(const Size& s) { return s.across * (s.around - 1) + 2; }

void FirstToolUp(benchmark::State& state, Size size)
{
    ToolSession t;
    if (!t.error.empty()) return state.SkipWithError(t.error.c_str());
    int made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The node before is let go of: each start is of a scene of one sphere.
        if (made > 0 && !(t.Down() && t.Mel("delete body" + std::to_string(made - 1))))
            return state.SkipWithError(t.error.c_str());
        if (!t.Sphere(size, made++)) return state.SkipWithError(t.error.c_str());
        state.ResumeTiming();
        if (!t.Up()) return state.SkipWithError(t.error.c_str());
    }
    state.counters["vertices"] = Vertices(size);
}

void ToolUp(benchmark::State& state, Size size)
{
    ToolSession t;
    if (!t.error.empty()) return state.SkipWithError(t.error.c_str());
    if (!(t.Sphere(size, 0) && t.Up() && t.Down())) return state.SkipWithError(t.error.c_str());
    for (auto _ : state) {
        if (!t.Up()) return state.SkipWithError(t.error.c_str());
        state.PauseTiming();
        if (!t.Down()) return state.SkipWithError(t.error.c_str());
        state.ResumeTiming();
    }
    state.counters["vertices"] = Vertices(size);
}

// The floor: the sphere's points read from the host and copied into new memory.
void PointsCopy(benchmark::State& state, Size size)
{
    ToolSession t;
    if (!t.error.empty() || !t.Mel("polySphere -n body -r 1 -sx " + std::to_string(size.across) + " -sy " +
                                   std::to_string(size.around)))
        return state.SkipWithError(t.error.c_str());
    MSelectionList l;
    MDagPath shape;
    l.add("bodyShape");
    l.getDagPath(0, shape);
    MPointArray points;
    MFnMesh(shape).getPoints(points);
    for (auto _ : state) {
        std::vector<float> copy(points.length() * 3);
        for (unsigned int i = 0; i < points.length(); ++i) {
            copy[i * 3] = float(points[i].x);
            copy[i * 3 + 1] = float(points[i].y);
            copy[i * 3 + 2] = float(points[i].z);
        }
        benchmark::DoNotOptimize(copy.data());
    }
    state.counters["vertices"] = points.length();
}

}  // namespace

BENCHMARK_CAPTURE(FirstToolUp, 200k, k200k)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(FirstToolUp, 1M, k1M)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ToolUp, 200k, k200k)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ToolUp, 1M, k1M)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(PointsCopy, 200k, k200k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(PointsCopy, 1M, k1M)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
