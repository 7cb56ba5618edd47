#pragma once

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/foundation/KCoreSettings.h"
#include "core/foundation/KFlatVertAdjacency.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KParallelFor.h"

namespace DorvantaSDK {

// Face-centroid averaging of one value per vertex, shared by every smoother
// (positions, colours, UVs, scalars). One iteration: every face of the
// operation's face set contributes its centroid (sum of its corners' values
// x 0.33333334, in single precision) to each of its corners, and every vertex
// of the update set takes the mean of what it received; then the results are
// committed and the next iteration reads them.
//
// The contributions are gathered per vertex from its faces in increasing face
// order (a vertex that occurs twice in a face takes that face twice), which
// sums exactly what a pass over the faces in order would add to it, but lets
// the vertices be computed on the worker pool without two workers writing
// one vertex. The contribution lists are built once, at construction; an
// iteration allocates nothing of its own.
//
// A vertex of the update set that receives no contribution keeps its value
// (only the scalar smoother's whole-mesh form sets such a vertex to 0). A
// face with a corner outside the vertex range (a UV corner without a UV,
// -1) contributes nothing.
//
// T needs T() == zero, +, -, +=, -=, * float and /= float, and must be
// trivially copyable: the three arrays come from the block allocator.
template <class T>
class KSmootherCore {
public:
    static constexpr float kThird = 0.33333334f;

    virtual ~KSmootherCore()
    {
        std::free(centroids);
        std::free(values);
        std::free(accumulators);
        std::free(counts);
    }
    KSmootherCore(const KSmootherCore&) = delete;
    KSmootherCore& operator=(const KSmootherCore&) = delete;

    int GetVertCount() const { return vertCount; }
    int GetFaceCount() const { return faceCount; }
    T* GetValues() const { return values; }
    T* GetAccumulators() const { return accumulators; }
    int* GetCounts() const { return counts; }

    // values := accumulators, then accumulators and counts := 0; for every
    // vertex, or for the listed ones.
    void Commit()
    {
        if (!values) return;
        KParallelFor(vertCount, kGrain, [this](int b, int e) {
            for (int v = b; v < e; ++v) CommitVertex(v);
        });
    }
    void CommitRegion(const std::vector<int>& verts)
    {
        if (!values) return;
        for (int v : verts)
            if (v >= 0 && v < vertCount) CommitVertex(v);
    }

    // One iteration of SmoothRegion taken apart, for a caller that runs it
    // on its own workers over a region whose vertices are listed once:
    // MarkRegionFace(f, 1) for every listed face (on one thread: the marks
    // count how often a face is listed); then RegionMean(v, add) for every
    // listed vertex, from any thread, gives the value SmoothRegion with one
    // iteration leaves at v, writing nothing; the caller stores the means
    // into the values and calls MarkRegionFace(f, -1) for every listed face
    // again. Faces outside the face range are ignored.
    void MarkRegionFace(int f, int delta)
    {
        if (f >= 0 && f < faceCount) faceUse[(size_t)f] += delta;
    }
    // MarkRegionFace by a locked add, for a caller that marks faces from
    // several threads at once (in a pass of its own).
    void MarkRegionFaceShared(int f, int delta)
    {
        if (f >= 0 && f < faceCount) __atomic_fetch_add(faceUse.data() + f, delta, __ATOMIC_RELAXED);
    }
    // MarkRegionFace for every face of a list, on the worker pool in ranges
    // of at least `least` faces (each count changed by a locked add).
    void MarkRegionFaces(const std::vector<int>& faces, int delta, int least)
    {
        if (!StepSharesWork()) {
            for (int f : faces) MarkRegionFace(f, delta);
            return;
        }
        const int* list = faces.data();
        KParallelFor((int)faces.size(), least, [=](int b, int e) {
            for (int k = b; k < e; ++k) MarkRegionFaceShared(list[k], delta);
        });
    }
    T RegionMean(int v, bool add) const
    {
        const int* use = faceUse.data();
        T acc;
        if (Mean(v, add, [use](int f) { return use[f]; }, [this](int f) { return Centroid(f); }, acc) == 0)
            return values[v];
        return acc;
    }

protected:
    static const int kGrain = 2048;

    KSmootherCore() = default;

    // Takes the topology: corner(f, c) is corner c of face f. Allocates the
    // three arrays, zeroed; the caller fills the values.
    template <class Corner>
    void Init(int nv, int nf, Corner corner)
    {
        static_assert(std::is_trivially_copyable<T>::value, "smoothed values are block-allocated");
        vertCount = nv > 0 ? nv : 0;
        faceCount = nf > 0 ? nf : 0;
        corners.assign(3 * (size_t)faceCount, -1);
        for (int f = 0; f < faceCount; ++f) {
            int c0 = corner(f, 0), c1 = corner(f, 1), c2 = corner(f, 2);
            if (c0 < 0 || c0 >= vertCount || c1 < 0 || c1 >= vertCount || c2 < 0 || c2 >= vertCount) continue;
            corners[3 * (size_t)f] = c0;
            corners[3 * (size_t)f + 1] = c1;
            corners[3 * (size_t)f + 2] = c2;
        }
        BuildContributions();
        faceUse.assign((size_t)faceCount, 0);
        listed.assign((size_t)vertCount, 0);
        if (vertCount > 0) {
            values = static_cast<T*>(std::calloc((size_t)vertCount, sizeof(T)));
            accumulators = static_cast<T*>(std::calloc((size_t)vertCount, sizeof(T)));
            counts = static_cast<int*>(std::calloc((size_t)vertCount, sizeof(int)));
        }
        if (faceCount > 0) centroids = static_cast<T*>(std::calloc((size_t)faceCount, sizeof(T)));
    }

    // The faces of a mesh when one is given, else those of the current level
    // of a store with GetVertCount(-1), GetFaceCount(-1), GetCurrentFace(i).
    template <class Store>
    void InitFromMeshOrLevel(const KMesh* mesh, const Store* store)
    {
        if (mesh)
            Init(mesh->GetVertCount(), mesh->GetFaceCount(), [mesh](int f, int c) { return (int)mesh->GetFace(f)->v[c]; });
        else
            Init(store->GetVertCount(-1), store->GetFaceCount(-1),
                 [store](int f, int c) { return (int)store->GetCurrentFace(f).v[c]; });
    }

    bool Ready() const { return values && accumulators && counts && (centroids || faceCount == 0); }

    // All faces, all vertices. With orphansToZero a vertex on no face ends
    // with 0 instead of keeping its value.
    void RunAll(int iterations, bool add, bool orphansToZero)
    {
        if (!Ready()) return;
        const std::function<void(int, int)> pass = [&](int b, int e) {
            for (int v = b; v < e; ++v) {
                Gather(v, add, [](int) { return 1; }, Stored());
                if (counts[v] == 0 && !orphansToZero) accumulators[v] = values[v];
            }
        };
        Iterate(iterations, pass);
    }

    // The faces with a corner whose mask byte is not 0; all vertices.
    void RunMasked(int iterations, const unsigned char* mask, bool add)
    {
        if (!Ready()) return;
        if (!mask) return RunAll(iterations, add, false);
        const int* cs = corners.data();
        const std::function<void(int, int)> pass = [&](int b, int e) {
            for (int v = b; v < e; ++v) {
                Gather(
                    v, add,
                    [cs, mask](int f) {
                        const int* c = cs + 3 * (size_t)f;
                        return (mask[c[0]] || mask[c[1]] || mask[c[2]]) ? 1 : 0;
                    },
                    Stored());
                if (counts[v] == 0) accumulators[v] = values[v];
            }
        };
        Iterate(iterations, pass);
    }

    // The listed faces (each as often as listed); all vertices.
    void RunFaces(int iterations, const std::vector<int>& faceList, bool add)
    {
        if (!Ready()) return;
        MarkFaces(faceList, 1);
        const int* use = faceUse.data();
        const std::function<void(int, int)> pass = [&](int b, int e) {
            for (int v = b; v < e; ++v) {
                Gather(v, add, [use](int f) { return use[f]; }, Stored());
                if (counts[v] == 0) accumulators[v] = values[v];
            }
        };
        Iterate(iterations, pass);
        MarkFaces(faceList, -1);
    }

    // The listed faces contribute; only the listed vertices change. keep(v),
    // when given, holds a listed vertex where it is.
    void RunRegion(int iterations, const std::vector<int>& faceList, const std::vector<int>& vertList, bool add,
                   const std::function<bool(int)>* keep)
    {
        if (!Ready()) return;
        // Each listed vertex once, so that no two workers write one vertex.
        region.clear();
        for (int v : vertList)
            if (v >= 0 && v < vertCount && !listed[v]) {
                listed[v] = 1;
                region.push_back(v);
            }
        for (int v : region) {
            accumulators[v] = T();
            counts[v] = 0;
        }
        MarkFaces(faceList, 1);
        const int* use = faceUse.data();
        const int* verts = region.data();
        const int n = (int)region.size();
        const std::function<void(int, int)> pass = [&](int b, int e) {
            for (int k = b; k < e; ++k) {
                const int v = verts[k];
                if (keep && (*keep)(v)) {
                    accumulators[v] = values[v];
                    continue;
                }
                // Region lists are short: centroids are computed where needed.
                Gather(v, add, [use](int f) { return use[f]; }, [this](int f) { return Centroid(f); });
                if (counts[v] == 0) accumulators[v] = values[v];
            }
        };
        const std::function<void(int, int)> commit = [&](int b, int e) {
            for (int k = b; k < e; ++k) CommitVertex(verts[k]);
        };
        for (int it = 0; it < iterations; ++it) {
            KParallelFor(n, kGrain, pass);
            KParallelFor(n, kGrain, commit);
        }
        MarkFaces(faceList, -1);
        for (int v : region) listed[v] = 0;
    }

    int vertCount = 0;
    int faceCount = 0;
    T* values = nullptr;
    T* accumulators = nullptr;
    int* counts = nullptr;

private:
    void CommitVertex(int v)
    {
        values[v] = accumulators[v];
        accumulators[v] = T();
        counts[v] = 0;
    }

    // Per vertex, its faces in increasing order, each as often as the vertex
    // is one of its corners: the contributions a pass over the faces in order
    // would make to the vertex.
    void BuildContributions()
    {
        const int* cs = corners.data();
        KFlatVertAdjacency adj(vertCount, faceCount, [cs](int f, int c) { return cs[3 * (size_t)f + c]; });
        auto times = [cs](int f, int v) {
            const int* c = cs + 3 * (size_t)f;
            return (c[0] == v) + (c[1] == v) + (c[2] == v);
        };
        contribStart.assign((size_t)vertCount + 1, 0);
        KParallelFor(vertCount, kGrain, [&](int b, int e) {
            for (int v = b; v < e; ++v) {
                if (!adj.HasEntry(v)) continue;
                int n = 0, k = 0;
                const int* fl = adj.GetFaces(v, n);
                for (int i = 0; i < n; ++i) k += times(fl[i], v);
                contribStart[(size_t)v + 1] = k;
            }
        });
        for (int v = 0; v < vertCount; ++v) contribStart[(size_t)v + 1] += contribStart[v];
        contribFaces.assign((size_t)contribStart[vertCount], 0);
        KParallelFor(vertCount, kGrain, [&](int b, int e) {
            for (int v = b; v < e; ++v) {
                if (!adj.HasEntry(v)) continue;
                int n = 0;
                const int* fl = adj.GetFaces(v, n);
                int* out = contribFaces.data() + contribStart[v];
                for (int i = 0; i < n; ++i)
                    for (int t = times(fl[i], v); t > 0; --t) *out++ = fl[i];
            }
        });
    }

    T Centroid(int f) const
    {
        const int* c = corners.data() + 3 * (size_t)f;
        return (values[c[0]] + values[c[1]] + values[c[2]]) * kThird;
    }
    // The centroids computed for every face at the start of an iteration.
    auto Stored() const
    {
        const T* cs = centroids;
        return [cs](int f) -> const T& { return cs[f]; };
    }

    // The centroids of v's faces, weight(f) times each, summed into acc and
    // divided by the number of contributions, which it returns.
    template <class Weight, class CentroidOf>
    int Mean(int v, bool add, Weight weight, CentroidOf centroidOf, T& acc) const
    {
        acc = T();
        int n = 0;
        const int* f = contribFaces.data() + contribStart[v];
        const int* end = contribFaces.data() + contribStart[(size_t)v + 1];
        for (; f < end; ++f) {
            int times = weight(*f);
            if (times <= 0) continue;
            const T centroid = centroidOf(*f);
            for (int r = 0; r < times; ++r) {
                if (add)
                    acc += centroid;
                else
                    acc -= centroid;
            }
            n += times;
        }
        if (n > 0) acc /= (float)n;
        return n;
    }
    // The mean into v's accumulator, the number of contributions into its
    // count.
    template <class Weight, class CentroidOf>
    void Gather(int v, bool add, Weight weight, CentroidOf centroidOf)
    {
        T acc;
        counts[v] = Mean(v, add, weight, centroidOf, acc);
        accumulators[v] = acc;
    }

    // Each pass writes every vertex's accumulator, so an iteration ends by
    // swapping the two arrays; the result goes back into the values array
    // the caller holds, and accumulators and counts are zero afterwards.
    void Iterate(int iterations, const std::function<void(int, int)>& pass)
    {
        const std::function<void(int, int)> faces = [this](int b, int e) {
            for (int f = b; f < e; ++f)
                if (corners[3 * (size_t)f] >= 0) centroids[f] = Centroid(f);
        };
        T* const original = values;
        for (int it = 0; it < iterations; ++it) {
            KParallelFor(faceCount, kGrain, faces);
            KParallelFor(vertCount, kGrain, pass);
            std::swap(values, accumulators);
        }
        if (values != original) {
            std::memcpy(static_cast<void*>(accumulators), values, (size_t)vertCount * sizeof(T));
            std::swap(values, accumulators);
        }
        KParallelFor(vertCount, kGrain, [this](int b, int e) {
            for (int v = b; v < e; ++v) {
                accumulators[v] = T();
                counts[v] = 0;
            }
        });
    }

    void MarkFaces(const std::vector<int>& faceList, int delta)
    {
        for (int f : faceList)
            if (f >= 0 && f < faceCount) faceUse[f] += delta;
    }

    std::vector<int> corners;
    T* centroids = nullptr;  // one per face, refreshed by every whole-mesh iteration
    std::vector<int> contribStart;  // vertCount + 1 offsets into contribFaces
    std::vector<int> contribFaces;
    std::vector<int> faceUse;
    std::vector<unsigned char> listed;
    std::vector<int> region;
};

}  // namespace DorvantaSDK
