// Octree speed: building over a million faces on one worker and on all, ray picks against a scan
// of every face, brush-sized sphere gathers, and the refit after a stroke against a whole refit.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/KCoreSettings.h"
#include "core/foundation/KGeometry.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KOctTree.h"
#include "core/foundation/KParallelFor.h"
#include "core/foundation/KFalloffCache.h"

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

// Processor time of every thread of the process so far, in milliseconds.
double ProcessCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
            double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-3);
}

// Argument 1: the whole tree on the calling thread, as one subtree; 0: on every worker. The
// counter all_cpu_ms is the processor time of all threads together per build: beside the
// one-thread row it shows what working in parallel costs in all.
void BM_OctTreeBuild(benchmark::State& state)
{
    const KMesh& mesh = BigMesh();
    const int saved = GetOctTreeParallelFaces();
    const bool one = state.range(0) == 1;
    if (one) SetOctTreeParallelFaces(INT_MAX);
    const double cpu0 = ProcessCpuMs();
    for (auto _ : state) {
        KOctTree tree(mesh);
        benchmark::DoNotOptimize(tree.GetRoot());
    }
    const double cpu = ProcessCpuMs() - cpu0;
    SetOctTreeParallelFaces(saved);
    state.SetLabel(one ? "1 worker" : std::to_string(KParallelWorkerCount()) + " workers");
    state.counters["faces"] = mesh.GetFaceCount();
    state.counters["all_cpu_ms"] = cpu / double(state.iterations());
}
BENCHMARK(BM_OctTreeBuild)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The nodes built again over the mesh a tree already holds, as a stroke's end rebuilds the tree a
// node keeps (there the subdivided mesh first makes the level's copy, which is not timed here):
// the old nodes are freed and the new ones made. Arguments as for BM_OctTreeBuild.
void BM_OctTreeRebuild(benchmark::State& state)
{
    const int saved = GetOctTreeParallelFaces();
    const bool one = state.range(0) == 1;
    if (one) SetOctTreeParallelFaces(INT_MAX);
    KOctTree tree(BigMesh());
    const double cpu0 = ProcessCpuMs();
    for (auto _ : state) {
        tree.buildTree();
        benchmark::DoNotOptimize(tree.GetRoot());
    }
    const double cpu = ProcessCpuMs() - cpu0;
    SetOctTreeParallelFaces(saved);
    state.SetLabel(one ? "1 worker" : std::to_string(KParallelWorkerCount()) + " workers");
    state.counters["all_cpu_ms"] = cpu / double(state.iterations());
}
BENCHMARK(BM_OctTreeRebuild)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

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

// The radius of a disc of the unit sphere's surface holding about count
// vertices of the big mesh.
float RadiusHolding(int64_t count)
{
    const double density = BigMesh().GetVertCount() / (4.0 * M_PI);  // vertices per unit area
    return float(std::sqrt(double(count) / (M_PI * density)));
}

// Where 64 rays meet the big tree's surface: the gathers' centres.
std::vector<KPoint3> SurfacePoints(KOctTree& tree)
{
    std::vector<KPoint3> points;
    for (const Ray& r : MakeRays(64)) {
        int face;
        float dist;
        KPoint3 p, b;
        if (tree.IntersectRay(r.origin, r.dir, face, dist, p, b, false)) points.push_back(p);
    }
    return points;
}

// For a gather row's run: its second argument 1 keeps every gather on the
// calling thread, 0 lets a large one share its leaves with the workers in
// ranges of at least 2048 faces; the setting is put back and the row
// labelled at the end.
struct GatherWorkers {
    explicit GatherWorkers(benchmark::State& s) : state(s), one(s.range(1) == 1)
    {
        SetOctTreeGatherRangeFaces(one ? INT_MAX : 2048);
    }
    ~GatherWorkers()
    {
        SetOctTreeGatherRangeFaces(saved);
        state.SetLabel(one ? "1 worker" : std::to_string(KParallelWorkerCount()) + " workers");
    }
    benchmark::State& state;
    const int saved = GetOctTreeGatherRangeFaces();
    const bool one;
};

// Sphere gathers sized to hold about state.range(0) vertices of the surface;
// the second argument 1 keeps every gather on the calling thread, 0 lets a
// large one share its leaves with the workers in ranges of at least 2048
// faces (the lists are the same).
void BM_SphereGather(benchmark::State& state)
{
    KOctTree& tree = BigTree();
    const GatherWorkers workers(state);
    const float radius = RadiusHolding(state.range(0));
    const std::vector<KPoint3> centres = SurfacePoints(tree);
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
BENCHMARK(BM_SphereGather)
    ->ArgsProduct({{100, 1000, 10000, 20000, 100000}, {1, 0}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// A linear falloff curve in 40 samples.
struct LinearCurve : KFalloffCache {
    LinearCurve() : KFalloffCache(40) { Update(); }
    void Update() override
    {
        for (int k = 0; k < 40; ++k) {
            positions[size_t(k)] = float(k) * step;
            values[size_t(k)] = 1.0f - positions[size_t(k)];
        }
    }
};

// Weighted stroke gathers (a step of a stroke going on from the one before)
// sized to hold about state.range(0) vertices within the falloff radius of
// the segment; the second argument as for BM_SphereGather.
void BM_StrokeGather(benchmark::State& state)
{
    KOctTree& tree = BigTree();
    const GatherWorkers workers(state);
    const float radius = RadiusHolding(state.range(0));
    const std::vector<KPoint3> centres = SurfacePoints(tree);
    const LinearCurve curve;
    std::vector<int> verts;
    std::vector<KMeshFace*> faces;
    std::vector<float> weights;
    size_t i = 0, total = 0;
    for (auto _ : state) {
        verts.clear();
        faces.clear();
        weights.clear();
        // Along a fifth of the radius, the step before coming from the
        // other side.
        const KPoint3 a = centres[i++ % centres.size()];
        const KPoint3 side = a.Cross(KPoint3(0.0f, 0.0f, 1.0f)).Normalized() * (0.2f * radius);
        const KPoint3 b = a + side, prev = a - side;
        tree.GatherStroke((a + b) * 0.5f, radius * 1.1f, a, b, radius, prev, true, &curve, radius, false, faces,
                          verts, weights);
        total += verts.size();
    }
    state.counters["verts"] = double(total) / double(state.iterations());
}
BENCHMARK(BM_StrokeGather)->ArgsProduct({{10000, 100000}, {1, 0}})->Unit(benchmark::kMicrosecond)->UseRealTime();

// A brush-sized region of the surface: the faces a stroke step gathers around a point and the
// vertices inside its sphere, about 5,000 of them, which the stroke moves.
struct StrokeRegion {
    std::vector<KMeshFace*> faces;
    std::vector<int> moved;
};

StrokeRegion MakeStrokeRegion(KOctTree& tree, const KMesh& mesh, int verts)
{
    double density = mesh.GetVertCount() / (4.0 * M_PI);
    float radius = float(std::sqrt(double(verts) / (M_PI * density)));
    Ray r = MakeRays(1)[0];
    int face;
    float dist;
    KPoint3 centre, b;
    tree.IntersectRay(r.origin, r.dir, face, dist, centre, b, false);
    StrokeRegion region;
    std::vector<int> gathered;
    tree.GatherSphere(centre, radius, region.faces, gathered);
    for (int v : gathered)
        if ((mesh.GetVerts()[v] - centre).Length() < radius) region.moved.push_back(v);
    return region;
}

// A stroke moved the vertices of a brush region, about 5,000 of them. Argument 0: the tree takes
// their new positions and refits the leaves that list the stroke's faces and the nodes above
// them; 1: every position is copied and every box refitted.
void BM_RefitAfterStroke(benchmark::State& state)
{
    KOctTree& tree = BigTree();
    const KMesh& mesh = BigMesh();
    const bool whole = state.range(0) == 1;
    std::vector<KPoint3> pos(mesh.GetVerts(), mesh.GetVerts() + mesh.GetVertCount());
    StrokeRegion region = MakeStrokeRegion(tree, mesh, 5005);
    // The first refit of a built tree is whole, the second makes the leaf table.
    tree.UpdateBoundsOfFaces(region.faces, pos.data());
    tree.UpdateBoundsOfFaces(region.faces, pos.data());
    float sign = 1.0f;
    for (auto _ : state) {
        state.PauseTiming();
        for (int v : region.moved) pos[size_t(v)] *= 1.0f + 0.001f * sign;
        sign = -sign;
        state.ResumeTiming();
        if (whole)
            tree.UpdateBoundsFrom(pos.data());
        else
            tree.UpdateBoundsOfFaces(region.faces, pos.data());
    }
    state.SetLabel(whole ? "whole tree" : "stroke's faces");
    state.counters["moved"] = double(region.moved.size());
    state.counters["faces"] = double(region.faces.size());
}
BENCHMARK(BM_RefitAfterStroke)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
