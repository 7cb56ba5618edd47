#include "core/engine/KMeshExtents.h"

#include <algorithm>
#include <cmath>

#include "core/foundation/KCoreSettings.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KOctTree.h"
#include "core/subdiv/KSubdivMeshComp.h"

namespace DorvantaSDK {

namespace {

// The box diagonal of a sphere of radius 1 (2 units each way).
const float kReferenceDiagonal = 3.46410162f;

// A side shorter than this share of the box's largest side (a flat mesh's
// zero side) is widened by kFlatMargin of the largest side each way, so that
// the depth of a flat mesh follows its size as any other's does. On a box
// whose largest side is 2 units, a radius-1 sphere's, these are 0.0001 and
// 0.001 units. A mesh with no extent at all keeps those fixed lengths.
const float kFlatSide = 0.00005f;
const float kFlatMargin = 0.0005f;
const float kPointSide = 0.0001f;
const float kPointMargin = 0.001f;

}  // namespace

void KMeshExtents::Measure(const KOctTree& tree, const KSubdivMeshComp* comp)
{
    pieces.clear();
    treeExtent = tree.GetExtent().Length();
    const KMesh* mesh = tree.GetMesh();
    const int vertCount = mesh ? mesh->GetVertCount() : 0;
    const KPoint3* verts = mesh ? mesh->GetVerts() : nullptr;
    const int level = comp ? comp->GetCurrentLevel() : -1;
    if (comp && comp->GetMeshCount() > 1 && level >= 0 && level < KSubdivMeshComp::kMaxLevels &&
        comp->GetVertCount() == vertCount && comp->GetFaceCount() == mesh->GetFaceCount()) {
        for (int m = 0; m < comp->GetMeshCount(); ++m) {
            Piece p;
            p.first = comp->GetOffsets(m).vertOffset[level];
            p.faceCount = comp->GetOffsets(m).faceOffset[level];
            pieces.push_back(p);
        }
    } else {
        pieces.push_back(Piece());
    }
    for (size_t k = 0; k < pieces.size(); ++k) {
        Piece& p = pieces[k];
        const bool last = k + 1 == pieces.size();
        const int end = last ? vertCount : pieces[k + 1].first;
        p.faceCount = last ? (mesh ? mesh->GetFaceCount() : 0) - p.faceCount : pieces[k + 1].faceCount - p.faceCount;
        if (!verts || p.first < 0 || end > vertCount || p.first >= end) continue;
        p.lo = p.hi = verts[p.first];
        for (int v = p.first + 1; v < end; ++v)
            for (int a = 0; a < 3; ++a) {
                p.lo[a] = std::min(p.lo[a], verts[v][a]);
                p.hi[a] = std::max(p.hi[a], verts[v][a]);
            }
        p.boxed = true;
    }
}

float KMeshExtents::Scale(int k) const
{
    if (k < 0 || k >= static_cast<int>(pieces.size())) return 0.0f;
    const Piece& p = pieces[static_cast<size_t>(k)];
    const float diagonal = p.boxed ? (p.hi - p.lo).Length() : treeExtent;
    return std::isfinite(diagonal) ? diagonal / kReferenceDiagonal : 0.0f;
}

float KMeshExtents::Extent(int k) const
{
    if (k < 0 || k >= static_cast<int>(pieces.size())) return 0.0f;
    const Piece& p = pieces[static_cast<size_t>(k)];
    if (!p.boxed) return treeExtent;
    KPoint3 lo = p.lo, hi = p.hi;
    const KPoint3 sides = hi - lo;
    const float largest = std::max({sides.x, sides.y, sides.z});
    const float flat = largest > 0.0f ? largest * kFlatSide : kPointSide;
    const float margin = largest > 0.0f ? largest * kFlatMargin : kPointMargin;
    for (int a = 0; a < 3; ++a)
        if (std::fabs(lo[a] - hi[a]) < flat) {
            lo[a] -= margin;
            hi[a] += margin;
        }
    KPoint3 extent = hi - lo;
    if (p.faceCount > GetOctTreeLeafSize()) {
        const KPoint3 e = extent * 0.01f;
        for (int a = 0; a < 3; ++a)
            extent[a] += 2.0f * (e[a] != 0.0f ? e[a] : std::max(e[(a + 1) % 3], e[(a + 2) % 3]));
    }
    return extent.Length();
}

}  // namespace DorvantaSDK
