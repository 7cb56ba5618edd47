// Quad subdivision speed: one to four smoothed quad levels from a 10,000-face
// grid (100 x 50 squares), as output faces per second, in two forms: every
// square's two triangles flagged as a split quad (paired again, four quads
// per pair), and plain triangles (three quads each). When the reference
// subdivision library is installed, its uniform Catmull-Clark refinement of
// the same mesh (the squares as quads, or the triangles) runs beside it and
// the closing table prints the ratio of the two times,
// wall-clock and processor time (every thread of the process: on a loaded
// machine the work a run needs). --ratios=0 skips the table (to profile a
// row).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchGrid.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KParallelFor.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KSubdivMesh.h"

#ifdef DORVANTA_HAVE_OSD
#include "bench/BenchReference.h"
#endif

using namespace DorvantaSDK;

namespace {

using bench::BestWallAndCpuMs;
using bench::MakeGrid;
using bench::PeakRssMB;

const KMesh& Mesh(int quads)
{
    static std::unique_ptr<KMesh> split = MakeGrid(100, 50, true);
    static std::unique_ptr<KMesh> plain = MakeGrid(100, 50, false);
    return quads ? *split : *plain;
}

const char* MeshName(int quads) { return quads ? "grid10k split quads" : "grid10k triangles"; }

// Each level turns a pair into 8 triangles and a lone triangle into 6.
long OutputFaces(int quads, int levels)
{
    long n = Mesh(quads).GetFaceCount();
    n = quads ? n * 4 : n * 6;
    for (int i = 1; i < levels; ++i) n *= 4;
    return n;
}

void RunOurs(const KMesh& base, int levels, bool cached)
{
    KSubdivMesh m(base);
    std::vector<std::unique_ptr<KQuadLevelTopoCache> > caches;
    for (int i = 0; i < levels; ++i) {
        if (cached) {
            caches.emplace_back(new KQuadLevelTopoCache(i, true, true));
            m.SubdivideQuadsCached(true, true, caches.back().get());
        } else {
            m.SubdivideQuads(true, true, nullptr);
        }
    }
    benchmark::DoNotOptimize(m.GetGlobalVert(m.GetVertCount() - 1));
}

void BM_SubdivideQuads(benchmark::State& state)
{
    const int quads = (int)state.range(0), levels = (int)state.range(1);
    const bool cached = state.range(2) != 0;
    const KMesh& base = Mesh(quads);
    for (auto _ : state) RunOurs(base, levels, cached);
    state.SetLabel(std::string(MeshName(quads)) + (cached ? " cached" : ""));
    state.counters["out_faces/s"] =
        benchmark::Counter((double)OutputFaces(quads, levels), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_MB"] = PeakRssMB();
}
BENCHMARK(BM_SubdivideQuads)
    ->ArgsProduct({{1, 0}, {1, 2, 3, 4}, {0, 1}})
    ->ArgNames({"quads", "levels", "cached"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#ifdef DORVANTA_HAVE_OSD
void RunReference(const KMesh& base, int levels, bool quads)
{
    std::vector<int> perFace;
    std::vector<OpenSubdiv::Far::Index> corners;
    const int nf = base.GetFaceCount();
    if (quads) {
        for (int f = 0; f + 1 < nf; f += 2) {
            const KMeshFace *a = base.GetFace(f), *b = base.GetFace(f + 1);
            perFace.push_back(4);
            // (a, b, d) and (a, d, c): the square a, b, d, c.
            corners.insert(corners.end(), {a->v[0], a->v[1], a->v[2], b->v[2]});
        }
    } else {
        for (int f = 0; f < nf; ++f) {
            perFace.push_back(3);
            for (int c = 0; c < 3; ++c) corners.push_back(base.GetFace(f)->v[c]);
        }
    }
    bench::RefineWithReference(base, perFace, corners, OpenSubdiv::Sdc::SCHEME_CATMARK, levels);
}

void BM_ReferenceCatmark(benchmark::State& state)
{
    const int quads = (int)state.range(0), levels = (int)state.range(1);
    const KMesh& base = Mesh(quads);
    for (auto _ : state) RunReference(base, levels, quads != 0);
    state.SetLabel(std::string(MeshName(quads)) + " reference Catmull-Clark");
    state.counters["out_faces/s"] =
        benchmark::Counter((double)OutputFaces(quads, levels), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_MB"] = PeakRssMB();
}
BENCHMARK(BM_ReferenceCatmark)
    ->ArgsProduct({{1, 0}, {1, 2, 3, 4}})
    ->ArgNames({"quads", "levels"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void PrintRatios()
{
    std::printf("\nQuad levels against the reference (best of 5, %d workers; cpu: processor time of every thread)\n", KParallelWorkerCount());
    std::printf("%-22s %6s %12s %12s %12s %8s %10s %10s %8s\n", "mesh", "levels", "out faces", "ours ms", "ref ms", "ratio",
                "ours cpu", "ref cpu", "ratio");
    for (int quads = 1; quads >= 0; --quads)
        for (int levels = 1; levels <= 4; ++levels) {
            const KMesh& base = Mesh(quads);
            const bench::BestTimes ours = BestWallAndCpuMs([&] { RunOurs(base, levels, false); });
            const bench::BestTimes ref = BestWallAndCpuMs([&] { RunReference(base, levels, quads != 0); });
            std::printf("%-22s %6d %12ld %12.2f %12.2f %8.2f %10.2f %10.2f %8.2f\n", MeshName(quads), levels, OutputFaces(quads, levels),
                        ours.wallMs, ref.wallMs, ours.wallMs / ref.wallMs, ours.cpuMs, ref.cpuMs,
                        ours.cpuMs / ref.cpuMs);
        }
}
#else
void PrintRatios() { std::printf("\nThe reference subdivision library is not installed: no ratios.\n"); }
#endif

}  // namespace

int main(int argc, char** argv)
{
    // --ratios=0 skips the closing table (to profile a single row).
    const bool ratios = !bench::TakeFlag(argc, argv, "--ratios=0");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (ratios) PrintRatios();
    return 0;
}
