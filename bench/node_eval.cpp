// The sculpt node's evaluation of its output mesh per frame change, beside the core-only track
// evaluation of the same data on the same node: a plane of 1001 x 1001 vertices feeding the node,
// 50 dense targets and 10 tracks. The frame pulls "outputGeom" after a time change: the tracks are
// evaluated, the input copied to the output and the sculpt delta added to its points. The closing
// line prints both times and the node's overhead as their ratio.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include <reze/MFnDependencyNode.h>
#include <reze/MFnMesh.h>
#include <reze/MSelectionList.h>
#include <reze/MTime.h>

#include "bench/BenchGrid.h"
#include "bench/SculptNodeSession.h"
#include "bench/TrackScene.h"
#include "core/Host.h"
#include "dg/BaseTypes.h"
#include "dg/Graph.h"
#include "display/reze/MorvekSurfaceCallback.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "reze/util/MorvekBlindData.h"
#include "testing/HostSession.h"

using DorvantaSDK::bench::BestMs;

namespace {

const int kSide = 1000;
const int kTargets = 50;
const int kTracks = 10;
const int kFramesPerRun = 5;
const int kFirstFrame = 1000;

struct NodeScene {
    NodeScene()
    {
        DorvantaSDK::bench::RegisterSculptNode(session.host().graph());
        const std::string side = std::to_string(kSide);
        session.mel("polyPlane -sx " + side + " -sy " + side + " -n plane; createNode MorvekND -n n;"
                    "connectAttr planeShape.outMesh n.inputGeom;");
        MSelectionList sel;
        sel.add("n");
        sel.getDependNode(0, nodeObject);
        node = static_cast<MorvekNode2*>(MFnDependencyNode(nodeObject).userNode());
        output = node->plug(MorvekAttr::aOutputGeom);
        Pull();  // the first evaluation binds the node to the plane
        content.reset(new DorvantaSDK::bench::TrackContent(*node, kTargets, kTracks));
    }
    ~NodeScene() { content.reset(); }

    MObject Pull()
    {
        MObject mesh;
        output.getValue(mesh);
        return mesh;
    }
    // The frame after the last: a new input time, then the output pulled. The time is written to
    // the node itself, so that the host's own work at a scene time change (redrawing its views
    // of the plane) stays out of the figure.
    void NodeFrame()
    {
        frame = (frame + 137) % 16000;
        node->plug(MorvekAttr::aInTime).setValue(MTime(frame / 4000.0, MTime::kSeconds));
        benchmark::DoNotOptimize(Pull());
    }
    // The node's own part of a frame: the same pull with the track evaluation skipped.
    void HostFrame()
    {
        node->m_skipTimeUpdate = true;
        NodeFrame();
    }
    // The same evaluation of the tracks on the node's own delta, without the host around it.
    void CoreFrame()
    {
        frame = (frame + 137) % 16000;
        node->GetMorphDelta()->EvalTracksXfn(frame, -1, true, 1);
    }
    int Vertices() const { return node->GetBaseVertCount(); }

    reze::testing::HostSession session;
    MObject nodeObject;
    MorvekNode2* node = nullptr;
    MPlug output;
    std::unique_ptr<DorvantaSDK::bench::TrackContent> content;
    int frame = kFirstFrame;
};

NodeScene& Scene()
{
    static NodeScene scene;
    return scene;
}

// One frame kind per benchmark: the node's output, the core's tracks alone, the node's own part.
template <void (NodeScene::*Frame)()>
void BM_Frame(benchmark::State& state)
{
    NodeScene& scene = Scene();
    scene.frame = kFirstFrame;
    for (auto _ : state) (scene.*Frame)();
    state.counters["verts"] = scene.Vertices();
}
BENCHMARK_TEMPLATE(BM_Frame, &NodeScene::NodeFrame)
    ->Name("BM_NodeOutputFrame")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kFramesPerRun);
BENCHMARK_TEMPLATE(BM_Frame, &NodeScene::CoreFrame)
    ->Name("BM_CoreTrackFrame")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kFramesPerRun);
BENCHMARK_TEMPLATE(BM_Frame, &NodeScene::HostFrame)
    ->Name("BM_NodeWithoutTracks")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kFramesPerRun);

void PrintRatio()
{
    NodeScene& scene = Scene();
    // The three kinds run interleaved over the same times, so that each pair of figures saw the
    // same machine; the cost of a frame depends on the keys around its time.
    double node = 1e30, core = 1e30, host = 1e30;
    for (int i = 0; i < 15; ++i) {
        const int before = kFirstFrame + 137 * i;
        auto at = [&](void (NodeScene::*frame)()) {
            scene.frame = before;
            return BestMs([&] { (scene.*frame)(); }, 1);
        };
        node = std::min(node, at(&NodeScene::NodeFrame));
        core = std::min(core, at(&NodeScene::CoreFrame));
        host = std::min(host, at(&NodeScene::HostFrame));
    }
    std::printf("\n%d vertices, %d targets, %d tracks: node frame %.2f ms, core frame %.2f ms, overhead %.3f"
                " (the node's own part %.2f ms)\n",
                scene.Vertices(), kTargets, kTracks, node, core, node / core, host);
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
