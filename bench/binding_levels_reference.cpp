// A level added through the sculpt node beside the reference subdivision library's refinement of
// the same mesh to the same level, in one run: the bunny (bunny_uv.obj, 1,839 vertices) going to
// level 2, and a 200k-vertex head (a sphere of 500 x 400 segments) going to level 1. The node's
// levels are added by its subdivide code as a user's MEL sends it ("MorvekSubdivs -newsubdiv");
// the reference refines the positions and one UV set (Catmull-Clark, uniform). The two are run in
// turn, each repetition both of them, so that the machine's load falls on both alike; the closing
// table prints medians, the ratio, and the split of the node's time by step.
//
//     bench_binding_levels_reference [--reps=N] [--mesh=bunny|head]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include <reze/MFloatArray.h>
#include <reze/MFloatPointArray.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnMesh.h>
#include <reze/MIntArray.h>
#include <reze/MSelectionList.h>

#include "bench/SculptNodeSession.h"
#include "core/foundation/KParallelFor.h"
#include "core/foundation/KStepSplit.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "reze/binding/MKColorDelta.h"

#ifdef DORVANTA_HAVE_OSD
#include "bench/BenchReference.h"
#endif

namespace {

using namespace DorvantaSDK::bench;

struct Case {
    const char* name;
    std::string make;   // MEL that makes the mesh
    int levels;         // the levels added
};

std::vector<Case> Cases()
{
    return {{"bunny", "file -import \"" DORVANTA_SOURCE_DIR "/commands/tests/data/bunny_uv.obj\"", 2},
            {"head", "polySphere -n head -r 1 -sx 500 -sy 400", 1}};
}

// The mesh of the case as the host holds it: points, faces, and the UV set's values per corner.
struct HostMesh {
    std::vector<float> points;
    std::vector<int> perFace, corners;
    std::vector<float> uvs;
    std::vector<int> uvCorners;
};

struct Made {
    MorvekNode2* node = nullptr;
    HostMesh mesh;
};

Made& Make(const Case& c)
{
    static std::map<std::string, Made> made;
    Made& m = made[c.name];
    if (m.node) return m;
    SculptNodeSession& s = Session();
    std::vector<std::string> before, after;
    s.session.melArray("ls -type mesh", before);
    s.Mel(c.make);
    s.session.melArray("ls -type mesh", after);
    std::string shape;
    for (const std::string& a : after)
        if (std::find(before.begin(), before.end(), a) == before.end()) shape = a;
    const std::string nodeName = std::string("n_") + c.name;
    m.node = &s.BoundNode(nodeName, shape);

    MSelectionList sel;
    sel.add(shape.c_str());
    MObject o;
    sel.getDependNode(0, o);
    MFnMesh fn(o);
    MFloatPointArray pts;
    fn.getPoints(pts);
    for (unsigned i = 0; i < pts.length(); ++i)
        for (float f : {pts[i].x, pts[i].y, pts[i].z}) m.mesh.points.push_back(f);
    MIntArray counts, loops, uvCounts, uvIds;
    fn.getVertices(counts, loops);
    fn.getAssignedUVs(uvCounts, uvIds);
    for (unsigned i = 0; i < counts.length(); ++i) m.mesh.perFace.push_back(counts[i]);
    for (unsigned i = 0; i < loops.length(); ++i) m.mesh.corners.push_back(loops[i]);
    for (unsigned i = 0; i < uvIds.length(); ++i) m.mesh.uvCorners.push_back(uvIds[i]);
    MFloatArray u, v;
    fn.getUVs(u, v);
    for (unsigned i = 0; i < u.length(); ++i) m.mesh.uvs.push_back(u[i]), m.mesh.uvs.push_back(v[i]);
    return m;
}

// Adds the case's levels through the node's code; returns each step's milliseconds and adds the
// split of each step's time to `split`.
typedef std::vector<std::pair<std::string, double>> Split;

void AddTo(Split& split, const std::string& step, double ms)
{
    for (auto& entry : split)
        if (entry.first == step) {
            entry.second += ms;
            return;
        }
    split.emplace_back(step, ms);
}

std::vector<double> NodeLevels(const Case& c, Split* split)
{
    Made& m = Make(c);
    std::vector<double> ms;
    const std::string name = std::string("n_") + c.name;
    for (int l = 0; l < c.levels; ++l) {
        DorvantaSDK::KStepSplit::Start();
        const auto t0 = std::chrono::steady_clock::now();
        Session().Mel("setAttr " + name + ".commnad 97; setAttr " + name + ".execute 1");
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        double marked = 0.0;
        for (const auto& step : DorvantaSDK::KStepSplit::Take()) {
            if (split) AddTo(*split, "level " + std::to_string(l + 1) + ": " + step.first, step.second);
            marked += step.second;
        }
        // What no step marks: the code's dispatch through the host.
        if (split) AddTo(*split, "level " + std::to_string(l + 1) + ": host and dispatch", ms.back() - marked);
    }
    // Back to the base, untimed.
    for (int l = 0; l < c.levels; ++l) m.node->DeleteTopLevelXfn(false);
    return ms;
}

#ifdef DORVANTA_HAVE_OSD
double ReferenceLevels(const Case& c)
{
    const HostMesh& h = Make(c).mesh;
    const auto t0 = std::chrono::steady_clock::now();
    RefineWithReferenceUV(h.points, h.perFace, h.corners, h.uvs, h.uvCorners, c.levels);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}
#endif

void BM_NodeLevels(benchmark::State& state, Case c)
{
    Make(c);
    for (auto _ : state) {
        const std::vector<double> ms = NodeLevels(c, nullptr);
        double total = 0.0;
        for (double m : ms) total += m;
        state.SetIterationTime(total / 1000.0);
    }
}

#ifdef DORVANTA_HAVE_OSD
void BM_ReferenceLevels(benchmark::State& state, Case c)
{
    Make(c);
    for (auto _ : state) state.SetIterationTime(ReferenceLevels(c) / 1000.0);
}
#endif

double Median(std::vector<double> v)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

std::string Load()
{
    char text[64] = {0};
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (!std::fgets(text, sizeof text, f)) text[0] = 0;
        std::fclose(f);
    }
    std::string s(text);
    size_t cut = 0;
    for (int fields = 0; fields < 3 && cut != std::string::npos; ++fields) cut = s.find(' ', cut + 1);
    return s.substr(0, cut);
}

// The closing table: reps turns of node then reference per case, medians of each.
void PrintTable(int reps, const std::string& only)
{
    std::printf("\nA level through the node against the reference refinement (positions and one UV set), "
                "medians of %d turns, %d workers, load %s\n",
                reps, DorvantaSDK::KParallelWorkerCount(), Load().c_str());
    std::printf("%-6s %7s %10s %10s %10s %8s\n", "mesh", "levels", "verts", "node ms", "ref ms", "ratio");
    for (const Case& c : Cases()) {
        if (!only.empty() && only != c.name) continue;
        Made& m = Make(c);
        std::vector<double> node, ref;
        std::vector<std::vector<double>> perLevel((size_t)c.levels);
        Split split;
        for (int r = 0; r < reps; ++r) {
            const std::vector<double> ms = NodeLevels(c, &split);
            double total = 0.0;
            for (size_t l = 0; l < ms.size(); ++l) total += ms[l], perLevel[l].push_back(ms[l]);
            node.push_back(total);
#ifdef DORVANTA_HAVE_OSD
            ref.push_back(ReferenceLevels(c));
#endif
        }
        const double n = Median(node), f = Median(ref);
        std::printf("%-6s %7d %10d %10.1f %10.1f %8.2f\n", c.name, c.levels, (int)m.mesh.points.size() / 3, n, f,
                    f > 0 ? n / f : 0.0);
        for (int l = 0; l < c.levels; ++l)
            std::printf("    level %d: %.1f ms\n", l + 1, Median(perLevel[(size_t)l]));
        std::printf("    split of the node's time by step (mean ms per turn):\n");
        for (const auto& row : split)
            if (row.second >= 0.05 * reps) std::printf("      %-48s %8.1f\n", row.first.c_str(), row.second / reps);
    }
    std::printf("load after: %s\n", Load().c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    int reps = 5;
    std::string only;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--reps=", 7) == 0)
            reps = std::max(1, std::atoi(argv[i] + 7));
        else if (std::strncmp(argv[i], "--mesh=", 7) == 0)
            only = argv[i] + 7;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    DorvantaSDK::KStepSplit::Enable(true);
    for (const Case& c : Cases()) {
        if (!only.empty() && only != c.name) continue;
        benchmark::RegisterBenchmark((std::string("NodeLevels/") + c.name).c_str(), BM_NodeLevels, c)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
#ifdef DORVANTA_HAVE_OSD
        benchmark::RegisterBenchmark((std::string("ReferenceLevels/") + c.name).c_str(), BM_ReferenceLevels, c)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
#endif
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintTable(reps, only);
    return 0;
}
