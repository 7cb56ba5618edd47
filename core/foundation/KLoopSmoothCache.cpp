/*
 * Computes smoothed vertex positions into an array owned by the cache. Both constructors here go
 * through Build, which checks its input, allocates the array and fills it in parallel, using
 * weights looked up by neighbour count. When a check or the allocation fails the array stays null,
 * which is what HasResults reports.
 */
#include "core/foundation/KLoopSmoothCache.h"

#include <cmath>
#include <cstdlib>

#include "core/foundation/KAdjVertList.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KParallelFor.h"
#include "core/foundation/KVertOpenList.h"

namespace DorvantaSDK {

namespace {
const int kGrain = 2048;

struct Weights {
    float alpha, divisor;
};

// n must not be 0, as it divides. For n = 6 the cosine is 0.5, so c = 4, w = 0.75, alpha = 2 and
// the divisor 8: the vertex counts 2/8 and each neighbour 1/8. c stays within 1 to 5, which keeps
// w positive and the division by it valid.
Weights ComputeWeights(int n) {
    const float fn = (float)n;
    const float a = 6.2831855f / fn;
    const float c = 2.0f * (float)std::cos((double)a) + 3.0f;
    const float w = 1.25f - c * c * 0.03125f;
    const float alpha = (1.0f - w) * fn / w;
    return Weights{alpha, fn + alpha};
}

// The common valences, computed once.
const int kTable = 32;
struct WeightTable {
    Weights w[kTable] = {};
    WeightTable() {
        for (int n = 1; n < kTable; ++n) w[n] = ComputeWeights(n);
    }
};
}  // namespace

void KLoopSmoothCache::GetWeights(int n, float& alpha, float& divisor) {
    // Built on the first call; the language guards this initialisation, so workers may arrive here
    // together.
    static const WeightTable table;
    const Weights w = n > 0 && n < kTable ? table.w[n] : ComputeWeights(n);
    alpha = w.alpha;
    divisor = w.divisor;
}

KLoopSmoothCache::KLoopSmoothCache(const KAdjVertList* neighbours, const KMesh* mesh,
                                   const KVertOpenList* open)
    : positions(nullptr), vertCount(0) {
    Build(neighbours, mesh, nullptr, nullptr, open);
}

KLoopSmoothCache::KLoopSmoothCache(const KAdjVertList* neighbours, const KMesh* mesh,
                                   const unsigned char* include, const unsigned char* exclude,
                                   const KVertOpenList* open)
    : positions(nullptr), vertCount(0) {
    Build(neighbours, mesh, include, exclude, open);
}

void KLoopSmoothCache::Build(const KAdjVertList* neighbours, const KMesh* mesh, const unsigned char* include,
                             const unsigned char* exclude, const KVertOpenList* open) {
    if (!neighbours || !mesh) return;
    const int n = neighbours->GetVertCount();
    // Neighbour indices are read as mesh vertices: a mesh with fewer
    // vertices than the list cannot be averaged safely.
    if (mesh->GetVertCount() < n || !AllocateResults(n)) return;
    auto pos = [mesh](int u) -> const KPoint3& { return *mesh->GetVert(u); };
    // Each pass writes only its own slot and reads only the mesh, so ranges need no locking and
    // their order cannot change the result.
    KParallelFor(n, kGrain, [&](int begin, int end) {
        for (int v = begin; v < end; ++v) {
            const KPoint3& p = *mesh->GetVert(v);
            const KAdjVertList::VertVector* nb = neighbours->GetItem(v);
            // The null test on nb comes first because the average below dereferences it. Only the
            // value 1 excludes a vertex, while any non-zero include byte lets it through.
            bool keep = !nb || (open && open->IsOpen(v)) || (include && include[v] == 0) ||
                        (exclude && exclude[v] == 1);
            positions[v] = keep ? p : Average(p, nb->data(), (int)nb->size(), pos);
        }
    });
}

bool KLoopSmoothCache::AllocateResults(int n) {
    if (n <= 0) return false;
    // Raw memory without constructed points: the caller has to write every slot before one is
    // read, and it must be released with free, not delete.
    positions = static_cast<KPoint3*>(std::malloc(sizeof(KPoint3) * (size_t)n));
    if (!positions) return false;
    vertCount = n;
    return true;
}

KLoopSmoothCache::~KLoopSmoothCache() { std::free(positions); }

}  // namespace DorvantaSDK
