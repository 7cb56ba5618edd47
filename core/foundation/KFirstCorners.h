#pragma once
// Each vertex's first corner in face order, found on the worker pool.

#include <climits>
#include <cstddef>
#include <vector>

#include "core/foundation/KFreshPages.h"
#include "core/foundation/KMeshFace.h"
#include "core/foundation/KParallelFor.h"

namespace DorvantaSDK {

// first[v], for every vertex v below vertCount: the smallest key 3 * k + j of a corner j of a face
// k (faces 0 to faceCount - 1, face k being faceAt(k)) that names v, INT_MAX where no corner does.
// The smallest key is the first corner a walk through the faces in order meets, whichever worker
// looks at which face; corners naming no vertex below vertCount are passed over.
template <class FaceAt>
void KFirstCorners(int faceCount, int vertCount, int grain, const FaceAt& faceAt, std::vector<int>& first)
{
    KAssignFresh(first, static_cast<size_t>(vertCount), INT_MAX);
    KParallelFor(faceCount, grain, [&](int begin, int end) {
        for (int k = begin; k < end; ++k) {
            const KMeshFace* f = faceAt(k);
            for (int j = 0; j < 3; ++j) {
                const int v = f->v[j];
                if (v < 0 || v >= vertCount) continue;
                int& slot = first[static_cast<size_t>(v)];
                const int key = 3 * k + j;
                int seen = __atomic_load_n(&slot, __ATOMIC_RELAXED);
                while (key < seen &&
                       !__atomic_compare_exchange_n(&slot, &seen, key, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
                }
            }
        }
    });
}

}  // namespace DorvantaSDK
