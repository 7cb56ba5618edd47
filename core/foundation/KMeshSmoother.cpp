/*
 * Feeds a triangle mesh to the smoothing core and chooses which faces contribute and which
 * vertices move. The constructor gives Init the counts and a corner lookup, then Reload fills in
 * the positions; each smoothing method forwards to a Run method of the base. The two variants for
 * open borders also pass RunRegion a test that is true for a vertex that has to stay.
 */
#include "core/foundation/KMeshSmoother.h"

#include <functional>

#include "core/foundation/KAdjFaceList.h"
#include "core/foundation/KAdjQuadList.h"
#include "core/foundation/KAdjVertList.h"
#include "core/foundation/KMesh.h"

namespace DorvantaSDK {

KMeshSmoother::KMeshSmoother(const KMesh* mesh)
{
    if (!mesh) return;
    Init(mesh->GetVertCount(), mesh->GetFaceCount(), [mesh](int f, int c) { return (int)mesh->GetFace(f)->v[c]; });
    Reload(mesh);
}

void KMeshSmoother::Reload(const KMesh* mesh)
{
    if (!mesh || !Ready()) return;
    int n = mesh->GetVertCount();
    // A mesh with more vertices is cut to the size of the arrays; with fewer, the entries beyond
    // keep their old values.
    if (n > vertCount) n = vertCount;
    for (int i = 0; i < n; ++i) {
        values[i] = *mesh->GetVert(i);
        accumulators[i] = KPoint3();
        counts[i] = 0;
    }
}

void KMeshSmoother::Smooth(int iterations, bool add) { RunAll(iterations, add, false); }

void KMeshSmoother::SmoothMasked(int iterations, const unsigned char* mask, bool add)
{
    RunMasked(iterations, mask, add);
}

void KMeshSmoother::SmoothFaces(int iterations, const std::vector<int>& faces, bool add)
{
    RunFaces(iterations, faces, add);
}

void KMeshSmoother::SmoothRegion(int iterations, const std::vector<int>& faces, const std::vector<int>& verts,
                                 bool add)
{
    RunRegion(iterations, faces, verts, add, nullptr);
}

void KMeshSmoother::SmoothRegionKeepOpen(int iterations, const std::vector<int>& faces,
                                         const std::vector<int>& verts, const KAdjVertList* neighbours,
                                         const KAdjFaceList* vertFaces, bool add)
{
    // The border test compares the two lists, so without either one this is a plain SmoothRegion.
    if (!neighbours || !vertFaces) return RunRegion(iterations, faces, verts, add, nullptr);
    const std::function<bool(int)> keep = [neighbours, vertFaces](int v) {
        if (v >= neighbours->GetVertCount()) return false;
        const KAdjVertList::VertVector* nb = neighbours->GetItem(v);
        const int_array* fl = vertFaces->GetItem(v);
        if (!nb || !fl) return false;
        // Inside a closed fan, 6 faces meet 6 neighbours and the vertex moves; on an open border,
        // 5 faces meet 6 neighbours and it stays. With 2 faces it stays whatever its neighbours.
        return fl->GetCount() < 3 || fl->GetCount() < nb->size();
    };
    // The test is a local passed by address, so it is valid only during this call.
    RunRegion(iterations, faces, verts, add, &keep);
}

void KMeshSmoother::SmoothRegionKeepQuadOpen(int iterations, const std::vector<int>& faces,
                                             const std::vector<int>& verts, const KAdjVertList* neighbours,
                                             const KAdjQuadList* quads, bool add)
{
    const std::function<bool(int)> keep = [neighbours, quads](int v) {
        if (quads) {
            // A quad list decides alone, and the neighbours are then not looked at. A vertex with
            // 4 quads moves, one with 2 stays, and one with a null entry is not held.
            const KAdjQuadList::QuadVector* q = quads->GetItem(v);
            return q && q->size() < 4;
        }
        if (!neighbours || v >= neighbours->GetVertCount()) return false;
        const KAdjVertList::VertVector* nb = neighbours->GetItem(v);
        return nb && nb->size() < 5;
    };
    RunRegion(iterations, faces, verts, add, &keep);
}

}  // namespace DorvantaSDK
