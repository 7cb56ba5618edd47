// KSubdivMesh operations that carry per-vertex values between levels: frames
// of a coarser level found through the finest one, values spread from a
// face's corners to the vertices its split added, and the conversion of a
// finest quad level into displacements from the smooth surface.
#include <memory>

#include "core/foundation/KEdgeListFlagged.h"
#include "core/foundation/KXform.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {

// ------------------------------------------------------------ frames

void KSubdivMesh::ApplyFramesCached(int level, const FrameSource& frames) {
    const int levels = GetLevelCount();
    // With three levels, 0 and 1 take the cached path below, while 2, the finest, goes straight to
    // ApplyFrames, as do a negative level and a mesh of a single level.
    if (level < 0 || levels <= 1 || level >= levels - 1) {
        ApplyFrames(level, frames);
        return;
    }
    if (m_faceCount <= 0 || m_vertCount <= 0 || !m_faces || !m_verts || !m_levelFaces) return;
    const ISubdivLayer* finest = FinestLayer();
    const ISubdivLayer* layer = LayerOf(level);  // null for the base
    const int finestVerts = finest->GetVertCount();
    const int finestFaces = finest->GetFaceCount();

    // Holds, for each finest vertex, the first finest face that has it as a corner; the < 0 test
    // lets the lowest face number win. The table is kept between calls for as long as the finest
    // vertex count stays the same.
    if (m_vertFaceCache.size() != size_t(finestVerts)) {
        m_vertFaceCache.assign(size_t(finestVerts), -1);
        for (int k = 0; k < finestFaces; ++k) {
            const KMeshFace* f = GlobalFacePtr(finest->LevelToGlobalFace(k));
            for (int j = 0; j < 3; ++j) {
                const int v = f->v[j];
                if (v >= 0 && v < finestVerts && m_vertFaceCache[size_t(v)] < 0) m_vertFaceCache[size_t(v)] = k;
            }
        }
    }
    // Rebuilt every time: a level's topology may change without changing
    // the finest face count.
    m_faceAncestorCache.assign(size_t(finestFaces), -1);
    m_cacheLevel = level;
    const int levelFaces = layer ? layer->GetFaceCount() : m_faceCount;
    std::vector<int> below;
    for (int k = 0; k < levelFaces; ++k) {
        const int g = layer ? layer->LevelToGlobalFace(k) : k;
        below.clear();
        // Gathers the finest faces lying under face g, so that the loop after it can record k as
        // their ancestor. Each split makes four faces, so a face two levels above the finest
        // yields 16 entries.
        CollectLevelFaces(GlobalFacePtr(g), GetFaceChildren(g), finest, below, level + 1);
        for (int d : below)
            if (d >= 0 && d < finestFaces) m_faceAncestorCache[size_t(d)] = k;
    }

    const int levelVerts = layer ? layer->GetVertCount() : m_vertCount;
    KXform xf;
    // The same number v is used as a vertex of this level, as an index into the finest-level table
    // and as a global vertex, so a vertex must keep its number on finer levels. The lookup goes
    // from the vertex to a finest face touching it, to that face's ancestor k, then to the corner
    // of k that is v. A vertex for which any step fails is left unchanged.
    for (int v = 0; v < levelVerts && v < finestVerts; ++v) {
        const int fine = m_vertFaceCache[size_t(v)];
        if (fine < 0) continue;
        const int k = m_faceAncestorCache[size_t(fine)];
        if (k < 0) continue;
        const KMeshFace* f = GlobalFacePtr(layer ? layer->LevelToGlobalFace(k) : k);
        int corner = -1;
        for (int j = 0; j < 3 && corner < 0; ++j)
            if (f->v[j] == v) corner = j;
        if (corner < 0) continue;
        frames(xf, level, k, corner);
        KPoint3* p = GlobalVertPtr(v);
        if (!xf.IsNull()) *p = xf.RotateVector(*p);
    }
}

// ------------------------------------------------------------ spreading

namespace {

// The common value when all are equal, else their mean.
KPoint3 CommonOrMean(const KPoint3& a, const KPoint3& b) { return a == b ? a : (a + b) * 0.5f; }
// Returning a for equal inputs spares them the rounding of the sum and the multiplication.
KPoint3 CommonOrMean(const KPoint3& a, const KPoint3& b, const KPoint3& c) {
    return (a == b && b == c) ? a : (a + b + c) * 0.33333334f;
}

// Calls corner(v) for the corners of each child face in record order, and
// after each child's corners after(child id, child face).
template <class Corner, class After>
void VisitChildCorners(const KSubdivMesh& mesh, const KChildRecord& children, Corner corner, After after) {
    // A vertex shared by several children is reported once for each of them, so the callers need
    // their marks to handle it a single time.
    for (int k = 0; k < KChildRecord::kSize; ++k) {
        const int c = children[k];
        if (c < 0) continue;
        const KMeshFace* child = mesh.GetGlobalFace(c);
        for (int j = 0; j < 3; ++j) corner(int(child->v[j]));
        after(c, *child);
    }
}

}  // namespace

// Gives each edge midpoint half the sum of its two end values. The midpoints are read off the
// centre child, whose corner s lies on the parent edge from corner s to s + 1. All midpoints of
// this face are done before the descent, because the children's edges use them as ends.
void KSubdivMesh::SpreadEdgeValues(const KMeshFace& parent, const KChildRecord& children, KPoint3* values,
                                   unsigned char* marks, bool recurse) {
    if (!values || !marks) return;
    const int total = GlobalVertTotal();
    const int centreId = children[3];
    if (centreId >= 0) {
        const KMeshFace* centre = GetGlobalFace(centreId);
        for (int s = 0; s < 3; ++s) {
            const int mid = centre->v[s];
            const int a = parent.v[s], b = parent.v[(s + 1) % 3];
            if (mid < 0 || mid >= total || a < 0 || a >= total || b < 0 || b >= total) continue;
            if (marks[mid] || (!marks[a] && !marks[b])) continue;
            // An unmarked end counts as zero, whatever values holds there: a marked with (2,0,0)
            // and b unmarked give (1,0,0).
            const KPoint3 va = marks[a] ? values[a] : KPoint3();
            const KPoint3 vb = marks[b] ? values[b] : KPoint3();
            if (!(va == KPoint3()) || !(vb == KPoint3())) {
                values[mid] = (va + vb) * 0.5f;
                AddToGlobalVert(mid, values[mid]);
            }
            // Set even when both ends are zero, so that the other face on this edge skips the
            // midpoint and finer edges ending here pass the test above.
            marks[mid] = 1;
        }
    }
    const ISubdivLayer* finest = FinestLayer();
    // Faces numbered from GetParentFirstFace up have no further split below their children, so the
    // descent ends with them.
    if (!recurse || !finest || parent.id >= finest->GetParentFirstFace()) return;
    for (int k = 0; k < KChildRecord::kSize; ++k) {
        const int c = children[k];
        if (c < 0) continue;
        SpreadEdgeValues(*GetGlobalFace(c), GetFaceChildren(c), values, marks, true);
    }
}

// Gives one value, formed from the three corners, to all unmarked vertices the split added, where
// SpreadEdgeValues works edge by edge. One marked corner is enough to start, and the other
// corners' values are then read as they stand: (3,0,0) and two zeros give (1,0,0).
void KSubdivMesh::SpreadFaceValues(KPoint3* values, const KMeshFace& face, const KChildRecord& children,
                                   unsigned char* marks, bool recurse) {
    if (!values || !marks) return;
    const int total = GlobalVertTotal();
    for (int j = 0; j < 3; ++j)
        if (face.v[j] < 0 || face.v[j] >= total) return;
    if (!marks[face.v[0]] && !marks[face.v[1]] && !marks[face.v[2]]) return;
    const KPoint3 value = CommonOrMean(values[face.v[0]], values[face.v[1]], values[face.v[2]]);
    const ISubdivLayer* finest = FinestLayer();
    VisitChildCorners(
        *this, children,
        [&](int v) {
            if (v < 0 || v >= total || marks[v]) return;
            marks[v] = 1;
            // A base vertex is marked but keeps its value and position.
            if (v < m_vertCount) return;
            values[v] = value;
            AddToGlobalVert(v, value);
        },
        [&](int c, const KMeshFace& child) {
            // Faces from GetFirstFace up are the finest and have no children. The descent runs
            // after the child's corners are handled, since it reads their values.
            if (recurse && finest && child.id >= 0 && child.id < finest->GetFirstFace())
                SpreadFaceValues(values, child, GetFaceChildren(c), marks, true);
        });
}

// New vertices are numbered from firstEdgeVert, one per edge of the list, and those past the edges
// are taken as belonging to the face itself. With firstEdgeVert 100 and 30 edges, vertex 112 is on
// edge 12 and vertex 130 is a face vertex. Source values are read without looking at marks, which
// here only stop a shared vertex from being added twice.
void KSubdivMesh::SpreadFlaggedValues(KPoint3* values, const KMeshFace& face, const KChildRecord& children,
                                      unsigned char* marks, const KEdgeListFlagged& edges, int firstEdgeVert,
                                      const int* faceIndexOf) {
    if (!values || !marks || face.id < 0) return;
    // The edge list may number faces differently from the mesh; without a map the face id is the
    // row.
    const int row = faceIndexOf ? faceIndexOf[face.id] : face.id;
    if (row < 0 || row >= edges.GetFaceCount()) return;
    const int total = GlobalVertTotal();
    const int edgeCount = edges.GetEdgeCount();
    auto valueOf = [&](int v) { return v >= 0 && v < total ? values[v] : KPoint3(); };
    VisitChildCorners(
        *this, children,
        [&](int v) {
            if (v < firstEdgeVert || v >= total || marks[v]) return;
            const int e = v - firstEdgeVert;
            KPoint3 value;
            if (e < edgeCount) {
                const KEdgeListFlagged::KEdgeRecord* r = edges.GetEdge(e);
                value = CommonOrMean(valueOf(r->a), valueOf(r->b));
            } else {
                const int32_t* fe = edges.GetFaceEdges(row);
                KPoint3 ends[3];
                for (int s = 0; s < 3; ++s)
                    ends[s] = fe[s] >= 0 && fe[s] < edgeCount ? valueOf(edges.GetEdge(fe[s])->a) : KPoint3();
                value = CommonOrMean(ends[0], ends[1], ends[2]);
            }
            values[v] = value;
            AddToGlobalVert(v, value);
            marks[v] = 1;
        },
        [](int, const KMeshFace&) {});
}

int KSubdivMesh::GetSubdivKind() const {
    const ISubdivLayer* finest = FinestLayer();
    // A mesh without layers also answers eLayerQuad, so this value does not prove that a quad
    // level exists; ToQuadDisplacements tests the layer itself.
    return finest ? finest->GetType() : eLayerQuad;
}

// ------------------------------------------------------------ displacements

bool KSubdivMesh::ToQuadDisplacements(const KMesh* restBase) {
    const ISubdivLayer* finest = FinestLayer();
    if (!finest || finest->GetType() != eLayerQuad) return false;
    const int levels = GetLevelCount();
    std::unique_ptr<KMesh> ownBase;
    if (!restBase) {
        ownBase.reset(GetLevelMesh(0));
        restBase = ownBase.get();
    }
    if (!restBase) return false;
    // Rebuilds the undisplaced surface from the base alone, up to the same number of levels, as
    // the reference to subtract.
    KSubdivMesh smooth(*restBase);
    while (smooth.GetLevelCount() < levels) {
        std::unique_ptr<KMesh> top(smooth.GetTopLevelMesh());
        if (!top) return false;
        // Each step splits the current top level, so the edge list has to be made anew from that
        // level.
        KEdgeListFlagged edges(top.get());
        if (!smooth.SubdivideQuads(true, false, &edges)) return false;
    }
    const int top = levels - 1;
    const int n = GetLevelVertCount(top);
    if (smooth.GetLevelVertCount(top) != n) return false;
    // No vertex is written before this loop, so the failures above leave the positions as they
    // were. A vertex at (1,2,3) over a smooth point (1,2,2.5) becomes (0,0,0.5). A second call
    // would subtract again from what are by then displacements.
    for (int i = 0; i < n; ++i) *GetLevelVert(i, top) -= *smooth.GetLevelVert(i, top);
    return true;
}

}  // namespace DorvantaSDK
