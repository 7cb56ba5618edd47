// Paint texture passes over a brush-sized dirty rectangle and display-cache
// recomputation after a stroke step, both on their worker pools.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/foundation/KMesh.h"
#include "core/subdiv/KSubdivMesh.h"
#include "display/core/KDisplayCache.h"
#include "maps/core/tests/TestTexture.h"

using namespace DorvantaSDK;

namespace {

// A 2048 x 2048 texture with a round brush of the given radius (in texels)
// weighted around its centre.
std::unique_ptr<TestTexture> BrushedTexture(int radius)
{
    const int side = 2048;
    std::unique_ptr<TestTexture> t(new TestTexture());
    std::vector<unsigned char> img(static_cast<size_t>(side) * side * 4);
    // Bits 24 to 31 of the product become the byte, so k = 1 gives 158 and k = 2 gives 60: the
    // image is varied yet the same on each run.
    for (size_t k = 0; k < img.size(); ++k) img[k] = static_cast<unsigned char>((k * 2654435761u) >> 24);
    t->FillFromPixels(img.data(), side, side, 0);
    t->SaveStrokeStart();
    for (int r = -radius; r <= radius; ++r)
        for (int c = -radius; c <= radius; ++c) {
            // Distance from the centre as a fraction of the radius. A radius up to 1024 keeps the
            // weighed texels inside the image; a radius of 0 gives NaN, which fails the test
            // below, so nothing is weighed.
            const float d = std::sqrt(static_cast<float>(r * r + c * c)) / radius;
            // The weight falls linearly from 1 at the centre: with radius 32, a texel 16 away gets
            // 0.5. The rim and the corners of the square get none.
            if (d < 1.0f) t->Weigh(1024 + r, 1024 + c, 1.0f - d);
        }
    return t;
}

void BM_TextureBlur(benchmark::State& state)
{
    auto t = BrushedTexture(static_cast<int>(state.range(0)));
    KNodePaintSettings s;
    for (auto _ : state) benchmark::DoNotOptimize(t->BlurWith(s, nullptr));
}
BENCHMARK(BM_TextureBlur)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond);

void BM_TexturePaint(benchmark::State& state)
{
    auto t = BrushedTexture(static_cast<int>(state.range(0)));
    KNodePaintSettings s;
    for (auto _ : state) benchmark::DoNotOptimize(t->PaintColorWith(0.5f, KPoint3(1, 0, 0), s, nullptr));
}
BENCHMARK(BM_TexturePaint)->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond);

// A bumpy n x n grid split into triangles.
std::unique_ptr<KSubdivMesh> Grid(int n, float height)
{
    KMesh m(n * n, 2 * (n - 1) * (n - 1));
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) m.SetVert(r * n + c, KPoint3(c, r, height * std::sin(c * 0.1f) * std::cos(r * 0.1f)));
    // Faces are numbered cell by cell, two per cell, row by row. BM_DisplayCalcChanged computes
    // face indices from this order, so the two must change together.
    int f = 0;
    for (int r = 0; r + 1 < n; ++r)
        for (int c = 0; c + 1 < n; ++c) {
            const int a = r * n + c;
            // Both triangles share the diagonal from a to a + n + 1: for n = 708 the first cell
            // gives (0, 1, 709) and (0, 709, 708).
            m.SetFace(f, KMeshFace(a, a + 1, a + n + 1, f));
            ++f;
            m.SetFace(f, KMeshFace(a, a + n + 1, a + n, f));
            ++f;
        }
    return std::unique_ptr<KSubdivMesh>(new KSubdivMesh(m));
}

void BM_DisplayCalcAll(benchmark::State& state)
{
    // The same n gives both meshes the same vertex and face numbering; height 0 makes the second
    // one flat.
    auto source = Grid(708, 3.0f), delta = Grid(708, 0.0f);
    KDisplayCache cache(nullptr, source.get(), delta.get(), static_cast<KColorDelta*>(nullptr));
    cache.SetLevel(0);
    for (auto _ : state) cache.CalcAll();
}
BENCHMARK(BM_DisplayCalcAll)->Unit(benchmark::kMillisecond);

// One stroke step: a brush of the given radius (in grid cells) moved every
// vertex and face under it.
void BM_DisplayCalcChanged(benchmark::State& state)
{
    // The radius may be at most 352, since the last row and column of cells is n - 2 = 706.
    const int n = 708, radius = static_cast<int>(state.range(0));
    auto source = Grid(n, 3.0f), delta = Grid(n, 0.0f);
    KDisplayCache cache(nullptr, source.get(), delta.get(), static_cast<KColorDelta*>(nullptr));
    cache.SetLevel(0);
    // One full pass before the timed loop, so that the iterations time only the partial one.
    cache.CalcAll();
    for (auto _ : state) {
        cache.ResetChanged();
        // The marked region is a full square: radius 20 marks 41 x 41 = 1681 vertices and 3362
        // faces. The marking is timed too.
        for (int r = n / 2 - radius; r <= n / 2 + radius; ++r)
            for (int c = n / 2 - radius; c <= n / 2 + radius; ++c) {
                cache.VertChanged(r * n + c);
                // A row has n vertices but n - 1 cells, hence the different strides: at r = c =
                // 354 the vertex is 250986 and the faces are 501264 and 501265.
                cache.FaceChanged(2 * (r * (n - 1) + c));
                cache.FaceChanged(2 * (r * (n - 1) + c) + 1);
            }
        cache.CalcChanged(true);
    }
}
BENCHMARK(BM_DisplayCalcChanged)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
