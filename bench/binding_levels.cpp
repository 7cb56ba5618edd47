// Adding a subdivision level through the sculpt node: a host grid of 224 x 224 quads (100,352
// triangles) bound to a sculpt node with 20 targets, each holding deltas on its own region, subdivided
// to three quad levels; then the fourth level is added by the node's subdivide code, sent as a
// user's MEL sends it, and beside it by the engine's SubdivideAll on the same node and data. A step
// takes seconds, so each is timed once; the finest level is dropped again after it, untimed. The
// closing table prints both and the node's overhead as a ratio.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include <reze/MFnDependencyNode.h>
#include <reze/MSelectionList.h>

#include "bench/BenchGrid.h"
#include "bench/HostGrid.h"
#include "bench/SculptNodeSession.h"
#include "core/Host.h"
#include "core/morph/KMorphTarget.h"
#include "core/subdiv/KSubdivMesh.h"
#include "dg/BaseTypes.h"
#include "dg/Graph.h"
#include "display/reze/MorvekRefImageCallback.h"
#include "display/reze/MorvekStencilCallback.h"
#include "display/reze/MorvekSurfaceCallback.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "reze/util/MorvekBlindData.h"
#include "reze/binding/MKColorDelta.h"
#include "testing/HostSession.h"

using DorvantaSDK::bench::PeakRssMB;

namespace {

const int kSide = 224;
const int kLevelsBefore = 3;   // levels 0..2 held; the measured step adds level 3, the fourth
const int kTargets = 20;

using DorvantaSDK::bench::Session;

void Mel(const std::string& text) { Session().Mel(text); }

// The node "n", bound to the grid, with kLevelsBefore levels and kTargets filled targets.
MorvekNode2& Node()
{
    static MorvekNode2* node = nullptr;
    if (node) return *node;
    Mel("createNode MorvekND -n n");
    MSelectionList sel;
    sel.add("n");
    MObject o;
    sel.getDependNode(0, o);
    node = static_cast<MorvekNode2*>(MFnDependencyNode(o).userNode());

    static MObject mesh = DorvantaSDK::bench::MakeHostGrid(kSide);
    *node->ColorDeltaRef() = new MKColorDelta(node, mesh);
    node->Init(mesh, false);
    for (int i = 1; i < kLevelsBefore; ++i) node->SubdivideAll(false);
    while (node->GetTargetCount() < kTargets) node->AddExtraTarget();
    // Each target moves its own band of a twentieth of the finest level's vertices, as a sculpted
    // region does.
    DorvantaSDK::KSubdivMesh offsets(*node->GetDeltaMesh(), false);
    const int finest = offsets.GetLevelCount() - 1;
    const int count = offsets.GetLevelVertCount(finest);
    for (int t = 0; t < kTargets; ++t) {
        offsets.ZeroAllLevels();
        const int band = count / kTargets;
        for (int v = t * band; v < (t + 1) * band; ++v)
            offsets.AddToGlobalVert(v, DorvantaSDK::KPoint3(0.0f, 0.0f, 0.01f * std::sin(0.001f * v * (t + 1))));
        node->GetTarget(t)->SetFromSubdivMesh(&offsets);
    }
    return *node;
}

void DropTop() { Node().DeleteTopLevelXfn(false); }

void ThroughNode() { Mel("setAttr n.commnad 97; setAttr n.execute 1"); }

void ThroughEngine() { Node().SubdivideAll(false); }

// The last step's time of each path, for the closing table.
double g_nodeMs = 0.0, g_engineMs = 0.0;

// One timed step per iteration (a step takes seconds), the level dropped again untimed.
template <class F>
void TimeSteps(benchmark::State& state, F step, double& lastMs)
{
    Node();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        step();
        lastMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(lastMs / 1000.0);
        DropTop();
    }
    state.counters["peak_rss_MB"] = PeakRssMB();
}

void BM_AddLevelThroughNode(benchmark::State& state) { TimeSteps(state, ThroughNode, g_nodeMs); }
BENCHMARK(BM_AddLevelThroughNode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_AddLevelThroughEngine(benchmark::State& state) { TimeSteps(state, ThroughEngine, g_engineMs); }
BENCHMARK(BM_AddLevelThroughEngine)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void PrintRatio()
{
    if (g_nodeMs <= 0.0 || g_engineMs <= 0.0) return;
    std::printf("\nAdding level %d (the fourth) to %d base triangles with %d targets (ms)\n", kLevelsBefore,
                2 * kSide * kSide, Node().GetTargetCount());
    std::printf("%12s %12s %14s\n", "node code", "SubdivideAll", "node / engine");
    std::printf("%12.1f %12.1f %14.3f\n", g_nodeMs, g_engineMs, g_nodeMs / g_engineMs);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRatio();
    return 0;
}
