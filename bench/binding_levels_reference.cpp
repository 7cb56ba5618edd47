// A level added through the sculpt node beside the reference subdivision library's refinement of
// the same mesh to the same level, in one run: the bunny (bunny_uv.obj, 1,839 vertices) going to
// level 2, and a 200k-vertex head (a sphere of 500 x 400 segments) going to level 1. The node's
// levels are added by its subdivide code as a user's MEL sends it ("MorvekSubdivs -newsubdiv");
// the reference refines the positions and one UV set (Catmull-Clark, uniform).
//
// It prints, in this order:
// - cold: the first level add of the process, before anything else ran on it (every page it
//   touches is fresh): what a user meets on the first "-newsubdiv"; beside it the reference's first
//   turn, run in a fresh process of this program that makes the same mesh first, so that it too
//   finds no pages freed by the other. Only the first case listed is truly cold; run with --mesh=head for the head's.
// - the Google-benchmark runs (skip them with --benchmark_filter=NONE);
// - the table: --reps turns of node then reference per case (so that the machine's load falls on
//   both alike), medians of each, the ratio, the node's minor page faults per turn and the split
//   of the node's time and page faults by step;
// - scaling: the node's median time with the worker pool held to 1, 2, 4 and 8 threads (up to the
//   processors the process may use). The count is set in the process: the calling thread's
//   processors are narrowed to the first N it may use, and a pass of the pool wakes no more
//   workers than the caller has processors, so N threads run each pass (the workers themselves
//   stay free to run on any processor). --scaling-reps=N turns per count (0 skips it).
//
// Release build, from the source tree:
//     cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
//     cmake --build build/release --target bench_binding_levels_reference
//     build/release/bench/bench_binding_levels_reference [--reps=N] [--scaling-reps=N]
//         [--mesh=bunny|head] [--benchmark_filter=NONE]
// Compare runs on an idle machine, or medians of several processes: the cold figure is one turn.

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

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
// split of each step's time and page faults to `split`.
struct SplitRow {
    std::string step;
    double ms;
    double faults;
};
typedef std::vector<SplitRow> Split;

void AddTo(Split& split, const std::string& step, double ms, double faults)
{
    for (auto& entry : split)
        if (entry.step == step) {
            entry.ms += ms;
            entry.faults += faults;
            return;
        }
    split.push_back({step, ms, faults});
}

// The minor page faults of the process so far (every thread's): a fresh page's first touch.
long MinorFaults()
{
    rusage u;
    return getrusage(RUSAGE_SELF, &u) == 0 ? u.ru_minflt : 0;
}

std::vector<double> NodeLevels(const Case& c, Split* split, long* faults = nullptr)
{
    Made& m = Make(c);
    std::vector<double> ms;
    const long faultsBefore = MinorFaults();
    const std::string name = std::string("n_") + c.name;
    for (int l = 0; l < c.levels; ++l) {
        DorvantaSDK::KStepSplit::Start();
        const long levelFaults = MinorFaults();
        const auto t0 = std::chrono::steady_clock::now();
        Session().Mel("setAttr " + name + ".commnad 97; setAttr " + name + ".execute 1");
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        const long levelFresh = MinorFaults() - levelFaults;
        double marked = 0.0, markedFaults = 0.0;
        const auto steps = DorvantaSDK::KStepSplit::Take();
        const std::vector<long>& stepFaults = DorvantaSDK::KStepSplit::TakenFaults();
        for (size_t i = 0; i < steps.size(); ++i) {
            const double f = i < stepFaults.size() ? (double)stepFaults[i] : 0.0;
            if (split) AddTo(*split, "level " + std::to_string(l + 1) + ": " + steps[i].first, steps[i].second, f);
            marked += steps[i].second;
            markedFaults += f;
        }
        // What no step marks: the code's dispatch through the host.
        if (split)
            AddTo(*split, "level " + std::to_string(l + 1) + ": host and dispatch", ms.back() - marked,
                  (double)levelFresh - markedFaults);
    }
    if (faults) *faults = MinorFaults() - faultsBefore;
    // Back to the base, untimed.
    for (int l = 0; l < c.levels; ++l) m.node->DeleteTopLevelXfn(false);
    return ms;
}

#ifdef DORVANTA_HAVE_OSD
double ReferenceLevels(const Case& c, long* faults = nullptr)
{
    const HostMesh& h = Make(c).mesh;
    const long faultsBefore = MinorFaults();
    const auto t0 = std::chrono::steady_clock::now();
    RefineWithReferenceUV(h.points, h.perFace, h.corners, h.uvs, h.uvCorners, c.levels);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (faults) *faults = MinorFaults() - faultsBefore;
    return ms;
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
    std::printf("%-6s %7s %10s %10s %10s %8s %12s\n", "mesh", "levels", "verts", "node ms", "ref ms", "ratio",
                "node faults");
    for (const Case& c : Cases()) {
        if (!only.empty() && only != c.name) continue;
        Made& m = Make(c);
        std::vector<double> node, ref, faults;
        std::vector<std::vector<double>> perLevel((size_t)c.levels);
        Split split;
        for (int r = 0; r < reps; ++r) {
            long turnFaults = 0;
            const std::vector<double> ms = NodeLevels(c, &split, &turnFaults);
            double total = 0.0;
            for (size_t l = 0; l < ms.size(); ++l) total += ms[l], perLevel[l].push_back(ms[l]);
            node.push_back(total);
            faults.push_back((double)turnFaults);
#ifdef DORVANTA_HAVE_OSD
            ref.push_back(ReferenceLevels(c));
#endif
        }
        const double n = Median(node), f = Median(ref);
        std::printf("%-6s %7d %10d %10.1f %10.1f %8.2f %12.0f\n", c.name, c.levels, (int)m.mesh.points.size() / 3, n,
                    f, f > 0 ? n / f : 0.0, Median(faults));
        for (int l = 0; l < c.levels; ++l)
            std::printf("    level %d: %.1f ms\n", l + 1, Median(perLevel[(size_t)l]));
        std::printf("    split of the node's time by step (mean ms and page faults per turn):\n");
        for (const auto& row : split)
            if (row.ms >= 0.05 * reps)
                std::printf("      %-48s %8.1f %8.0f\n", row.step.c_str(), row.ms / reps, row.faults / reps);
    }
    std::printf("load after: %s\n", Load().c_str());
}

#ifdef DORVANTA_HAVE_OSD
// The reference's first turn in a fresh process of this program (`--cold-reference=MESH`), which
// starts the session and makes the case's mesh as this one did and then refines once: its history
// up to the turn is the node's. In this process it would run on the pages the node's turn has just
// freed and no longer be cold; a forked child would pay a copy for every inherited page it writes.
// Run here when the process cannot be started.
double ColdReference(const Case& c, long& faults)
{
    Make(c);
    std::fflush(stdout);
    // The shell popen runs is /proc/self/exe to itself: the program's own path goes in the command.
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    double ms = -1.0;
    FILE* child = nullptr;
    if (length > 0 && std::strchr(std::string(self, (size_t)length).c_str(), '\'') == nullptr) {
        self[length] = 0;
        child = popen(("'" + std::string(self) + "' --cold-reference=" + c.name).c_str(), "r");
    }
    if (child) {
        char line[256];
        while (std::fgets(line, sizeof line, child))
            if (std::sscanf(line, "cold reference %lf ms %ld faults", &ms, &faults) == 2) break;
        while (std::fgets(line, sizeof line, child)) {
        }
        if (pclose(child) != 0) ms = -1.0;
    }
    return ms >= 0.0 ? ms : ReferenceLevels(c, &faults);
}

// The child's side: the case's mesh made as the parent made it, one refinement, one line.
int RunColdReference(const std::string& name)
{
    for (const Case& c : Cases())
        if (name == c.name) {
            Make(c);
            long faults = 0;
            const double ms = ReferenceLevels(c, &faults);
            std::printf("cold reference %.3f ms %ld faults\n", ms, faults);
            return 0;
        }
    return 1;
}
#endif

// The first turn of each case, node and reference, before any other: the cold figure.
void PrintCold(const std::string& only)
{
    std::printf("\nCold: the first level add of this process (one turn; fresh memory), %d workers, load %s\n",
                DorvantaSDK::KParallelWorkerCount(), Load().c_str());
    std::printf("%-6s %7s %10s %10s %8s %12s %12s\n", "mesh", "levels", "node ms", "ref ms", "ratio", "node faults",
                "ref faults");
    for (const Case& c : Cases()) {
        if (!only.empty() && only != c.name) continue;
        Make(c);
        Split split;
        long faults = 0, refFaults = 0;
        double n = 0.0, f = 0.0;
#ifdef DORVANTA_HAVE_OSD
        f = ColdReference(c, refFaults);
#endif
        for (double ms : NodeLevels(c, &split, &faults)) n += ms;
        std::printf("%-6s %7d %10.1f %10.1f %8.2f %12ld %12ld\n", c.name, c.levels, n, f, f > 0 ? n / f : 0.0, faults,
                    refFaults);
        std::printf("    split of the node's time by step (ms and page faults):\n");
        for (const auto& row : split)
            if (row.ms >= 0.05) std::printf("      %-48s %8.1f %8.0f\n", row.step.c_str(), row.ms, row.faults);
    }
    std::fflush(stdout);
}

// Holds the calling thread to the first `count` processors it may use (all of them with a count
// of 0); false when it cannot. The pool's passes then run on `count` threads.
bool HoldToProcessors(int count, const cpu_set_t& allowed)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && (count == 0 || taken < count); ++cpu)
        if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &set), ++taken;
    return (count == 0 || taken == count) && sched_setaffinity(0, sizeof(set), &set) == 0;
}

// The node's median time per case with the pool held to 1, 2, 4 and 8 threads.
void PrintScaling(int reps, const std::string& only)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (reps < 1 || sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return;
    std::vector<int> counts;
    for (int n : {1, 2, 4, 8})
        if (n <= DorvantaSDK::KParallelWorkerCount()) counts.push_back(n);
    std::printf("\nScaling: the node's median ms over %d turns with the pool held to N threads, load %s\n", reps,
                Load().c_str());
    std::printf("%-6s", "mesh");
    for (int n : counts) std::printf(" %9s%-2d", "N=", n);
    std::printf(" %12s\n", "speed-up");
    for (const Case& c : Cases()) {
        if (!only.empty() && only != c.name) continue;
        std::printf("%-6s", c.name);
        double first = 0.0, last = 0.0;
        for (int n : counts) {
            if (!HoldToProcessors(n, allowed)) {
                std::printf(" %11s", "-");
                continue;
            }
            std::vector<double> turns;
            for (int r = 0; r < reps; ++r) {
                double total = 0.0;
                for (double ms : NodeLevels(c, nullptr)) total += ms;
                turns.push_back(total);
            }
            last = Median(turns);
            if (first == 0.0) first = last;
            std::printf(" %11.1f", last);
        }
        sched_setaffinity(0, sizeof(allowed), &allowed);
        std::printf(" %11.2fx\n", last > 0 ? first / last : 0.0);
    }
    std::printf("load after: %s\n", Load().c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    int reps = 5, scalingReps = 3;
    std::string only;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--reps=", 7) == 0)
            reps = std::max(1, std::atoi(argv[i] + 7));
        else if (std::strncmp(argv[i], "--scaling-reps=", 15) == 0)
            scalingReps = std::max(0, std::atoi(argv[i] + 15));
        else if (std::strncmp(argv[i], "--mesh=", 7) == 0)
            only = argv[i] + 7;
#ifdef DORVANTA_HAVE_OSD
        else if (std::strncmp(argv[i], "--cold-reference=", 17) == 0)
            return RunColdReference(argv[i] + 17);
#endif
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
    PrintCold(only);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintTable(reps, only);
    PrintScaling(scalingReps, only);
    return 0;
}
