/*
 * Blends each mesh vertex that the octree finds near a point with the point itself, by squared
 * relative distance, and returns the mean.
 */
#include "core/foundation/KNeighbourhoodAverage.h"

#include <vector>

#include "core/foundation/KMesh.h"
#include "core/foundation/KOctTree.h"

namespace DorvantaSDK {

KNeighbourhoodAverage::KNeighbourhoodAverage(KOctTree* t) : tree(t), count(0) {}

bool KNeighbourhoodAverage::Average(const KPoint3& p, float radius, KPoint3& out) const
{
    out = p;
    float r = 0.8f * radius;
    std::vector<int> verts;
    if (!tree || !tree->GetMesh() || !tree->GatherVertsInSphere(p, r, verts) || verts.empty()) return true;
    const KMesh& mesh = *tree->GetMesh();
    KPoint3 sum;
    int n = 0;
    for (int i : verts) {
        if (i < 0 || i >= mesh.GetVertCount()) continue;
        const KPoint3& v = *mesh.GetVert(i);
        // Handled apart because a radius of 0 would make the division below 0 / 0.
        if (v == p) {
            sum += p;
        } else {
            float t = (v - p).Length() / r;
            // Halfway out, t is 0.5 and the vertex weighs 0.75 against 0.25 for p.
            float t2 = t * t;
            sum += p * t2 + v * (1.0f - t2);
        }
        ++n;
    }
    if (n > 0) out = sum / (float)n;
    return true;
}

}  // namespace DorvantaSDK
