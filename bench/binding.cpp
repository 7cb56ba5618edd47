// Host mesh round trip: a host mesh of 224 x 224 quads (100,352 triangles)
// read into the core with its polygon map (and plainly, as a node reads its
// pre-deformation input), subdivided to three quad levels,
// and the finest level (3.2 million quads) handed back to the host as a mesh
// of quads. Beside it runs the floor of the same trip: the same arrays copied
// plainly, i.e. the input's points and loops read out of the host and a host
// mesh made from ready arrays of the output's size. The closing table prints
// each step, the whole trip, the copy, and the ratios of the trip (with and
// without the subdivision) to the copy.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include <reze/MFloatPointArray.h>
#include <reze/MFnMesh.h>
#include <reze/MFnMeshData.h>
#include <reze/MIntArray.h>
#include <reze/MPointArray.h>

#include "bench/BenchGrid.h"
#include "bench/HostGrid.h"
#include "core/foundation/KEdgeListFlagged.h"
#include "reze/binding/MKMesh.h"
#include "reze/binding/MKSubdivMesh.h"
#include "testing/HostSession.h"

using DorvantaSDK::KEdgeListFlagged;
using DorvantaSDK::KMesh;
using DorvantaSDK::bench::BestMs;
using DorvantaSDK::bench::PeakRssMB;

namespace {

const int kSide = 224;
const int kLevels = 3;

reze::testing::HostSession& Session()
{
    static reze::testing::HostSession session;
    return session;
}

// The input: a waved grid of quads as host mesh data.
const MObject& Input()
{
    static MObject data;
    if (data.isNull()) {
        Session();
        data = DorvantaSDK::bench::MakeHostGrid(kSide);
    }
    return data;
}

std::unique_ptr<MKSubdivMesh> Read()
{
    MKPoly2Faces map;
    std::unique_ptr<MKSubdivMesh> m(new MKSubdivMesh(Input(), map));
    benchmark::DoNotOptimize(map.data());
    return m;
}

// Quad levels as the sculpt object adds them without topology caches.
void Subdivide(MKSubdivMesh& m)
{
    for (int i = 0; i < kLevels; ++i) {
        KMesh* finest = m.GetTopLevelMesh();
        KEdgeListFlagged edges(finest);
        m.SubdivideQuads(true, false, &edges);
        delete finest;
    }
}

// The output with its coupling computed afresh.
void Output(MKSubdivMesh& m)
{
    m.sortTriFacesForCoupling(-1);
    MObject out = m.CreateMeshDataObject(Input(), -1, true);
    benchmark::DoNotOptimize(out);
}

const std::unique_ptr<MKSubdivMesh>& Subdivided()
{
    static std::unique_ptr<MKSubdivMesh> m;
    if (!m) {
        m = Read();
        Subdivide(*m);
    }
    return m;
}

// The output's arrays, made once, for the copy.
struct OutputArrays {
    MFloatPointArray points;
    MIntArray counts, connects;
};
const OutputArrays& ReadyOutput()
{
    static OutputArrays arrays;
    if (arrays.counts.length() == 0) Subdivided()->GetMeshArrays(arrays.points, arrays.counts, arrays.connects, -1, true);
    return arrays;
}

// The floor: the input's arrays copied out, and a host mesh made from the
// output's arrays.
void PlainCopy()
{
    MFnMesh in(Input());
    MPointArray points;
    MIntArray counts, loops;
    in.getPoints(points);
    in.getVertices(counts, loops);
    std::vector<float> xyz(3 * static_cast<size_t>(points.length()));
    for (unsigned i = 0; i < points.length(); ++i) {
        xyz[3 * i] = float(points[i].x);
        xyz[3 * i + 1] = float(points[i].y);
        xyz[3 * i + 2] = float(points[i].z);
    }
    std::vector<int> copied(loops.vec());
    benchmark::DoNotOptimize(xyz.data());
    benchmark::DoNotOptimize(copied.data());
    const OutputArrays& a = ReadyOutput();
    MFnMeshData dataFn;
    MObject data = dataFn.create();
    MFnMesh().create(static_cast<int>(a.points.length()), static_cast<int>(a.counts.length()), a.points, a.counts,
                     a.connects, data);
    benchmark::DoNotOptimize(data);
}

void RoundTrip()
{
    std::unique_ptr<MKSubdivMesh> m = Read();
    Subdivide(*m);
    Output(*m);
}

void BM_Read(benchmark::State& state)
{
    Input();
    for (auto _ : state) benchmark::DoNotOptimize(Read());
}
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);

// The plain reader (triangles and points, no polygon map), as a node reads its pre-deformation
// input.
void BM_PlainRead(benchmark::State& state)
{
    Input();
    for (auto _ : state) {
        MKMesh m(Input());
        benchmark::DoNotOptimize(m.GetFace(0));
    }
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

void BM_Output(benchmark::State& state)
{
    MKSubdivMesh& m = *Subdivided();
    for (auto _ : state) Output(m);
    state.counters["out_polygons"] = double(ReadyOutput().counts.length());
}
BENCHMARK(BM_Output)->Unit(benchmark::kMillisecond);

void BM_RoundTrip(benchmark::State& state)
{
    Input();
    for (auto _ : state) RoundTrip();
    state.counters["peak_rss_MB"] = PeakRssMB();
}
BENCHMARK(BM_RoundTrip)->Unit(benchmark::kMillisecond);

void BM_PlainCopy(benchmark::State& state)
{
    ReadyOutput();
    for (auto _ : state) PlainCopy();
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);

void PrintRatios()
{
    MKSubdivMesh& fine = *Subdivided();
    const double read = BestMs([] { Read(); }, 3);
    const double subdivide = BestMs([] { Subdivide(*Read()); }, 3) - read;
    const double output = BestMs([&] { Output(fine); }, 3);
    const double coupling = BestMs([&] { fine.sortTriFacesForCoupling(-1); }, 3);
    const double trip = BestMs(RoundTrip, 3);
    const double copy = BestMs(PlainCopy, 3);
    std::printf("\nHost mesh round trip, %d triangles in, %u quads out (best of 3, ms)\n",
                2 * kSide * kSide, ReadyOutput().counts.length());
    std::printf("%10s %10s %10s %10s %12s %12s %14s %16s\n", "read", "subdivide", "output", "(coupling)",
                "round trip", "plain copy", "trip / copy", "(read+out)/copy");
    std::printf("%10.1f %10.1f %10.1f %10.1f %12.1f %12.1f %14.2f %16.2f\n", read, subdivide, output, coupling, trip,
                copy, trip / copy, (read + output) / copy);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRatios();
    return 0;
}
