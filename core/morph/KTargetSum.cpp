#include "core/morph/KTargetSum.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/foundation/KParallelFor.h"
#include "core/morph/KMorphTarget.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {

namespace {

// Vertices per block of a worker's run: the block's 192 KB of positions stay
// in the second-level cache while every term is added to them, and each term
// is read in runs long enough for the hardware to stream it.
const int kBlock = 16384;

// The global numbering is kept in two arrays: the base vertices, then the
// vertices of every level after them.
struct GlobalRuns {
    KPoint3* base;
    KPoint3* levels;
    int baseCount;
    int total;
    KPoint3* At(int i) const { return i < baseCount ? base + i : levels + (i - baseCount); }
    // Calls f(first position, from, to) for each array part of [from, to).
    template <class F>
    void ForParts(int from, int to, F f) const
    {
        if (from < baseCount) {
            const int end = std::min(to, baseCount);
            f(base + from, from, end);
            from = end;
        }
        if (from < to) f(At(from), from, to);
    }
};

static_assert(sizeof(KPoint3) == 3 * sizeof(float), "positions are read as packed floats");

// out[i] += values[map[i]] * w for the n slots of the run that hold a value.
// A run whose values are packed in vertex order (a target stored on every
// vertex of it, as sculpted targets mostly are) is one straight loop over
// floats; the arithmetic is the same either way.
void AddRun(KPoint3* out, const int* map, const KPoint3* values, float w, int n)
{
    const int first = map[0];
    int gaps = 0;
    for (int i = 0; i < n; ++i) gaps |= map[i] ^ (first + i);
    if (first != -1 && gaps == 0) {
        float* o = &out->x;
        const float* v = &values[first].x;
        for (int k = 0; k < 3 * n; ++k) o[k] += v[k] * w;
        return;
    }
    for (int i = 0; i < n; ++i) {
        const int slot = map[i];
        if (slot != -1) out[i] += values[slot] * w;
    }
}

GlobalRuns RunsOf(KSubdivMesh* mesh)
{
    GlobalRuns r;
    const int levels = mesh->GetLevelCount();
    r.base = mesh->GetVerts();
    r.baseCount = mesh->GetLevelVertCount(0);
    r.total = levels > 1 ? mesh->GetLevelVertCount(levels - 1) : r.baseCount;
    r.levels = r.total > r.baseCount ? mesh->GetLevelVert(r.baseCount, levels - 1) : nullptr;
    return r;
}

}  // namespace

void KTargetSum::Add(const KMorphTarget* target, float weight, bool proxy, int limit)
{
    if (!target) return;
    const std::vector<int>& map = proxy ? target->GetProxyMap() : target->GetDeltaMap();
    const std::vector<KPoint3>& values = proxy ? target->GetProxyDeltas() : target->GetDeltas();
    const int count = std::min(static_cast<int>(map.size()), limit);
    if (count <= 0) return;
    m_terms.push_back(Term{map.data(), values.data(), weight, count});
}

int KTargetSum::AddTo(KSubdivMesh* mesh, bool zeroFirst)
{
    if (!mesh) {
        m_terms.clear();
        return 0;
    }
    const GlobalRuns runs = RunsOf(mesh);
    int reach = 0;
    for (Term& t : m_terms) {
        t.count = std::min(t.count, runs.total);
        reach = std::max(reach, t.count);
    }
    const int n = zeroFirst ? runs.total : reach;
    const std::vector<Term>& terms = m_terms;
    // Each worker takes the next block when it is done with one, so that a
    // worker the machine keeps waiting does not hold the others up.
    const int blocks = (n + kBlock - 1) / kBlock;
    std::atomic<int> nextBlock(0);
    const auto addBlocks = [&](int, int) {
        for (int block = nextBlock++; block < blocks; block = nextBlock++) {
            const int b = block * kBlock;
            const int e = std::min(n, b + kBlock);
            if (zeroFirst)
                runs.ForParts(b, e, [](KPoint3* out, int from, int to) {
                    std::memset(static_cast<void*>(out), 0, sizeof(KPoint3) * static_cast<size_t>(to - from));
                });
            for (const Term& t : terms) {
                const int te = std::min(e, t.count);
                if (te <= b) continue;
                const int* map = t.map;
                const KPoint3* values = t.values;
                const float w = t.weight;
                runs.ForParts(b, te, [map, values, w](KPoint3* out, int from, int to) {
                    AddRun(out, map + from, values, w, to - from);
                });
            }
        }
    };
    if (blocks > 1)
        KParallelFor(KParallelWorkerCount(), 1, addBlocks);
    else
        addBlocks(0, 1);
    if (zeroFirst) mesh->SetDirty(false);
    m_terms.clear();
    return reach;
}

}  // namespace DorvantaSDK
