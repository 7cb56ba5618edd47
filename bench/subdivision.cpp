// Triangle subdivision speed: one-to-four levels with and without Loop
// smoothing on a triangulated 100 x 100 grid (20,000 faces) and an icosphere
// of 5,120 faces, one to four levels, as output faces per second. When the
// reference subdivision library is installed, the same Loop refinement
// (uniform refinement plus vertex interpolation) runs beside it and the
// closing table prints the ratio of the two times,
// wall-clock and processor time (every thread of the process: on a loaded
// machine the work a run needs). --ratios=0 skips the table (to profile a
// row).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/foundation/KMesh.h"
#include "core/foundation/KParallelFor.h"
#include "core/subdiv/KSubdivMesh.h"
#include "bench/BenchGrid.h"

#ifdef DORVANTA_HAVE_OSD
#include "bench/BenchReference.h"
#endif

using namespace DorvantaSDK;

namespace {

using bench::BestWallAndCpuMs;
using bench::MakeGrid;
using bench::PeakRssMB;

// An icosahedron split four times (20 x 4^4 = 5,120 faces), its vertices
// pushed onto the unit sphere.
std::unique_ptr<KMesh> MakeIcosphere() { return DorvantaSDK::testing::MakeIcosphere(4); }

const KMesh& Mesh(int which) {
    static std::unique_ptr<KMesh> grid = MakeGrid(100);
    static std::unique_ptr<KMesh> sphere = MakeIcosphere();
    return which == 0 ? *grid : *sphere;
}

const char* MeshName(int which) { return which == 0 ? "grid100" : "icosphere5120"; }

int OutputFaces(int which, int levels) {
    int n = Mesh(which).GetFaceCount();
    for (int i = 0; i < levels; ++i) n *= 4;
    return n;
}

void RunOurs(const KMesh& base, int levels, bool smooth) {
    KSubdivMesh m(base);
    for (int i = 0; i < levels; ++i) m.Subdivide(smooth, true);
    benchmark::DoNotOptimize(m.GetGlobalVert(m.GetVertCount() - 1));
}

void BM_Subdivide(benchmark::State& state) {
    const int which = (int)state.range(0), levels = (int)state.range(1);
    const bool smooth = state.range(2) != 0;
    const KMesh& base = Mesh(which);
    for (auto _ : state) RunOurs(base, levels, smooth);
    state.SetLabel(std::string(MeshName(which)) + (smooth ? " smooth" : " plain"));
    state.counters["out_faces/s"] =
        benchmark::Counter((double)OutputFaces(which, levels), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_MB"] = PeakRssMB();
}
BENCHMARK(BM_Subdivide)
    ->ArgsProduct({{0, 1}, {1, 2, 3, 4}, {0, 1}})
    ->ArgNames({"mesh", "levels", "smooth"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#ifdef DORVANTA_HAVE_OSD
void RunReference(const KMesh& base, int levels) {
    std::vector<int> perFace((size_t)base.GetFaceCount(), 3);
    std::vector<OpenSubdiv::Far::Index> corners;
    corners.reserve(3 * (size_t)base.GetFaceCount());
    for (int f = 0; f < base.GetFaceCount(); ++f)
        for (int c = 0; c < 3; ++c) corners.push_back(base.GetFace(f)->v[c]);
    bench::RefineWithReference(base, perFace, corners, OpenSubdiv::Sdc::SCHEME_LOOP, levels);
}

void BM_ReferenceLoop(benchmark::State& state) {
    const int which = (int)state.range(0), levels = (int)state.range(1);
    const KMesh& base = Mesh(which);
    for (auto _ : state) RunReference(base, levels);
    state.SetLabel(std::string(MeshName(which)) + " reference Loop");
    state.counters["out_faces/s"] =
        benchmark::Counter((double)OutputFaces(which, levels), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_MB"] = PeakRssMB();
}
BENCHMARK(BM_ReferenceLoop)
    ->ArgsProduct({{0, 1}, {1, 2, 3, 4}})
    ->ArgNames({"mesh", "levels"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void PrintRatios() {
    std::printf("\nLoop levels against the reference (best of 5, %d workers; cpu: processor time of every thread)\n", KParallelWorkerCount());
    std::printf("%-15s %6s %12s %12s %12s %8s %10s %10s %8s\n", "mesh", "levels", "out faces", "ours ms", "ref ms", "ratio",
                "ours cpu", "ref cpu", "ratio");
    for (int which = 0; which < 2; ++which)
        for (int levels = 1; levels <= 4; ++levels) {
            const KMesh& base = Mesh(which);
            const bench::BestTimes ours = BestWallAndCpuMs([&] { RunOurs(base, levels, true); });
            const bench::BestTimes ref = BestWallAndCpuMs([&] { RunReference(base, levels); });
            std::printf("%-15s %6d %12d %12.2f %12.2f %8.2f %10.2f %10.2f %8.2f\n", MeshName(which), levels, OutputFaces(which, levels),
                        ours.wallMs, ref.wallMs, ours.wallMs / ref.wallMs, ours.cpuMs, ref.cpuMs,
                        ours.cpuMs / ref.cpuMs);
        }
}
#else
void PrintRatios() { std::printf("\nThe reference subdivision library is not installed: no ratios.\n"); }
#endif

}  // namespace

int main(int argc, char** argv) {
    // --ratios=0 skips the closing table (to profile a single row).
    const bool ratios = !bench::TakeFlag(argc, argv, "--ratios=0");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (ratios) PrintRatios();
    return 0;
}
