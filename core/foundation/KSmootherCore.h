#pragma once

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "core/foundation/KFlatVertAdjacency.h"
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
// one vertex. The adjacency is built once, at construction; an iteration
// allocates nothing of its own.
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
        const int* cs = corners.data();
        adjacency.reset(new KFlatVertAdjacency(vertCount, faceCount,
                                               [cs](int f, int c) { return cs[3 * (size_t)f + c]; }));
        faceUse.assign((size_t)faceCount, 0);
        listed.assign((size_t)vertCount, 0);
        if (vertCount > 0) {
            values = static_cast<T*>(std::calloc((size_t)vertCount, sizeof(T)));
            accumulators = static_cast<T*>(std::calloc((size_t)vertCount, sizeof(T)));
            counts = static_cast<int*>(std::calloc((size_t)vertCount, sizeof(int)));
        }
    }

    bool Ready() const { return values && accumulators && counts; }

    // All faces, all vertices. With orphansToZero a vertex on no face ends
    // with 0 instead of keeping its value.
    void RunAll(int iterations, bool add, bool orphansToZero)
    {
        if (!Ready()) return;
        const std::function<void(int, int)> pass = [&](int b, int e) {
            for (int v = b; v < e; ++v) {
                Gather(v, add, [](int) { return 1; });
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
                Gather(v, add, [cs, mask](int f) {
                    const int* c = cs + 3 * (size_t)f;
                    return (mask[c[0]] || mask[c[1]] || mask[c[2]]) ? 1 : 0;
                });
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
                Gather(v, add, [use](int f) { return use[f]; });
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
                Gather(v, add, [use](int f) { return use[f]; });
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

    // Sums the centroids of v's faces, weight(f) times each, into v's
    // accumulator and divides by the number of contributions.
    template <class Weight>
    void Gather(int v, bool add, Weight weight)
    {
        T acc = T();
        int n = 0;
        if (adjacency->HasEntry(v)) {
            int nf = 0;
            const int* fl = adjacency->GetFaces(v, nf);
            for (int k = 0; k < nf; ++k) {
                const int f = fl[k];
                int times = weight(f);
                if (times <= 0) continue;
                const int* c = corners.data() + 3 * (size_t)f;
                times *= (c[0] == v) + (c[1] == v) + (c[2] == v);
                const T centroid = (values[c[0]] + values[c[1]] + values[c[2]]) * kThird;
                for (int r = 0; r < times; ++r) {
                    if (add)
                        acc += centroid;
                    else
                        acc -= centroid;
                }
                n += times;
            }
        }
        if (n > 0) acc /= (float)n;
        accumulators[v] = acc;
        counts[v] = n;
    }

    void Iterate(int iterations, const std::function<void(int, int)>& pass)
    {
        const std::function<void(int, int)> commit = [this](int b, int e) {
            for (int v = b; v < e; ++v) CommitVertex(v);
        };
        for (int it = 0; it < iterations; ++it) {
            KParallelFor(vertCount, kGrain, pass);
            KParallelFor(vertCount, kGrain, commit);
        }
    }

    void MarkFaces(const std::vector<int>& faceList, int delta)
    {
        for (int f : faceList)
            if (f >= 0 && f < faceCount) faceUse[f] += delta;
    }

    std::vector<int> corners;
    std::unique_ptr<KFlatVertAdjacency> adjacency;
    std::vector<int> faceUse;
    std::vector<unsigned char> listed;
    std::vector<int> region;
};

}  // namespace DorvantaSDK
