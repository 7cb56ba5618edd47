// Polygon and vertex iterators over a mesh node, a DAG path to one, or a mesh data value.
#include <reze/MFloatArray.h>
#include <reze/MItMeshEdge.h>
#include <reze/MItMeshPolygon.h>
#include <reze/MItMeshVertex.h>

#include <algorithm>
#include <map>
#include <set>
#include "dg/Graph.h"
#include "geometry/MeshGeom.h"

using reze::MeshGeom;

namespace {

// Indices of a component of the expected kind, or all of 0..n-1.
std::vector<int> chosen(const MObject& component, MFn::Type kind, int n) {
    // Elements keep their order and repeats while indices outside the mesh are dropped: {5, 2, -1,
    // 2} with n = 4 gives {2, 2}.
    std::vector<int> out;
    auto* c = dynamic_cast<reze::ComponentRec*>(component.rec());
    // A null component, one of another kind or a complete one falls through to the full range. An
    // incomplete component with no elements gives an empty list, so its iterator is done at once.
    if (c && c->type == kind && !c->complete) {
        for (int e : c->elements)
            if (e >= 0 && e < n) out.push_back(e);
        return out;
    }
    for (int i = 0; i < n; ++i) out.push_back(i);
    return out;
}

// Returns a null object when the path leads to no mesh; the constructors then find no geometry and
// report kInvalidParameter. The caller's path stays as it was because the copy is extended.
MObject meshOfPath(const MDagPath& p) {
    MDagPath s = p;
    if (!s.hasFn(MFn::kMesh)) s.extendToShape();
    return s.hasFn(MFn::kMesh) ? s.node() : MObject();
}

const MeshGeom* geomOf(const MObject& o) { return reze::meshGeomOf(o, false); }

// A null or empty name means the current set. The result is -1 when that index is out of range or
// the name is unknown, so callers test for a negative value before indexing uvSets.
int uvSetIndex(const MeshGeom& g, const MString* set) {
    if (!set || !set->length()) return g.currentUV >= 0 && g.currentUV < (int)g.uvSets.size() ? g.currentUV : -1;
    return g.findUVSet(set->str());
}

}  // namespace

// Opens a method that has an MStatus* named st: it declares g and ok in the method's scope, sets
// the status and returns ret when there is no mesh or the cursor is past the end. Code after it
// may use g and list_[pos_] unchecked. It expands to several statements, so it cannot be the body
// of an if without braces.
#define IT_GEOM(ret)                                                 \
    const MeshGeom* g = geomOf(mesh_);                               \
    bool ok = g && pos_ < list_.size();                              \
    if (st) *st = ok ? MStatus::kSuccess : MStatus::kFailure;        \
    if (!ok) return ret;

// The same guard for methods that return MStatus themselves; it needs no st and declares only g.
#define IT_GEOM_S                                                    \
    const MeshGeom* g = geomOf(mesh_);                               \
    if (!g || pos_ >= list_.size()) return MStatus::kFailure;

// ====================================================================== polygons

MItMeshPolygon::MItMeshPolygon(const MObject& o, MStatus* st) {
    const MeshGeom* g = geomOf(o);
    if (g) {
        mesh_ = o;
        // A mesh data value is no node and has no DAG path, so hasPath_ stays false and world()
        // gives the identity.
        hasPath_ = reze::nodeOf(o) && MDagPath::getAPathTo(o, path_) == MStatus::kSuccess;
        list_ = chosen(MObject(), MFn::kMeshPolygonComponent, g->numPolygons());
    }
    if (st) *st = g ? MStatus::kSuccess : MStatus::kInvalidParameter;
}

// A component of another kind, such as vertices, does not narrow the walk: chosen() then lists all
// polygons.
MItMeshPolygon::MItMeshPolygon(const MDagPath& p, const MObject& component, MStatus* st) {
    mesh_ = meshOfPath(p);
    const MeshGeom* g = geomOf(mesh_);
    if (g) {
        path_ = p;
        hasPath_ = true;
        list_ = chosen(component, MFn::kMeshPolygonComponent, g->numPolygons());
    }
    if (st) *st = g ? MStatus::kSuccess : MStatus::kInvalidParameter;
}

// Without a path, world space coincides with object space.
MMatrix MItMeshPolygon::world() const { return hasPath_ ? path_.inclusiveMatrix() : MMatrix(); }

bool MItMeshPolygon::isDone(MStatus* st) const {
    if (st) *st = MStatus::kSuccess;
    return pos_ >= list_.size();
}

MStatus MItMeshPolygon::next() {
    // The cursor stops one past the last entry, so further calls fail without moving it.
    if (pos_ >= list_.size()) return MStatus::kFailure;
    ++pos_;
    return MStatus::kSuccess;
}

MStatus MItMeshPolygon::reset() {
    pos_ = 0;
    return MStatus::kSuccess;
}

// This is the polygon's number in the mesh, not the position in list_. Polygon 0 and failure both
// return 0, so only st tells them apart.
unsigned int MItMeshPolygon::index(MStatus* st) const {
    IT_GEOM(0u)
    return (unsigned)list_[pos_];
}

int MItMeshPolygon::count(MStatus* st) const {
    const MeshGeom* g = geomOf(mesh_);
    if (st) *st = g ? MStatus::kSuccess : MStatus::kFailure;
    // Counts the whole mesh, even when a component narrows the walk.
    return g ? g->numPolygons() : 0;
}

// Only an index in list_ can be reached; otherwise the cursor and prev stay unchanged. With list_
// {2, 5, 9} and the cursor on 2, asking for 9 sets prev to 2 and pos_ to 2.
MStatus MItMeshPolygon::setIndex(int index, int& prev) {
    auto it = std::find(list_.begin(), list_.end(), index);
    if (it == list_.end()) return MStatus::kInvalidParameter;
    // Past the end there is no previous polygon, which -1 marks.
    prev = pos_ < list_.size() ? list_[pos_] : -1;
    pos_ = (size_t)(it - list_.begin());
    return MStatus::kSuccess;
}

unsigned int MItMeshPolygon::polygonVertexCount(MStatus* st) const {
    IT_GEOM(0u)
    return (unsigned)g->counts[list_[pos_]];
}

// The corner counts within the polygon, from 0 to its vertex count less one; the result is a
// vertex number of the mesh.
int MItMeshPolygon::vertexIndex(int corner, MStatus* st) const {
    IT_GEOM(-1)
    int p = list_[pos_];
    if (corner < 0 || corner >= g->counts[p]) {
        // The guard has already written success, so the bad corner must overwrite it.
        if (st) *st = MStatus::kInvalidParameter;
        return -1;
    }
    return g->loop(p)[corner];
}

MStatus MItMeshPolygon::getVertices(MIntArray& v) const {
    IT_GEOM_S
    int p = list_[pos_];
    v.vec().assign(g->loop(p), g->loop(p) + g->counts[p]);
    return MStatus::kSuccess;
}

MPoint MItMeshPolygon::point(int corner, MSpace::Space space, MStatus* st) const {
    IT_GEOM(MPoint())
    int p = list_[pos_];
    if (corner < 0 || corner >= g->counts[p]) {
        if (st) *st = MStatus::kInvalidParameter;
        return MPoint();
    }
    MPoint q = g->points[g->loop(p)[corner]];
    return space == MSpace::kWorld ? q * world() : q;
}

MStatus MItMeshPolygon::getPoints(MPointArray& pts, MSpace::Space space) const {
    IT_GEOM_S
    pts.clear();
    // The guard has passed and c stays in range, so point() cannot fail here and its status is not
    // asked for.
    for (int c = 0; c < g->counts[list_[pos_]]; ++c) pts.append(point(c, space));
    return MStatus::kSuccess;
}

// The mean of the corners, not the centroid of the area: (0,0,0), (3,0,0), (0,3,0) give (1,1,0).
// The divisor is not zero for a mesh taken by build(), which refuses polygons under 3 vertices.
MPoint MItMeshPolygon::center(MSpace::Space space, MStatus* st) const {
    IT_GEOM(MPoint())
    int p = list_[pos_];
    double x = 0, y = 0, z = 0;
    for (int c = 0; c < g->counts[p]; ++c) {
        MPoint q = point(c, space);
        x += q.x;
        y += q.y;
        z += q.z;
    }
    return MPoint(x / g->counts[p], y / g->counts[p], z / g->counts[p]);
}

MStatus MItMeshPolygon::getNormal(MVector& n, MSpace::Space space) const {
    IT_GEOM_S
    n = g->polygonNormal(list_[pos_]);
    if (space == MSpace::kWorld) n = (n * world()).normal();
    return MStatus::kSuccess;
}

MStatus MItMeshPolygon::numTriangles(int& t) const {
    IT_GEOM_S
    t = g->numTriangles(list_[pos_]);
    return MStatus::kSuccess;
}

bool MItMeshPolygon::hasValidTriangulation(MStatus* st) const {
    // Looks at the corner count alone: three corners or more pass.
    IT_GEOM(false)
    return g->numTriangles(list_[pos_]) > 0;
}

MStatus MItMeshPolygon::getTriangle(int k, MPointArray& pts, MIntArray& verts, MSpace::Space space) const {
    IT_GEOM_S
    int p = list_[pos_];
    // A polygon of n corners has triangles 0 to n-3. For the loop (7,8,9,4,3), k = 1 takes corners
    // 0, 2, 3 and so vertices 7, 9, 4.
    if (k < 0 || k >= g->numTriangles(p)) return MStatus::kInvalidParameter;
    int t[3];
    g->triangleVertices(p, k, t);
    pts.clear();
    verts.clear();
    // Fetched once for the three corners rather than for each point.
    MMatrix m = space == MSpace::kWorld ? world() : MMatrix();
    for (int v : t) {
        verts.append(v);
        pts.append(space == MSpace::kWorld ? g->points[v] * m : g->points[v]);
    }
    return MStatus::kSuccess;
}

// Lays the triangles end to end, three entries each: a quad (a,b,c,d) gives a, b, c, a, c, d in
// verts, with pts in step.
MStatus MItMeshPolygon::getTriangles(MPointArray& pts, MIntArray& verts, MSpace::Space space) const {
    IT_GEOM_S
    pts.clear();
    verts.clear();
    for (int k = 0; k < g->numTriangles(list_[pos_]); ++k) {
        // getTriangle clears the arrays it is given, so passing pts and verts directly would lose
        // the triangles gathered so far.
        MPointArray p;
        MIntArray v;
        getTriangle(k, p, v, space);
        for (unsigned i = 0; i < 3; ++i) {
            pts.append(p[i]);
            verts.append(v[i]);
        }
    }
    return MStatus::kSuccess;
}

// The empty name selects the current set in uvSetIndex.
bool MItMeshPolygon::hasUVs(MStatus* st) const { return hasUVs(MString(), st); }

bool MItMeshPolygon::hasUVs(const MString& set, MStatus* st) const {
    IT_GEOM(false)
    int s = uvSetIndex(*g, &set);
    // A missing set is an answer, not an error: st keeps the success written by the guard.
    if (s < 0) return false;
    int p = list_[pos_];
    const int* ids = g->uvSets[s].ids.data() + g->offsets[p];
    // One corner without a UV makes the whole polygon count as having none.
    return std::all_of(ids, ids + g->counts[p], [](int x) { return x >= 0; });
}

MStatus MItMeshPolygon::getUVIndex(int corner, int& index, const MString* set) const {
    IT_GEOM_S
    int s = uvSetIndex(*g, set);
    int p = list_[pos_];
    // kInvalidParameter means an unknown set or a bad corner, while kFailure below means a valid
    // corner without a UV. In both cases index is left alone.
    if (s < 0 || corner < 0 || corner >= g->counts[p]) return MStatus::kInvalidParameter;
    int id = g->uvSets[s].ids[g->offsets[p] + corner];
    if (id < 0) return MStatus::kFailure;
    index = id;
    return MStatus::kSuccess;
}

MStatus MItMeshPolygon::getUV(int corner, float uv[2], const MString* set) const {
    int id = 0;
    MStatus st = getUVIndex(corner, id, set);
    if (!st) return st;
    // getUVIndex succeeded, so the mesh and the set are known to exist and are not checked again.
    const MeshGeom* g = geomOf(mesh_);
    int s = uvSetIndex(*g, set);
    uv[0] = g->uvSets[s].u[id];
    uv[1] = g->uvSets[s].v[id];
    return MStatus::kSuccess;
}

MStatus MItMeshPolygon::getUVs(MFloatArray& u, MFloatArray& v, const MString* set) const {
    IT_GEOM_S
    u.clear();
    v.clear();
    for (int c = 0; c < g->counts[list_[pos_]]; ++c) {
        float uv[2];
        MStatus st = getUV(c, uv, set);
        // The first corner without a UV ends the call, leaving the UVs of the corners before it in
        // u and v.
        if (!st) return st;
        u.append(uv[0]);
        v.append(uv[1]);
    }
    return MStatus::kSuccess;
}

MStatus MItMeshPolygon::getEdges(MIntArray& edges) const {
    IT_GEOM_S
    edges.clear();
    int p = list_[pos_];
    const auto& all = g->edges();
    for (int c = 0; c < g->counts[p]; ++c) {
        // The modulo joins the last corner to the first, so entry c is the edge leaving corner c.
        int a = g->loop(p)[c], b = g->loop(p)[(c + 1) % g->counts[p]];
        // An edge is stored in the direction of the polygon that used it first, so both directions
        // are compared. This scans the mesh's edge list for each corner; faceVertexEdges() holds
        // the same numbers already indexed by corner.
        for (size_t e = 0; e < all.size(); ++e)
            if ((all[e].a == a && all[e].b == b) || (all[e].a == b && all[e].b == a)) {
                edges.append((int)e);
                break;
            }
    }
    return MStatus::kSuccess;
}

// Sharing a single vertex is enough to be connected. The set removes repeats, since a neighbour
// across an edge is met at both ends, and returns the faces in ascending order.
MStatus MItMeshPolygon::getConnectedFaces(MIntArray& faces) const {
    IT_GEOM_S
    int p = list_[pos_];
    std::set<int> out;
    const auto& vf = g->vertexFaces();
    for (int c = 0; c < g->counts[p]; ++c)
        for (int f : vf[g->loop(p)[c]])
            if (f != p) out.insert(f);
    faces.vec().assign(out.begin(), out.end());
    return MStatus::kSuccess;
}

bool MItMeshPolygon::hasColor(MStatus* st) const {
    // One coloured corner is enough here, whereas hasUVs needs all of them.
    IT_GEOM(false)
    if (g->currentColor < 0) return false;
    int p = list_[pos_];
    const int* ids = g->colorSets[g->currentColor].ids.data() + g->offsets[p];
    return std::any_of(ids, ids + g->counts[p], [](int x) { return x >= 0; });
}

// ====================================================================== vertices

MItMeshVertex::MItMeshVertex(const MObject& o, MStatus* st) {
    const MeshGeom* g = geomOf(o);
    if (g) {
        mesh_ = o;
        // The path supplies the matrix for world-space reads and writes; a mesh data value has
        // none and works in object space.
        hasPath_ = reze::nodeOf(o) && MDagPath::getAPathTo(o, path_) == MStatus::kSuccess;
        list_ = chosen(MObject(), MFn::kMeshVertComponent, g->numVertices());
    }
    if (st) *st = g ? MStatus::kSuccess : MStatus::kInvalidParameter;
}

MItMeshVertex::MItMeshVertex(const MDagPath& p, const MObject& component, MStatus* st) {
    mesh_ = meshOfPath(p);
    const MeshGeom* g = geomOf(mesh_);
    if (g) {
        path_ = p;
        hasPath_ = true;
        // Only a vertex component narrows the walk; others leave every vertex listed.
        list_ = chosen(component, MFn::kMeshVertComponent, g->numVertices());
    }
    if (st) *st = g ? MStatus::kSuccess : MStatus::kInvalidParameter;
}

MMatrix MItMeshVertex::world() const { return hasPath_ ? path_.inclusiveMatrix() : MMatrix(); }

bool MItMeshVertex::isDone(MStatus* st) const {
    if (st) *st = MStatus::kSuccess;
    return pos_ >= list_.size();
}

MStatus MItMeshVertex::next() {
    if (pos_ >= list_.size()) return MStatus::kFailure;
    ++pos_;
    return MStatus::kSuccess;
}

MStatus MItMeshVertex::reset() {
    pos_ = 0;
    return MStatus::kSuccess;
}

int MItMeshVertex::index(MStatus* st) const {
    // Vertex 0 is a valid result, so failure returns -1.
    IT_GEOM(-1)
    return list_[pos_];
}

int MItMeshVertex::count(MStatus* st) const {
    const MeshGeom* g = geomOf(mesh_);
    if (st) *st = g ? MStatus::kSuccess : MStatus::kFailure;
    return g ? g->numVertices() : 0;
}

// A vertex outside list_ is refused with the cursor unmoved, even if the mesh has it.
MStatus MItMeshVertex::setIndex(int index, int& prev) {
    auto it = std::find(list_.begin(), list_.end(), index);
    if (it == list_.end()) return MStatus::kInvalidParameter;
    prev = pos_ < list_.size() ? list_[pos_] : -1;
    pos_ = (size_t)(it - list_.begin());
    return MStatus::kSuccess;
}

MPoint MItMeshVertex::position(MSpace::Space space, MStatus* st) const {
    IT_GEOM(MPoint())
    MPoint p = g->points[list_[pos_]];
    return space == MSpace::kWorld ? p * world() : p;
}

MStatus MItMeshVertex::setPosition(const MPoint& p, MSpace::Space space) {
    // Tested before asking for writing, so a finished iterator does not make a shared geometry
    // copy itself.
    if (pos_ >= list_.size()) return MStatus::kFailure;
    MeshGeom* g = reze::meshGeomOf(mesh_, true);
    if (!g) return MStatus::kFailure;
    MPoint q = p;
    q.cartesianize();
    // The mesh stores object-space points, so a world-space position goes back through the inverse
    // matrix. edit() first detaches the array from other copies of the mesh.
    g->points.edit()[list_[pos_]] = space == MSpace::kWorld ? q * world().inverse() : q;
    // Must follow the write, so that a node's owner hears of the change once the new point is in
    // place.
    reze::meshGeomChanged(mesh_);
    return MStatus::kSuccess;
}

MStatus MItMeshVertex::getNormal(MVector& n, MSpace::Space space) const {
    // The normal is the normalised sum of the unit normals of the vertex's polygons, or zero if it
    // has none.
    IT_GEOM_S
    n = g->vertexNormal(list_[pos_]);
    if (space == MSpace::kWorld) n = (n * world()).normal();
    return MStatus::kSuccess;
}

MStatus MItMeshVertex::getConnectedFaces(MIntArray& faces) const {
    IT_GEOM_S
    faces.vec() = g->vertexFaces()[list_[pos_]];
    return MStatus::kSuccess;
}

MStatus MItMeshVertex::numConnectedFaces(int& n) const {
    // Reads the size of the cached list without copying it as getConnectedFaces does.
    IT_GEOM_S
    n = (int)g->vertexFaces()[list_[pos_]].size();
    return MStatus::kSuccess;
}

MStatus MItMeshVertex::getConnectedVertices(MIntArray& verts) const {
    IT_GEOM_S
    int v = list_[pos_];
    verts.clear();
    // An edge is stored once per vertex pair, so a neighbour appears once however many polygons
    // share the edge. The order follows edge numbers, not a turn around the vertex.
    for (auto& e : g->edges())
        if (e.a == v) verts.append(e.b);
        else if (e.b == v) verts.append(e.a);
    return MStatus::kSuccess;
}

MStatus MItMeshVertex::getConnectedEdges(MIntArray& edges) const {
    IT_GEOM_S
    int v = list_[pos_];
    edges.clear();
    const auto& all = g->edges();
    // Gives the edges in the same order as getConnectedVertices gives the vertices at their other
    // ends, so the two results pair up by position.
    for (size_t e = 0; e < all.size(); ++e)
        if (all[e].a == v || all[e].b == v) edges.append((int)e);
    return MStatus::kSuccess;
}

MStatus MItMeshVertex::getUVIndices(MIntArray& uvIds, const MString* set) const {
    IT_GEOM_S
    int s = uvSetIndex(*g, set);
    if (s < 0) return MStatus::kInvalidParameter;
    int v = list_[pos_];
    uvIds.clear();
    // ids runs parallel to connects, so k addresses the same corner in both. Corners with UVs 4,
    // 7, 4 give 4, 7: repeats and corners without a UV are skipped, in order of first use. The
    // scan covers the whole mesh for each call.
    for (size_t k = 0; k < g->connects.size(); ++k) {
        int id = g->uvSets[s].ids[k];
        if (g->connects[k] == v && id >= 0 && std::find(uvIds.begin(), uvIds.end(), id) == uvIds.end()) uvIds.append(id);
    }
    return MStatus::kSuccess;
}

bool MItMeshVertex::onBoundary(MStatus* st) const {
    IT_GEOM(false)
    int v = list_[pos_];
    // An edge that only one polygon uses lies on the boundary.
    std::map<std::pair<int, int>, int> use;
    // A polygon using an edge at v also contains v, so the vertex's own faces are enough to count
    // each such edge fully.
    for (int p : g->vertexFaces()[v]) {
        const int* l = g->loop(p);
        int n = g->counts[p];
        for (int c = 0; c < n; ++c) {
            int a = l[c], b = l[(c + 1) % n];
            // The sorted pair lets neighbours that run the edge in opposite directions add to one
            // count. For a lone triangle both edges at v count 1, so v is on the boundary.
            if (a == v || b == v) ++use[{std::min(a, b), std::max(a, b)}];
        }
    }
    for (auto& kv : use)
        if (kv.second == 1) return true;
    // A vertex no polygon uses also ends here, since it has no edges to count.
    return false;
}

bool MItMeshVertex::hasColor(MStatus* st) const {
    MColor c;
    // Having no colour is an ordinary answer: getColor's failure becomes false while st reports
    // success.
    MStatus s = getColor(c);
    if (st) *st = MStatus::kSuccess;
    return (bool)s;
}

MStatus MItMeshVertex::getColor(MColor& color, const MString* set) const {
    IT_GEOM_S
    int s = (!set || !set->length()) ? g->currentColor : g->findColorSet(set->str());
    if (s < 0 || s >= (int)g->colorSets.size()) return MStatus::kFailure;
    const reze::ColorSet& cs = g->colorSets[s];
    int v = list_[pos_], n = 0;
    MColor sum(0, 0, 0, 0);
    // The vertex's own faces, in face order and each corner in turn: the
    // face-vertices in the order of the whole list, without walking it for
    // every vertex (a mesh of a million points with a colour set would).
    for (int p : g->vertexFaces()[v]) {
        const int first = g->offsets[p];
        for (int c = 0; c < g->counts[p]; ++c) {
            const int k = first + c;
            // Corners without a colour are left out of both the sum and the count, so they do not
            // darken the average: (1,0,0,1), (0,0,1,1) and an uncoloured corner give
            // (0.5,0,0.5,1).
            if (g->connects[k] == v && cs.ids[k] >= 0) {
                sum = sum + cs.colors[cs.ids[k]];
                ++n;
            }
        }
    }
    // Returns before the division by n and leaves the caller's color as it was.
    if (!n) return MStatus::kFailure;
    color = sum * (1.0f / n);
    return MStatus::kSuccess;
}

// ====================================================================== edges

MItMeshEdge::MItMeshEdge(const MObject& o, MStatus* st) {
    const MeshGeom* g = geomOf(o);
    if (g) {
        mesh_ = o;
        // Asking for the edge count builds the edge table if it is not cached. No path is kept, as
        // the edge methods here return numbers and no positions.
        list_ = chosen(MObject(), MFn::kMeshEdgeComponent, (int)g->edges().size());
    }
    if (st) *st = g ? MStatus::kSuccess : MStatus::kInvalidParameter;
}

MItMeshEdge::MItMeshEdge(const MDagPath& p, const MObject& component, MStatus* st) {
    mesh_ = meshOfPath(p);
    const MeshGeom* g = geomOf(mesh_);
    // Component elements are edge numbers as edges() assigns them, by first appearance.
    if (g) list_ = chosen(component, MFn::kMeshEdgeComponent, (int)g->edges().size());
    if (st) *st = g ? MStatus::kSuccess : MStatus::kInvalidParameter;
}

bool MItMeshEdge::isDone(MStatus* st) const {
    if (st) *st = MStatus::kSuccess;
    return pos_ >= list_.size();
}

MStatus MItMeshEdge::next() {
    if (pos_ >= list_.size()) return MStatus::kFailure;
    ++pos_;
    return MStatus::kSuccess;
}

MStatus MItMeshEdge::reset() {
    pos_ = 0;
    return MStatus::kSuccess;
}

int MItMeshEdge::index(MStatus* st) const {
    IT_GEOM(-1)
    return list_[pos_];
}

int MItMeshEdge::count(MStatus* st) const {
    const MeshGeom* g = geomOf(mesh_);
    if (st) *st = g ? MStatus::kSuccess : MStatus::kFailure;
    // The mesh's total again, not the length of the walk.
    return g ? (int)g->edges().size() : 0;
}

int MItMeshEdge::vertexId(int end, MStatus* st) const {
    IT_GEOM(-1)
    const MeshGeom::Edge& e = g->edges()[list_[pos_]];
    if (end != 0 && end != 1) {
        if (st) *st = MStatus::kInvalidParameter;
        return -1;
    }
    // End 0 is where the first polygon using the edge starts it, so the ends are not sorted: an
    // edge met first as 2 to 0 returns 2 for end 0.
    return end == 0 ? e.a : e.b;
}

// A polygon uses the edge when both ends follow each other in its loop.
MStatus MItMeshEdge::getConnectedFaces(MIntArray& faces) const {
    IT_GEOM_S
    faces.clear();
    const MeshGeom::Edge& e = g->edges()[list_[pos_]];
    // A polygon using the edge contains both ends, so searching the faces of one end finds them
    // all.
    for (int p : g->vertexFaces()[e.a]) {
        const int n = g->counts[p];
        const int* l = g->loop(p);
        for (int c = 0; c < n; ++c) {
            const int a = l[c], b = l[(c + 1) % n];
            if ((a == e.a && b == e.b) || (a == e.b && b == e.a)) {
                faces.append(p);
                // A loop that runs along the edge twice is still listed once.
                break;
            }
        }
    }
    return MStatus::kSuccess;
}

int MItMeshEdge::numConnectedFaces(MStatus* st) const {
    MIntArray faces;
    const MStatus s = getConnectedFaces(faces);
    if (st) *st = s;
    // Failure also gives 0, so st is needed to tell it from an empty result. A border edge gives 1
    // and an edge between two polygons gives 2.
    return s ? (int)faces.length() : 0;
}
