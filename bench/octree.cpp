// Octree speed: building over a million faces, ray picks against a scan of
// every face, brush-sized sphere gathers and the refit after a stroke.

#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "core/foundation/KCoreSettings.h"
#include "core/foundation/KGeometry.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KOctTree.h"

using namespace DorvantaSDK;

namespace {

// A closed, lumpy sphere of radius about 1 with 2 * segs * (rings - 1) faces.
std::unique_ptr<KMesh> MakeSphere(int rings, int segs)
{
    int nv = 2 + (rings - 1) * segs, nf = 2 * segs * (rings - 1);
    std::unique_ptr<KMesh> m(new KMesh(nv, nf));
    KPoint3* v = m->GetVerts();
    v[0] = KPoint3(0, 0, 1);
    v[nv - 1] = KPoint3(0, 0, -1);
    for (int r = 1; r < rings; ++r) {
        double th = M_PI * r / rings;
        for (int s = 0; s < segs; ++s) {
            double ph = 2 * M_PI * s / segs;
            double rr = 1.0 + 0.1 * std::sin(5 * ph) * std::sin(3 * th);
            v[1 + (r - 1) * segs + s] =
                KPoint3(rr * std::sin(th) * std::cos(ph), rr * std::sin(th) * std::sin(ph), rr * std::cos(th));
        }
    }
    KMeshFace* f = m->GetFaces();
    int n = 0;
    auto ring = [&](int r, int s) { return 1 + (r - 1) * segs + (s % segs); };
    for (int s = 0; s < segs; ++s, ++n) f[n] = KMeshFace(0, ring(1, s), ring(1, s + 1), n);
    for (int r = 1; r < rings - 1; ++r) {
        for (int s = 0; s < segs; ++s) {
            int a = ring(r, s), b = ring(r, s + 1), c = ring(r + 1, s), d = ring(r + 1, s + 1);
            f[n] = KMeshFace(a, c, b, n);
            ++n;
            f[n] = KMeshFace(b, c, d, n);
            ++n;
        }
    }
    for (int s = 0; s < segs; ++s, ++n) f[n] = KMeshFace(nv - 1, ring(rings - 1, s + 1), ring(rings - 1, s), n);
    return m;
}

// About a million faces.
const KMesh& BigMesh()
{
    static std::unique_ptr<KMesh> mesh = MakeSphere(708, 708);
    return *mesh;
}

KOctTree& BigTree()
{
    static std::unique_ptr<KOctTree> tree(new KOctTree(BigMesh()));
    return *tree;
}

struct Ray {
    KPoint3 origin, dir;
};

std::vector<Ray> MakeRays(int n)
{
    std::vector<Ray> rays;
    uint32_t s = 12345;
    auto next = [&]() {
        s = s * 1664525u + 1013904223u;
        return float(s >> 8) / float(1u << 24) * 2.0f - 1.0f;
    };
    for (int i = 0; i < n; ++i) {
        KPoint3 o = KPoint3(next(), next(), next()).Normalized() * 4.0f;
        KPoint3 target = KPoint3(next(), next(), next()) * 0.5f;
        rays.push_back({o, (target - o).Normalized()});
    }
    return rays;
}

void BM_OctTreeBuild(benchmark::State& state)
{
    const KMesh& mesh = BigMesh();
    for (auto _ : state) {
        KOctTree tree(mesh);
        benchmark::DoNotOptimize(tree.GetRoot());
    }
    state.counters["faces"] = mesh.GetFaceCount();
}
BENCHMARK(BM_OctTreeBuild)->Unit(benchmark::kMillisecond);

void BM_RayPickOctTree(benchmark::State& state)
{
    KOctTree& tree = BigTree();
    std::vector<Ray> rays = MakeRays(256);
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        const Ray& r = rays[i++ % rays.size()];
        int face;
        float dist;
        KPoint3 p, b;
        hits += tree.IntersectRay(r.origin, r.dir, face, dist, p, b, false);
    }
    state.counters["picks/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["hit ratio"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_RayPickOctTree)->Unit(benchmark::kMicrosecond);

// The same picks by testing every face: the octree's speed-up is the ratio
// of the two picks/s counters.
void BM_RayPickBruteForce(benchmark::State& state)
{
    const KMesh& mesh = BigMesh();
    const KPoint3* v = mesh.GetVerts();
    const KMeshFace* f = mesh.GetFaces();
    std::vector<Ray> rays = MakeRays(256);
    size_t i = 0;
    for (auto _ : state) {
        const Ray& r = rays[i++ % rays.size()];
        float best = FLT_MAX;
        for (int k = 0; k < mesh.GetFaceCount(); ++k) {
            float t;
            KPoint3 p, b;
            if (IntersectRayTriangle(v[f[k].v[0]], v[f[k].v[1]], v[f[k].v[2]], r.origin, r.dir, t, p, b, true) &&
                t < best)
                best = t;
        }
        benchmark::DoNotOptimize(best);
    }
    state.counters["picks/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RayPickBruteForce)->Unit(benchmark::kMillisecond);

// Sphere gathers sized to hold about state.range(0) vertices of the surface.
void BM_SphereGather(benchmark::State& state)
{
    KOctTree& tree = BigTree();
    const KMesh& mesh = BigMesh();
    double density = mesh.GetVertCount() / (4.0 * M_PI);  // vertices per unit area
    float radius = float(std::sqrt(double(state.range(0)) / (M_PI * density)));
    std::vector<Ray> rays = MakeRays(64);
    std::vector<KPoint3> centres;
    for (const Ray& r : rays) {
        int face;
        float dist;
        KPoint3 p, b;
        if (tree.IntersectRay(r.origin, r.dir, face, dist, p, b, false)) centres.push_back(p);
    }
    std::vector<int> verts;
    std::vector<KMeshFace*> faces;
    size_t i = 0, total = 0;
    for (auto _ : state) {
        verts.clear();
        faces.clear();
        tree.GatherSphere(centres[i++ % centres.size()], radius, faces, verts);
        total += verts.size();
    }
    state.counters["verts"] = double(total) / double(state.iterations());
}
BENCHMARK(BM_SphereGather)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A stroke moved 1 % of the vertices; the tree takes the new positions and
// refits every box.
void BM_RefitAfterStroke(benchmark::State& state)
{
    KOctTree& tree = BigTree();
    const KMesh& mesh = BigMesh();
    std::vector<KPoint3> pos(mesh.GetVerts(), mesh.GetVerts() + mesh.GetVertCount());
    int moved = mesh.GetVertCount() / 100;
    float sign = 1.0f;
    for (auto _ : state) {
        state.PauseTiming();
        for (int k = 0; k < moved; ++k) pos[size_t(k) * 100] *= 1.0f + 0.001f * sign;
        sign = -sign;
        state.ResumeTiming();
        tree.UpdateBoundsFrom(pos.data());
    }
    state.counters["moved"] = moved;
}
BENCHMARK(BM_RefitAfterStroke)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
