// Whole brush steps (KNode::Transform) on a subdivided sphere: the
// stroke-start move (0), push (8), smooth (12), flatten (16), relax (17) and
// restore (19), with brushes over about 0.5%, 2% and 10% of the finest
// level's vertices, on 1, 2, 4 and all processors. Every row reports the
// median and 95th-percentile milliseconds per step, the brushed vertices
// per second (items), and, measured in the same run over the bytes the step
// has to stream at the least, a STREAM-style triad as the memory-bandwidth
// floor of the step.
//
// The default run is kept short: every case on the sphere of about 100k
// vertices and the 2% brush on the one of about 1M. With --full every size
// (up to about 4M vertices) takes every brush. Rows are ordinary benchmark
// names ("Stroke/1M/mode:12/brush:2%/workers:4"), so --benchmark_filter
// selects among them.
//
// The worker count is set by pinning every thread of the process (the
// node's pool, the display cache's and the shared one) to the first k
// processors the process may use.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/engine/KMeshObject.h"
#include "core/engine/tests/BrushTestNode.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KOctTree.h"
#include "core/foundation/KParallelFor.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KSubdivMesh.h"
#include "display/core/KDisplayCache.h"
#include "display/core/KFalloffCache.h"

using namespace DorvantaSDK;

namespace {

// ------------------------------------------------------------ processors

cpu_set_t g_allowed;
std::vector<int> g_cpus;  // the processors the process may use, in order

void ReadAllowed()
{
    CPU_ZERO(&g_allowed);
    sched_getaffinity(0, sizeof(g_allowed), &g_allowed);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &g_allowed)) g_cpus.push_back(c);
    if (g_cpus.empty()) g_cpus.push_back(0);
}

// Pins every thread of the process to the first k allowed processors
// (k <= 0: all of them). Threads made later inherit the mask of the thread
// that makes them, here always the main thread.
void PinThreads(int k)
{
    cpu_set_t set;
    if (k <= 0 || k >= int(g_cpus.size())) {
        set = g_allowed;
    } else {
        CPU_ZERO(&set);
        for (int i = 0; i < k; ++i) CPU_SET(g_cpus[size_t(i)], &set);
    }
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.') continue;
            const pid_t tid = pid_t(std::atoi(e->d_name));
            sched_setaffinity(tid, sizeof(set), &set);
        }
        closedir(dir);
    }
    sched_setaffinity(0, sizeof(set), &set);
}

// ------------------------------------------------------------ the sphere

// A cube of n x n squares per side pressed onto the unit sphere, each
// square split into two triangles (the split is edge 2 of both, not a
// polygon edge); about 6 n^2 vertices.
KMesh CubeSphere(int n)
{
    const int side = n + 1;
    std::vector<int> index(size_t(side) * side * side, -1);
    auto at = [&](int x, int y, int z) -> int& { return index[(size_t(z) * side + y) * side + x]; };
    std::vector<KPoint3> verts;
    for (int z = 0; z <= n; ++z)
        for (int y = 0; y <= n; ++y)
            for (int x = 0; x <= n; ++x) {
                if (x != 0 && x != n && y != 0 && y != n && z != 0 && z != n) continue;
                at(x, y, z) = int(verts.size());
                KPoint3 p(2.0f * x / n - 1.0f, 2.0f * y / n - 1.0f, 2.0f * z / n - 1.0f);
                p.Normalize();
                verts.push_back(p);
            }
    std::vector<KMeshFace> faces;
    auto quad = [&](int a, int b, int c, int d) {
        // Outward: the corners turn counter-clockwise seen from outside.
        const KPoint3 pa = verts[size_t(a)], pb = verts[size_t(b)], pc = verts[size_t(c)];
        if ((pb - pa).Cross(pc - pa).Dot(pa + pb + pc) < 0.0f) {
            std::swap(b, d);
        }
        KMeshFace t = {};
        t.flags = KMeshFace::kEdge0 | KMeshFace::kEdge1;
        t.v[0] = a, t.v[1] = b, t.v[2] = c, t.id = int(faces.size());
        faces.push_back(t);
        t.v[0] = c, t.v[1] = d, t.v[2] = a, t.id = int(faces.size());
        faces.push_back(t);
    };
    for (int f = 0; f < 6; ++f) {
        const int axis = f / 2, fixed = (f % 2) ? n : 0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                int c[4][3];
                const int du[4] = {0, 1, 1, 0}, dv[4] = {0, 0, 1, 1};
                for (int k = 0; k < 4; ++k) {
                    c[k][axis] = fixed;
                    c[k][(axis + 1) % 3] = i + du[k];
                    c[k][(axis + 2) % 3] = j + dv[k];
                }
                quad(at(c[0][0], c[0][1], c[0][2]), at(c[1][0], c[1][1], c[1][2]), at(c[2][0], c[2][1], c[2][2]),
                     at(c[3][0], c[3][1], c[3][2]));
            }
    }
    KMesh mesh(int(verts.size()), int(faces.size()));
    for (size_t i = 0; i < verts.size(); ++i) mesh.SetVert(int(i), verts[i]);
    for (size_t f = 0; f < faces.size(); ++f) mesh.SetFace(int(f), faces[f]);
    return mesh;
}

class StrokeBenchNode : public testing::BrushNode {
public:
    KMorphDelta* Delta() const { return morphDelta; }
    KMeshObject* Object() const { return meshObject; }
    void SetDisplayCache(KDisplayCache* c)
    {
        displayCache = c;
        displayCaches.push_back(c);
    }
};

// A sculpt object over the cube sphere of side `base` with three triangle
// levels, the finest current; its delta, octree, display cache, stroke-start
// positions and entry copy, as a sculpt phase holds them.
struct Scene {
    StrokeBenchNode node;
    testing::RampFalloff ramp, ramp2;
    float sphereRadius = 1.0f;
    int vertCount = 0;
    explicit Scene(int base)
    {
        KSubdivMesh* mesh = new KSubdivMesh(CubeSphere(base));
        for (int i = 0; i < 3; ++i) mesh->Subdivide(true, true);
        mesh->SetCurrentLevel(mesh->GetLevelCount() - 1);
        auto* object = new testing::TestMeshObject(&node);
        object->SetMesh(mesh);
        object->StoreRestVerts();
        node.SetMeshObject(object);
        node.CreateMorphDelta();
        node.SculptCacheRef() = mesh->GetCurrentLevelMesh();
        node.EntryCacheRef() = new KSubdivMesh(*node.Delta()->GetDeltaMesh(), false);
        node.OctTreesRef().push_back(new KOctTree(&node, -1));
        *node.OctTreeRef() = node.OctTreesRef().back();
        KDisplayCache* cache = new KDisplayCache(&node, mesh, node.Delta()->GetMesh(), nullptr);
        node.SetDisplayCache(cache);
        cache->CalcAll();
        vertCount = mesh->GetVertCount();
        double sum = 0.0;
        const KMesh* start = node.GetSculptCache();
        for (int i = 0; i < start->GetVertCount(); ++i) sum += start->GetVert(i)->Length();
        sphereRadius = float(sum / std::max(1, start->GetVertCount()));
        node.FalloffRef() = &ramp;
        node.Falloff2Ref() = &ramp2;
        node.settings.useFalloff = true;
        node.settings.useFalloff2 = true;
        node.settings.symmetry = eSymmetryOff;
        node.settings.affectGeometry = true;
    }
    ~Scene()
    {
        node.FalloffRef() = nullptr;
        node.Falloff2Ref() = nullptr;
    }
    // A point of the stroke path: a circle round the sphere's z axis.
    KPoint3 PathPoint(float angle) const
    {
        return KPoint3(std::cos(angle), std::sin(angle), 0.0f) * sphereRadius;
    }
    // The brush radius whose sphere gathers about `percent` of the vertices.
    float RadiusFor(double percent)
    {
        const double target = std::max(1.0, vertCount * percent / 100.0);
        // The cap of a sphere: area fraction (r / 2R)^2 for a chord r.
        float r = float(2.0 * sphereRadius * std::sqrt(percent / 100.0));
        for (int k = 0; k < 3; ++k) {
            std::vector<int> verts;
            node.GatherVerts(PathPoint(0.0f), r, verts);
            if (verts.empty()) break;
            r *= float(std::sqrt(target / double(verts.size())));
        }
        return r;
    }
    int Brushed(float r)
    {
        std::vector<int> verts;
        node.GatherVerts(PathPoint(0.0f), r, verts);
        return int(verts.size());
    }
};

struct SceneSize {
    const char* name;
    int base;  // cube side: 6 base^2 x 64 finest vertices
};
const SceneSize kSizes[] = {{"100k", 16}, {"1M", 51}, {"4M", 102}};

// Scenes are built on first use and kept: a filtered run builds only the
// sizes it needs.
Scene& GetScene(int size)
{
    static std::map<int, std::unique_ptr<Scene>> scenes;
    std::unique_ptr<Scene>& s = scenes[size];
    if (!s) {
        // Made on all processors, so that the pools it makes are not
        // confined to one.
        PinThreads(0);
        s.reset(new Scene(kSizes[size].base));
    }
    return *s;
}

// ------------------------------------------------------------ measures

double Percentile(std::vector<double> v, double q)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const double pos = q * double(v.size() - 1);
    const size_t i = size_t(pos);
    const double t = pos - double(i);
    return i + 1 < v.size() ? v[i] * (1.0 - t) + v[i + 1] * t : v[i];
}

// STREAM's triad a = b + s c over three float arrays of `bytes` together,
// split over the shared pool (pinned like the step); milliseconds of the
// median of several runs.
double TriadMs(size_t bytes)
{
    const size_t n = std::max<size_t>(bytes / (3 * sizeof(float)), 1024);
    static std::vector<float> a, b, c;
    if (a.size() < n) {
        a.assign(n, 0.0f);
        b.assign(n, 1.0f);
        c.assign(n, 2.0f);
    }
    float* pa = a.data();
    const float* pb = b.data();
    const float* pc = c.data();
    std::vector<double> runs;
    for (int r = 0; r < 15; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        KParallelFor(int(n), 1 << 14, [=](int begin, int end) {
            for (int i = begin; i < end; ++i) pa[i] = pb[i] + 3.0f * pc[i];
        });
        runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    benchmark::DoNotOptimize(a.data());
    return Percentile(runs, 0.5);
}

// The least a step must stream: for every brushed vertex its stroke-start
// position, its base position and its delta (read and written); the
// stroke-start modes also read every vertex's brush weight.
size_t StepBytes(int mode, int brushed, int vertCount)
{
    size_t bytes = size_t(brushed) * 4 * sizeof(KPoint3);
    if (mode <= eSculptScreenRestore) bytes += size_t(vertCount) * sizeof(float);
    return bytes;
}

struct Case {
    int size;
    int mode;
    double percent;
    int workers;  // 0: all
};

void RunCase(benchmark::State& state, Case c)
{
    Scene& scene = GetScene(c.size);
    StrokeBenchNode& node = scene.node;
    PinThreads(c.workers);
    node.settings.sculptMode = c.mode;
    const float radius = scene.RadiusFor(c.percent);
    const int brushed = scene.Brushed(radius);
    const float stepAngle = 0.2f * radius / scene.sphereRadius;
    const int strokeLength = 16;

    std::vector<double> samples;
    samples.reserve(size_t(state.max_iterations));
    int step = 0;
    float angle = 0.0f;
    auto open = [&]() {
        const KPoint3 p = scene.PathPoint(angle);
        KPoint3 n = p;
        n.Normalize();
        const KPoint3 u = KPoint3(-std::sin(angle), std::cos(angle), 0.0f);
        node.InitTransform(p, n, u, n, KPoint2(100.0f, 100.0f), radius, c.mode, true);
    };
    auto close = [&]() {
        node.FinishTransform(true);
        node.Delta()->ClearUndo();
    };
    open();
    for (auto _ : state) {
        if (step > 0 && step % strokeLength == 0) {
            close();
            angle -= stepAngle * float(strokeLength) * 0.5f;  // keep near the start region
            open();
        }
        ++step;
        angle += stepAngle;
        const KPoint3 p = scene.PathPoint(angle);
        KPoint3 n = p;
        n.Normalize();
        const KPoint2 screen(100.0f + 2.0f * float(step % strokeLength), 100.0f);
        const auto t0 = std::chrono::steady_clock::now();
        node.Transform(p, screen, n);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    close();

    const double median = Percentile(samples, 0.5);
    const double triad = TriadMs(StepBytes(c.mode, brushed, scene.vertCount));
    state.SetItemsProcessed(int64_t(state.iterations()) * brushed);
    state.counters["median_ms"] = median;
    state.counters["p95_ms"] = Percentile(samples, 0.95);
    state.counters["brushed"] = brushed;
    state.counters["triad_ms"] = triad;
    state.counters["x_floor"] = triad > 0.0 ? median / triad : 0.0;
    PinThreads(0);
}

}  // namespace

int main(int argc, char** argv)
{
    ReadAllowed();
    bool full = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--full") == 0) full = true;
        else argv[kept++] = argv[i];
    }
    argc = kept;

    const int all = int(g_cpus.size());
    std::vector<int> workers;
    for (int k : {1, 2, 4})
        if (k < all) workers.push_back(k);
    workers.push_back(all);
    const int sizes = full ? 3 : 2;
    for (int size = 0; size < sizes; ++size)
        for (int mode : {eSculptMove, eSculptPush, eSculptSmooth, eSculptFlatten, eSculptRelax, eSculptRestore})
            for (double percent : {0.5, 2.0, 10.0})
                for (int k : workers) {
                    if (!full && size > 0 && percent != 2.0) continue;
                    char pct[16];
                    std::snprintf(pct, sizeof(pct), "%g%%", percent);
                    const std::string name = std::string("Stroke/") + kSizes[size].name + "/mode:" +
                                             std::to_string(mode) + "/brush:" + pct +
                                             "/workers:" + std::to_string(k);
                    const Case c{size, mode, percent, k == all ? 0 : k};
                    benchmark::RegisterBenchmark(name.c_str(), [c](benchmark::State& s) { RunCase(s, c); })
                        ->UseManualTime()
                        ->Iterations(size == 0 ? 32 : 16)
                        ->Unit(benchmark::kMillisecond);
                }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
