// Face-centroid smoothing speed: whole-mesh passes of KMeshSmoother on a
// triangulated grid (per-vertex gathers on the worker pool) beside a plain
// single-threaded pass over the faces computing the same values, and a
// brush-sized region pass, which must cost in proportion to its lists.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/foundation/KMesh.h"
#include "core/foundation/KMeshSmoother.h"
#include "bench/BenchGrid.h"

using namespace DorvantaSDK;

namespace {

using bench::MakeGrid;

void BM_SmoothWholeMesh(benchmark::State& state)
{
    auto grid = MakeGrid((int)state.range(0));
    KMeshSmoother s(grid.get());
    for (auto _ : state) {
        s.Reload(grid.get());
        s.Smooth(4, true);
        benchmark::DoNotOptimize(s.GetValues());
    }
    state.SetItemsProcessed(state.iterations() * 4 * (int64_t)grid->GetVertCount());
}
BENCHMARK(BM_SmoothWholeMesh)->Arg(200)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();

// The single-threaded peer: scatter every face's centroid to its corners.
void BM_SmoothFaceScatterPeer(benchmark::State& state)
{
    auto grid = MakeGrid((int)state.range(0));
    const int nv = grid->GetVertCount(), nf = grid->GetFaceCount();
    std::vector<KPoint3> values(nv), acc(nv);
    std::vector<int> counts(nv);
    for (auto _ : state) {
        for (int v = 0; v < nv; ++v) values[v] = *grid->GetVert(v);
        for (int it = 0; it < 4; ++it) {
            for (int f = 0; f < nf; ++f) {
                const KMeshFace* face = grid->GetFace(f);
                KPoint3 c = (values[face->v[0]] + values[face->v[1]] + values[face->v[2]]) * 0.33333334f;
                for (int k = 0; k < 3; ++k) {
                    acc[face->v[k]] += c;
                    ++counts[face->v[k]];
                }
            }
            for (int v = 0; v < nv; ++v) {
                if (counts[v]) values[v] = acc[v] / (float)counts[v];
                acc[v] = KPoint3();
                counts[v] = 0;
            }
        }
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * 4 * (int64_t)nv);
}
BENCHMARK(BM_SmoothFaceScatterPeer)->Arg(200)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();

// A brush region of about 40 x 40 vertices in a 600 x 600 grid.
void BM_SmoothRegion(benchmark::State& state)
{
    const int n = 600, r = 20;
    auto grid = MakeGrid(n);
    std::vector<int> faces, verts;
    for (int y = n / 2 - r; y < n / 2 + r; ++y)
        for (int x = n / 2 - r; x < n / 2 + r; ++x) {
            faces.push_back(2 * (y * n + x));
            faces.push_back(2 * (y * n + x) + 1);
            verts.push_back(y * (n + 1) + x);
        }
    KMeshSmoother s(grid.get());
    for (auto _ : state) {
        s.SmoothRegion(4, faces, verts, true);
        benchmark::DoNotOptimize(s.GetValues());
    }
    state.SetItemsProcessed(state.iterations() * 4 * (int64_t)verts.size());
}
BENCHMARK(BM_SmoothRegion)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
