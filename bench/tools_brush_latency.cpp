// Event-to-redraw latency of the sculpt tool: one brush move during a pull stroke on a plane of
// 1,000,000 vertices with a brush gathering about 2% of them, from the delivery of the Qt mouse
// event to the view's widget to the end of the view's redraw on the offscreen GL context (the
// redraw ends with glFinish). The move passes through the tool's event watcher (hit test, cursor
// move, the node's stroke step) and the host's drag delivery (the tool redraws the view).
//
// Beside it, in the same run and on the same scene: the redraw alone (the view refreshed with no
// event) and a hover move (the watcher's hit test and cursor move, no stroke; the host redraws the
// moved cursor once its queue is empty, as it does after any event that changed the scene).
//
// Rows report the median and the 95th percentile of the per-move times as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <reze/M3dView.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MSelectionList.h>

#include "bench/BenchGrid.h"
#include "bench/SculptNodeSession.h"
#include "commands/MorvekStrokeCmd.h"
#include "core/Commands.h"
#include "core/Host.h"
#include "core/subdiv/KSubdivMesh.h"
#include "dg/BaseTypes.h"
#include "dg/Graph.h"
#include "display/reze/MorvekRefImageCallback.h"
#include "display/reze/MorvekStencilCallback.h"
#include "display/reze/MorvekSurfaceCallback.h"
#include "display/reze/MorvekSurfaceShape.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "reze/util/MorvekBlindData.h"
#include "reze/util/MorvekTypeIds.h"
#include "testing/HostSession.h"
#include "testing/ViewEvents.h"
#include "nodes/common/MorvekCursorState.h"
#include "tools/MorvekToolContext.h"
#include "tools/MorvekToolContextCmd.h"
#include "tools/MorvekToolLocator.h"

using reze::testing::Mouse;
using reze::testing::sendMouse;

namespace {

const int kSide = 999;          // (kSide + 1)^2 = 1,000,000 vertices
const double kWidth = 20.0;     // world units
const double kBrushShare = 0.02;
const int kMovesPerRow = 60;

using DorvantaSDK::bench::Percentile;

reze::testing::HostSession::Options Interactive()
{
    reze::testing::HostSession::Options o;
    o.interactive = true;
    return o;
}

struct Scene {
    reze::testing::HostSession session{Interactive()};
    MorvekNode2* node = nullptr;
    int brushed = 0;
    int step = 0;

    Scene()
    {
        reze::Graph& g = session.host().graph();
        DorvantaSDK::bench::RegisterSculptNode(g);
        MFn::Type api;
        const char* base = reze::baseTypeFor(MPxNode::kSurfaceShape, &api);
        g.registerNodeType("MorvekSurface", MorvekTypeIds::kSurfaceShape, MorvekSurfaceShape::creator,
                           MorvekSurfaceShape::initialize, MPxNode::kSurfaceShape, api, base, nullptr);
        base = reze::baseTypeFor(MPxNode::kLocatorNode, &api);
        g.registerNodeType("morvekTool", MorvekTypeIds::kToolLocator, MorvekToolLocator::creator,
                           MorvekToolLocator::initialize, MPxNode::kLocatorNode, api, base, nullptr);
        reze::Commands& c = session.host().commands();
        c.registerCommand("MorvekToolContext", MorvekToolContextCmd::creator, nullptr, true, nullptr);
        c.registerCommand("MorvekStroke", MorvekStrokeCmd::creator, nullptr, false, nullptr);
        // The UI procedures the tool runs by name.
        for (const char* proc : {"MorvekGetFalloffCurve", "MorvekGetFalloffCurve2"})
            Mel(std::string("global proc string[] ") + proc +
                "() { string $c[]; $c[0] = \"1,0,1\"; $c[1] = \"0,1,1\"; return $c; }");
        Mel("global proc MorvekUpdateBrushPreview() {} global proc MorvekToolContextHotkeys(string $s) {}");

        const std::string side = std::to_string(kSide), width = std::to_string(kWidth);
        Mel("polyPlane -n src -w " + width + " -h " + width + " -sx " + side + " -sy " + side +
            "; createNode transform -n out; createNode mesh -n outShape -p out; createNode MorvekND -n n;"
            "connectAttr srcShape.outMesh n.inputGeom; connectAttr n.outputGeom outShape.inMesh;"
            "connectAttr time1.outTime n.inTime; setAttr src.visibility 0");
        // The camera near enough that the plane fills the view.
        M3dView::active3dView();
        Mel("setAttr persp.translate 11 8.25 11");
        Mel("setAttr n.sculptMode 9; setAttr n.paintPressMult[9] 0.2; setAttr n.toolSize[9] 0.05");
        Mel("select -r outShape; MorvekToolContext MorvekToolContext1; setToolTo MorvekToolContext1");
        MSelectionList sel;
        sel.add("n");
        MObject object;
        sel.getDependNode(0, object);
        node = static_cast<MorvekNode2*>(MFnDependencyNode(object).userNode());

        // The tool size whose world radius gathers 2% of the plane at the circle's distance.
        const double want = std::sqrt(kBrushShare * kWidth * kWidth / M_PI);
        for (int i = 0; i < 3; ++i) {
            Hover();
            const double r = MorvekCursorState::radius();
            const float size = Tool()->getToolSize();
            if (r > 0.0) Tool()->setToolSize(float(size * want / r), -1);
        }
        Hover();
        // One stroke step to count the vertices it moves.
        const std::vector<DorvantaSDK::KPoint3> before = Delta();
        Press();
        Drag();
        const std::vector<DorvantaSDK::KPoint3> after = Delta();
        Release();
        for (size_t i = 0; i < before.size() && i < after.size(); ++i)
            if ((before[i] - after[i]).Length() > 0.0f) ++brushed;
        std::printf("plane %d vertices, brush radius %.3f, %d vertices moved by one step\n",
                    node->GetSubdivMesh() ? node->GetSubdivMesh()->GetVertCount() : 0, MorvekCursorState::radius(),
                    brushed);
    }
    ~Scene() { session.mel("setToolTo selectSuperContext"); }

    void Mel(const std::string& text)
    {
        if (!session.mel(text)) std::fprintf(stderr, "%s\n%s\n", text.c_str(), session.lastError().c_str());
    }
    static MorvekToolContext* Tool() { return dynamic_cast<MorvekToolContext*>(GetCurrentToolContext()); }
    std::vector<DorvantaSDK::KPoint3> Delta()
    {
        std::vector<DorvantaSDK::KPoint3> p;
        DorvantaSDK::KSubdivMesh* mesh = node->GetSubdivMesh();
        const int count = mesh ? mesh->GetVertCount() : 0;
        p.reserve(size_t(count));
        for (int i = 0; i < count; ++i) p.push_back(node->GetDeltaVertex(i));
        return p;
    }
    // The next point on a circle of radius 4 around the plane's centre, 64 points a turn, as a
    // port position.
    void Next(int& x, int& y)
    {
        const double a = 2.0 * M_PI * double(step++ % 64) / 64.0;
        M3dView::active3dView().worldToView(MPoint(4.0 * std::cos(a), 0.0, 4.0 * std::sin(a)), x, y);
    }
    bool Hover()
    {
        int x, y;
        Next(x, y);
        return sendMouse(Mouse::Move, x, y, Qt::NoButton);
    }
    bool Drag()
    {
        int x, y;
        Next(x, y);
        return sendMouse(Mouse::Move, x, y, Qt::LeftButton);
    }
    void Press()
    {
        int x, y;
        Next(x, y);
        sendMouse(Mouse::Move, x, y, Qt::NoButton);
        sendMouse(Mouse::Press, x, y);
    }
    void Release()
    {
        int x, y;
        Next(x, y);
        sendMouse(Mouse::Release, x, y);
    }
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

template <class F>
void Measure(benchmark::State& state, F run)
{
    std::vector<double> samples;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["median_ms"] = Percentile(samples, 0.5);
    state.counters["p95_ms"] = Percentile(samples, 0.95);
    state.counters["brushed"] = GetScene().brushed;
}

// One move of a running stroke: event delivery, watcher, stroke step, drag redraw.
void BM_BrushMoveToRedraw(benchmark::State& state)
{
    Scene& scene = GetScene();
    scene.Press();
    Measure(state, [&] { scene.Drag(); });
    scene.Release();
}
BENCHMARK(BM_BrushMoveToRedraw)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kMovesPerRow);

// The redraw alone, as the drag asks for it.
void BM_RedrawOnly(benchmark::State& state)
{
    GetScene();
    Measure(state, [] { M3dView::active3dView().refresh(true, false); });
}
BENCHMARK(BM_RedrawOnly)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kMovesPerRow);

// A move with no button held: the watcher's hit test and cursor move, and the host's redraw.
void BM_HoverMove(benchmark::State& state)
{
    Scene& scene = GetScene();
    Measure(state, [&] { scene.Hover(); });
}
BENCHMARK(BM_HoverMove)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kMovesPerRow);

}  // namespace

BENCHMARK_MAIN();
