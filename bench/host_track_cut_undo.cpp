// The undo of a cut of N keys from a sculpt node's track curve beside the cut itself, in a session
// with the module loaded, at 1,000 to 20,000 keys: each cut key leaves the track's key list as the
// cut reports it, and each key the undo puts back comes into the list again. The undo should cost
// about what the cut costs, each key found at the list's end where it goes.
//
//   build/rel/bench/bench_host_track_cut_undo --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <reze/MDoubleArray.h>
#include <reze/MFnAnimCurve.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MSelectionList.h>
#include <reze/MTimeArray.h>
#include "testing/HostSession.h"

namespace {

// A cube through sculpt node "n", whose track 0 holds N keys, one a frame from frame 1, alternating
// between targets 0 and 1 (none stored: the list is what is measured, not the shapes).
struct KeyedTrack {
    std::unique_ptr<reze::testing::HostSession> session;
    std::string error;

    bool Mel(const std::string& mel) {
        if (session->mel(mel)) return true;
        error = mel.substr(0, 200) + ": " + session->lastError();
        return false;
    }

    explicit KeyedTrack(long n) {
        session = std::make_unique<reze::testing::HostSession>();
        if (!session->loadPlugin(MORVEK_MODULE)) {
            error = "the module does not load: " + session->lastError();
            return;
        }
        for (const char* proc : {"MorvekUpdateTrackList", "MorvekMixKeysUpdate", "MorvekUpdateGrpButtons"})
            if (!Mel(std::string("global proc ") + proc + "() {}")) return;
        if (!Mel("polyCube -n box; createNode MorvekND -n n; createNode mesh -n outShape;"
                 "connectAttr boxShape.outMesh n.inputGeom; connectAttr n.outputGeom outShape.inMesh;"
                 "connectAttr time1.outTime n.inTime; getAttr outShape.vt[0]; select -r n; MorvekTracks -nt 1"))
            return;
        MSelectionList l;
        MObject node;
        l.add("n");
        l.getDependNode(0, node);
        MFnAnimCurve curve(MFnDependencyNode(node).findPlug("subTracks").elementByLogicalIndex(0));
        MTimeArray times;
        MDoubleArray values;
        for (long i = 0; i < n; ++i) {
            times.append(MTime(double(i + 1), MTime::kFilm));
            values.append(double(i % 2));
        }
        if (!curve.addKeys(&times, &values)) error = "the keys were not added";
    }
};

void Cut(benchmark::State& state) {
    KeyedTrack t(state.range(0));
    if (!t.error.empty()) return state.SkipWithError(t.error.c_str());
    for (auto _ : state) {
        if (!t.Mel("cutKey n.subTracks[0]")) return state.SkipWithError(t.error.c_str());
        state.PauseTiming();
        t.Mel("undo");
        state.ResumeTiming();
    }
    state.counters["per key"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void CutUndo(benchmark::State& state) {
    KeyedTrack t(state.range(0));
    if (!t.error.empty()) return state.SkipWithError(t.error.c_str());
    for (auto _ : state) {
        state.PauseTiming();
        t.Mel("cutKey n.subTracks[0]");
        state.ResumeTiming();
        if (!t.Mel("undo")) return state.SkipWithError(t.error.c_str());
    }
    state.counters["per key"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(Cut)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(CutUndo)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
