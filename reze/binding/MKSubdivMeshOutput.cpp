// MKSubdivMesh: pairing a level's triangles into quads and handing the level
// to the host as a mesh.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <reze/MDataHandle.h>
#include <reze/MFnMesh.h>
#include <reze/MFnMeshData.h>

#include "core/foundation/KFlatVertAdjacency.h"
#include "core/foundation/KLog.h"
#include "reze/binding/MKHostTriangles.h"
#include "reze/binding/MKSubdivMesh.h"

using DorvantaSDK::KFlatVertAdjacency;
using DorvantaSDK::KMeshFace;
using DorvantaSDK::KPoint3;
using DorvantaSDK::KQuad;

namespace {

// Grows the list's block to hold n entries at once, so that a level of
// millions of faces is not grown by the list's small fixed step.
bool Reserve(int_array& list, unsigned n)
{
    // Capacity only grows here. A request that already fits, zero included, succeeds without
    // touching the block.
    if (n <= list.capacity) return true;
    int* p = static_cast<int*>(realloc(list.data, static_cast<size_t>(n) * sizeof(int)));
    // A failed realloc leaves the old block alive and still owned by the list, so returning before
    // any field changes keeps the list usable.
    if (!p) return false;
    // The tail realloc adds is undefined. Growing from 4 to 10 entries zeroes entries 4 to 9, and
    // the list's entry count stays as it was.
    memset(p + list.capacity, 0, static_cast<size_t>(n - list.capacity) * sizeof(int));
    list.data = p;
    list.capacity = n;
    return true;
}

// Edge e of a face runs from corner e to corner (e + 1) % 3, so edge 2 closes the triangle from
// corner 2 back to corner 0. Both directions match, because neighbours wound the same way walk
// their common edge in opposite directions.
bool SameEdge(const KMeshFace& a, int ea, const KMeshFace& b, int eb)
{
    const int a0 = a.v[ea], a1 = a.v[(ea + 1) % 3];
    const int b0 = b.v[eb], b1 = b.v[(eb + 1) % 3];
    return (a0 == b0 && a1 == b1) || (a0 == b1 && a1 == b0);
}

}  // namespace

// Tries the nine edge pairings in order of a's edges and stops at the first match. With a = (0, 1,
// 2) and b = (2, 1, 3), edge 1 of a (1 to 2) meets edge 0 of b, which gives (2, 0, 1, 3): a's
// winding is kept and the shared edge becomes the diagonal between out[0] and out[2]. Without a
// match, out is left unwritten.
bool MKSubdivMesh::QuadFromPair(const int32_t a[3], const int32_t b[3], int32_t out[4])
{
    for (int e = 0; e < 3; ++e)
        for (int d = 0; d < 3; ++d) {
            const int32_t a0 = a[e], a1 = a[(e + 1) % 3];
            const int32_t b0 = b[d], b1 = b[(d + 1) % 3];
            if ((a0 == b1 && a1 == b0) || (a0 == b0 && a1 == b1)) {
                out[0] = a1;
                out[1] = a[(e + 2) % 3];
                out[2] = a0;
                out[3] = b[(d + 2) % 3];
                return true;
            }
        }
    return false;
}

// ---------------------------------------------------------------- coupling

bool MKSubdivMesh::Couple(const KMeshFace* faces, int faceCount, int vertCount)
{
    // Emptied before any return, so a level without faces, or one whose work arrays fail, does not
    // leave an earlier level's pairs behind.
    m_coupled.Clear();
    m_lone.Clear();
    if (faceCount <= 0) return true;
    // The neighbour across an edge is the lowest other face using both of
    // its corners (on an edge of more than two faces, the lowest wins). The
    // vertex-to-face lists are flat arrays: a level of millions of faces
    // costs no allocation per vertex.
    std::vector<uint8_t> taken;
    std::unique_ptr<KFlatVertAdjacency> adjacency;
    // Running out of memory becomes a false return here, so callers have one failure to test and
    // no exception to catch.
    try {
        taken.assign(static_cast<size_t>(faceCount), 0);
        adjacency.reset(
            new KFlatVertAdjacency(vertCount, faceCount, [faces](int f, int c) { return faces[f].v[c]; }));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Each face enters the coupled list at most once, so faceCount entries are enough for it. The
    // lone list gets its real size further down, once the pairs are known.
    if (!Reserve(m_coupled, static_cast<unsigned>(faceCount)) || !Reserve(m_lone, 1)) return false;
    auto neighbour = [&](int i, int k) {
        const int a = faces[i].v[k], b = faces[i].v[(k + 1) % 3];
        // Corner numbers outside the vertex range would index past the adjacency lists, so such an
        // edge counts as having no neighbour.
        if (a < 0 || b < 0 || a >= vertCount || b >= vertCount) return -1;
        return adjacency->CommonFace(a, b, i);
    };

    // One pass pairs every free face across the first edge that passes the
    // test and leads to a free neighbour, when the neighbour has the same
    // edge passing the test too.
    auto pass = [&](uint8_t bitOfEdge0, bool bitSet) {
        // The three edge bits of a kind are consecutive, so shifting the bit of edge 0 by e gives
        // the bit of edge e.
        auto passes = [&](const KMeshFace& f, int e) {
            return ((f.flags & (bitOfEdge0 << e)) != 0) == bitSet;
        };
        // Greedy and in ascending face order: the result depends on the face numbering, and the
        // same faces give the same pairs every time.
        for (int i = 0; i < faceCount; ++i) {
            if (taken[i]) continue;
            for (int k = 0; k < 3; ++k) {
                if (!passes(faces[i], k)) continue;
                const int n = neighbour(i, k);
                // A neighbour that is already paired does not end the search; the face goes on to
                // its next edge.
                if (n < 0 || n >= faceCount || taken[n]) continue;
                // The neighbour has to carry the same edge with a passing flag on its own side as
                // well. If it does not, face i stays free in this pass, but a later face may still
                // pick it up.
                for (int m = 0; m < 3; ++m)
                    if (passes(faces[n], m) && SameEdge(faces[i], k, faces[n], m)) {
                        // Marking both faces keeps either from entering a second pair. The two
                        // appends must stay together and in this order: entries 2q and 2q + 1 are
                        // read back as faces A and B of pair q.
                        taken[i] = taken[n] = 1;
                        m_coupled.Append(i);
                        m_coupled.Append(n);
                        break;
                    }
                break;
            }
        }
    };
    // Diagonals go first so that the quads the triangulation split are restored before leftovers
    // are matched. A pentagon cut as (0,1,2), (0,2,3), (0,3,4) pairs its first two triangles here;
    // the third finds its neighbour taken and stays free.
    pass(KMeshFace::kDiag0, true);   // across the diagonals the triangulation made
    pass(KMeshFace::kEdge0, false);  // across other edges inside a source polygon

    // Counted first so the lone list is sized in one step. Together the two lists then name each
    // face once, and their counts add up to faceCount, which FillPolygons uses to tell whether a
    // coupling still fits.
    unsigned lone = 0;
    for (int i = 0; i < faceCount; ++i) lone += taken[i] ? 0 : 1;
    if (!Reserve(m_lone, lone)) return false;
    for (int i = 0; i < faceCount; ++i)
        if (!taken[i]) m_lone.Append(i);
    return true;
}

bool MKSubdivMesh::sortTriFacesForCoupling(int level)
{
    DorvantaSDK::LogStepIfOpen("MKSubdivMesh::sortTriFacesForCoupling(level)\n");
    level = ResolveLevel(level);
    // On a mesh without levels, -1 resolves to -1 again; the face count is then taken as 0 and
    // Couple just empties the lists.
    const int faceCount = level >= 0 ? GetLevelFaceCount(level) : 0;
    // Couple indexes from this pointer, so it relies on the faces of a level lying in one
    // contiguous block.
    const KMeshFace* faces = faceCount > 0 ? GetLevelFace(0, level) : nullptr;
    const bool ok = Couple(faces, faces ? faceCount : 0, GetLevelVertCount(level));
    DorvantaSDK::LogStepIfOpen("MKSubdivMesh::sortTriFacesForCoupling(level) -- done\n");
    return ok;
}

bool MKSubdivMesh::sortTriFacesForCoupling()
{
    DorvantaSDK::LogStepIfOpen("MKSubdivMesh::sortTriFacesForCoupling()\n");
    const int faceCount = GetFaceCount();
    const KMeshFace* faces = faceCount > 0 ? GetFace(0) : nullptr;
    const bool ok = Couple(faces, faces ? faceCount : 0, GetVertCount());
    DorvantaSDK::LogStepIfOpen("MKSubdivMesh::sortTriFacesForCoupling() -- done\n");
    return ok;
}

namespace {

// When the triangles share no edge, A = (5, 6, 7) gives (5, 6, 7, 5), so a pair still fills the
// four connects that its polygon count of 4 announces.
KQuad QuadOf(const KMeshFace& a, const KMeshFace& b, int faceA, int faceB)
{
    KQuad quad = {};
    int32_t corners[4];
    if (!MKSubdivMesh::QuadFromPair(a.v, b.v, corners)) {
        corners[0] = a.v[0];
        corners[1] = a.v[1];
        corners[2] = a.v[2];
        corners[3] = a.v[0];
    }
    std::memcpy(quad.corner, corners, sizeof corners);
    quad.faceA = faceA;
    quad.faceB = faceB;
    return quad;
}

}  // namespace

KQuad MKSubdivMesh::GetCoupledQuad(int q, int level) const
{
    level = ResolveLevel(level);
    // Both entries of the pair must exist: with 6 entries, q = 2 reads entries 4 and 5, while q =
    // 3 would need entry 7 and gives an empty record.
    if (q < 0 || 2 * static_cast<unsigned>(q) + 1 >= m_coupled.GetCount() || level < 0) return KQuad{};
    const int a = m_coupled.Get(2 * q), b = m_coupled.Get(2 * q + 1);
    const int faces = GetLevelFaceCount(level);
    // The lists may have been made for another level, so the face numbers are checked against this
    // level before its faces are read.
    if (a >= faces || b >= faces) return KQuad{};
    return QuadOf(*GetLevelFace(a, level), *GetLevelFace(b, level), a, b);
}

KQuad MKSubdivMesh::GetCoupledQuad(int q) const
{
    if (q < 0 || 2 * static_cast<unsigned>(q) + 1 >= m_coupled.GetCount()) return KQuad{};
    const int a = m_coupled.Get(2 * q), b = m_coupled.Get(2 * q + 1);
    // The face numbers index the current level's view here, which may have changed since the
    // coupling was made.
    if (a >= GetFaceCount() || b >= GetFaceCount()) return KQuad{};
    return QuadOf(*GetFace(a), *GetFace(b), a, b);
}

// ------------------------------------------------------------------ output

bool MKSubdivMesh::FillPolygons(const KMeshFace* faces, int faceCount, int level, bool quads,
                                std::vector<int>* faceToPolygon)
{
    m_polygonCounts.clear();
    m_polygonConnects.clear();
    // These refer to the members' own storage, so filling them leaves the result in place for
    // GetMeshArrays and CreateMeshDataObject.
    std::vector<int>& counts = m_polygonCounts.vec();
    std::vector<int>& connects = m_polygonConnects.vec();
    if (faceToPolygon) faceToPolygon->assign(static_cast<size_t>(faceCount), -1);
    // Plain triangles keep the level's face order, so polygon k is face k, and the coupling lists
    // are neither read nor changed.
    if (!quads) {
        counts.assign(static_cast<size_t>(faceCount), 3);
        connects.resize(3 * static_cast<size_t>(faceCount));
        for (int k = 0; k < faceCount; ++k) {
            for (int c = 0; c < 3; ++c) connects[3 * static_cast<size_t>(k) + c] = faces[k].v[c];
            if (faceToPolygon) (*faceToPolygon)[k] = k;
        }
        return true;
    }
    // The coupling is kept while it covers this many faces.
    if (m_coupled.GetCount() + m_lone.GetCount() != static_cast<unsigned>(faceCount) ||
        (m_coupled.GetCount() == 0 && m_lone.GetCount() == 0))
        if (!sortTriFacesForCoupling(level)) return false;
    // The polygon order is fixed from here on: pairs take numbers 0 to pairs - 1, lone triangles
    // follow. With 10 faces in 4 pairs and 2 lone triangles there are 6 polygons and 4 * 4 + 3 * 2
    // = 22 connects.
    const int pairs = static_cast<int>(m_coupled.GetCount() / 2);
    const int lone = static_cast<int>(m_lone.GetCount());
    counts.reserve(static_cast<size_t>(pairs) + lone);
    connects.reserve(4 * static_cast<size_t>(pairs) + 3 * static_cast<size_t>(lone));
    for (int q = 0; q < pairs; ++q) {
        const int a = m_coupled.Get(2 * q), b = m_coupled.Get(2 * q + 1);
        const KQuad quad = QuadOf(faces[a], faces[b], a, b);
        counts.push_back(4);
        connects.insert(connects.end(), quad.corner, quad.corner + 4);
        if (faceToPolygon) (*faceToPolygon)[a] = (*faceToPolygon)[b] = q;
    }
    for (int t = 0; t < lone; ++t) {
        const int f = m_lone.Get(t);
        counts.push_back(3);
        connects.insert(connects.end(), faces[f].v, faces[f].v + 3);
        // Lone triangles are numbered after the quads: with 4 pairs, the second lone triangle (t =
        // 1) is polygon 5.
        if (faceToPolygon) (*faceToPolygon)[f] = pairs + t;
    }
    return true;
}

bool MKSubdivMesh::FillArrays(int level, bool quads, MFloatPointArray& points, std::vector<int>* faceToPolygon)
{
    level = ResolveLevel(level);
    const int v = level >= 0 ? GetLevelVertCount(level) : 0;
    const int f = level >= 0 ? GetLevelFaceCount(level) : 0;
    if (v <= 0 || f <= 0) return false;
    // Runs before the points are touched, so a failed coupling leaves the caller's point array as
    // it was.
    if (!FillPolygons(GetLevelFace(0, level), f, level, quads, faceToPolygon)) return false;
    points.setLength(static_cast<unsigned>(v));
    // Points keep the level's vertex order, because the connects are the faces' own vertex
    // numbers.
    for (int i = 0; i < v; ++i) {
        const KPoint3* p = GetLevelVert(i, level);
        points[i] = MFloatPoint(p->x, p->y, p->z);
    }
    return true;
}

bool MKSubdivMesh::GetMeshArrays(MFloatPointArray& points, MIntArray& polygonCounts, MIntArray& polygonConnects,
                                 int level, bool quads)
{
    // On failure none of the caller's three arrays has been changed; the counts and connects are
    // copied out of the members only afterwards.
    if (!FillArrays(level, quads, points, nullptr)) return false;
    polygonCounts = m_polygonCounts;
    polygonConnects = m_polygonConnects;
    return true;
}

MObject MKSubdivMesh::CreateMeshDataObject(const MObject& inputMesh, int level, bool quads,
                                           std::vector<int>* faceToPolygon, bool* created)
{
    // Cleared first so that the early returns below report failure without setting it again.
    if (created) *created = false;
    // The input serves only as a check of its type; the geometry comes entirely from this mesh's
    // level.
    if (!MKHostTriangles::IsMesh(inputMesh)) return MObject();
    MFloatPointArray points;
    if (!FillArrays(level, quads, points, faceToPolygon)) return MObject();
    MFnMeshData dataFn;
    MObject data = dataFn.create();
    MFnMesh meshFn;
    MStatus st;
    // The mesh is built inside the data object passed as parent. That object is returned even when
    // the host refuses the mesh, so a caller has to look at `created` and not just test for null.
    meshFn.create(static_cast<int>(points.length()), static_cast<int>(m_polygonCounts.length()), points,
                  m_polygonCounts, m_polygonConnects, data, &st);
    if (created) *created = static_cast<bool>(st);
    return data;
}

bool MKSubdivMesh::CreateMeshData(const MObject& inputMesh, MDataHandle& output, int level, bool quads,
                                  std::vector<int>* faceToPolygon)
{
    bool created = false;
    MObject data = CreateMeshDataObject(inputMesh, level, quads, faceToPolygon, &created);
    // Null means the work stopped before any data was made, so the handle keeps what it held.
    if (data.isNull()) return false;
    output.set(data);
    return created;
}
