#include "core/foundation/KLoopSmoothCache.h"

#include <cmath>
#include <cstdlib>

#include "core/foundation/KAdjVertList.h"
#include "core/foundation/KFlatVertAdjacency.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KParallelFor.h"
#include "core/foundation/KVertOpenList.h"

namespace DorvantaSDK {

namespace {
const int kGrain = 2048;
}

void KLoopSmoothCache::GetWeights(int n, float& alpha, float& divisor) {
    const float fn = (float)n;
    const float a = 6.2831855f / fn;
    const float c = 2.0f * (float)std::cos((double)a) + 3.0f;
    const float w = 1.25f - c * c * 0.03125f;
    alpha = (1.0f - w) * fn / w;
    divisor = fn + alpha;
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
    if (n <= 0 || mesh->GetVertCount() < n) return;
    positions = static_cast<KPoint3*>(std::malloc(sizeof(KPoint3) * (size_t)n));
    if (!positions) return;
    vertCount = n;
    auto pos = [mesh](int u) -> const KPoint3& { return *mesh->GetVert(u); };
    KParallelFor(n, kGrain, [&](int begin, int end) {
        for (int v = begin; v < end; ++v) {
            const KPoint3& p = *mesh->GetVert(v);
            const KAdjVertList::VertVector* nb = neighbours->GetItem(v);
            bool keep = !nb || (open && open->IsOpen(v)) || (include && include[v] == 0) ||
                        (exclude && exclude[v] == 1);
            positions[v] = keep ? p : Average(p, nb->data(), (int)nb->size(), pos);
        }
    });
}

KLoopSmoothCache::KLoopSmoothCache(const KFlatVertAdjacency* neighbours, const KPoint3* src,
                                   const unsigned char* openFlags)
    : positions(nullptr), vertCount(0) {
    if (!neighbours || !src) return;
    const int n = neighbours->GetVertCount();
    if (n <= 0) return;
    positions = static_cast<KPoint3*>(std::malloc(sizeof(KPoint3) * (size_t)n));
    if (!positions) return;
    vertCount = n;
    auto pos = [src](int u) -> const KPoint3& { return src[u]; };
    KParallelFor(n, kGrain, [&](int begin, int end) {
        for (int v = begin; v < end; ++v) {
            int count = 0;
            const int* nb = neighbours->GetNeighbours(v, count);
            bool keep = !neighbours->HasEntry(v) || (openFlags && openFlags[v] == 1);
            positions[v] = keep ? src[v] : Average(src[v], nb, count, pos);
        }
    });
}

KLoopSmoothCache::~KLoopSmoothCache() { std::free(positions); }

}  // namespace DorvantaSDK
