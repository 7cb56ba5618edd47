/*
 * Reads and edits polygon meshes held either by a mesh node in the scene or by a mesh data value.
 * Attaching through setObject fills target_, and the geometry calls fetch the MeshGeom from it
 * through meshGeomOf, for reading or for writing. Corner data such as UV and colour ids lies in
 * flat lists parallel to connects, so corner j of polygon p is at offsets[p] + j and -1 marks a
 * corner with nothing assigned. Setters check their arguments, change the geometry and then call
 * meshGeomChanged. World space requests go through worldMatrix, which depends on the path recorded
 * while attaching.
 */
#include <reze/MFnMesh.h>

#include <algorithm>
#include <functional>
#include <map>
#include <reze/MFnMeshData.h>
#include <reze/MPlug.h>
#include <reze/MPlugArray.h>
#include "dag/Dag.h"
#include "dg/Graph.h"
#include "geometry/MeshGeom.h"

using reze::MeshGeom;
using reze::copyFresh;
using reze::partsFor;
using reze::resizeFresh;
using reze::runParts;

namespace {

// Status pointers are optional throughout, so both helpers accept null. The code is also returned,
// for callers that hand back a status directly.
MStatus fail(MStatus* st, MStatus::MStatusCode c = MStatus::kFailure) {
    if (st) *st = c;
    return c;
}
void ok(MStatus* st) { if (st) *st = MStatus::kSuccess; }

// Finds a UV set by name (the current one for null or an empty name); -1 when missing.
int uvIndex(const MeshGeom& g, const MString* set) {
    // The stored current index is range checked here, so callers only have to test for a negative
    // result before indexing uvSets.
    if (!set || !set->length()) return (g.currentUV >= 0 && g.currentUV < (int)g.uvSets.size()) ? g.currentUV : -1;
    return g.findUVSet(set->str());
}
// Follows the same rule as uvIndex: a null or empty name means the current colour set, and -1
// means there is none to use.
int colorIndex(const MeshGeom& g, const MString* set) {
    if (!set || !set->length())
        return (g.currentColor >= 0 && g.currentColor < (int)g.colorSets.size()) ? g.currentColor : -1;
    return g.findColorSet(set->str());
}

// Fewest polygons a thread takes when a large mesh's lists are read.
constexpr size_t kPolygonsPerPart = 65536;

// Fills `out` with what each polygon gives, in polygon order, by ranges of polygons on threads of
// their own: each range counts its values (count(p), the number polygon p gives), then writes them
// at its place (write(p, to), returning the end): the same list as one pass in order.
template <class Count, class Write>
void fillByPolygons(size_t polygons, std::vector<int>& out, const Count& count, const Write& write) {
    // The count pass and the write pass must cut the polygons into identical ranges, so both take
    // their bounds from first(). With 10 polygons and 3 parts the ranges are 0-3, 3-6 and 6-10,
    // the end being exclusive.
    const size_t parts = partsFor(polygons, kPolygonsPerPart);
    const auto first = [&](size_t t) { return polygons * t / parts; };
    // One slot more than there are parts: slot t + 1 first holds the count of range t, which
    // leaves slot 0 at zero as the start of the first range. Each thread writes a slot of its own,
    // so no lock is needed.
    std::vector<size_t> place(parts + 1, 0);
    runParts(parts, [&](size_t t) {
        size_t n = 0;
        for (size_t p = first(t); p < first(t + 1); ++p) n += count(p);
        place[t + 1] = n;
    });
    // A running sum turns counts into start positions. Ranges that give 4, 6 and 5 values make
    // place 0, 4, 10, 15, so range 1 writes from 4 and the last entry is the total size. It has to
    // run between the two passes, once the counts are all in.
    for (size_t t = 0; t < parts; ++t) place[t + 1] += place[t];
    resizeFresh(out, place[parts]);
    // The output has its final size by now and the ranges don't overlap, so threads can write
    // through raw pointers. This relies on write(p, to) producing exactly as many values as
    // count(p) promised; any difference would run into the next range.
    runParts(parts, [&](size_t t) {
        int* to = out.data() + place[t];
        for (size_t p = first(t); p < first(t + 1); ++p) to = write(p, to);
    });
}

// Each polygon's triangle count into `counts`; their sum.
size_t countTriangles(const MeshGeom& g, std::vector<int>& counts) {
    // The array is sized before the loop because the loop assigns by index. The sum is kept as
    // size_t, so callers can multiply it by 3 without doing so in int.
    resizeFresh(counts, g.counts.size());
    size_t total = 0;
    for (int p = 0; p < g.numPolygons(); ++p) total += size_t(counts[p] = g.numTriangles(p));
    return total;
}

// Tries the wanted name first, then appends 1, 2, 3 and so on until `taken` says no. With "uv" and
// "uv1" in use, asking for "uv" gives "uv2".
std::string freshName(const std::string& want, const std::function<bool(const std::string&)>& taken) {
    if (!taken(want)) return want;
    for (int i = 1;; ++i) {
        std::string n = want + std::to_string(i);
        if (!taken(n)) return n;
    }
}

}  // namespace

MFnMesh::MFnMesh(const MObject& o, MStatus* st) {
    MStatus s = setObject(o);
    if (st) *st = s;
}

MFnMesh::MFnMesh(const MDagPath& path, MStatus* st) {
    MStatus s = setObject(path);
    if (st) *st = s;
}

// Everything is cleared before the type check, so a rejected object leaves the function set
// attached to nothing rather than to its previous mesh.
MStatus MFnMesh::setObject(const MObject& o) {
    hasPath_ = false;
    path_ = MDagPath();
    target_ = MObject();
    obj_ = MObject();
    // A mesh data value or a mesh node, nothing else.
    if (o.apiType() != MFn::kMeshData && !o.hasFn(MFn::kMesh)) return MStatus::kInvalidParameter;
    target_ = o;
    obj_ = o;
    // Only a node can have a DAG path; a data value keeps hasPath_ false. The path found here is
    // just one path to the node, so for an instanced mesh the MDagPath overload is the way to
    // choose which instance's matrix applies.
    if (reze::nodeOf(o)) MDagPath::getAPathTo(o, path_), hasPath_ = path_.isValid();
    return MStatus::kSuccess;
}

MStatus MFnMesh::setObject(const MDagPath& path) {
    MDagPath p = path;
    // A path that stops at a transform is extended to its shape, so callers may pass either one.
    if (p.isValid() && !p.hasFn(MFn::kMesh)) p.extendToShape();
    MStatus s = setObject(p.node());
    if (!s) return s;
    // Must come after setObject(p.node()), which resets path_ and may pick another path to the
    // same node. Storing the caller's path last makes world space follow the instance that was
    // asked for.
    path_ = p;
    hasPath_ = true;
    return MStatus::kSuccess;
}

// Without a path there is no transform to read, so a default matrix is returned and mesh data gets
// no placement of its own in world space calls.
MMatrix MFnMesh::worldMatrix() const {
    return hasPath_ ? path_.inclusiveMatrix() : MMatrix();
}

// ------------------------------------------------------------------ creation

MObject MFnMesh::makeMesh(const std::vector<MPoint>& pts, const MIntArray& counts, const MIntArray& connects,
                          const MObject& owner, MStatus* st) {
    // The geometry is built and checked before any owner or node is touched, so bad counts or
    // connects fail without leaving an empty mesh in the scene or altering the owner's data.
    MeshGeom fresh;
    std::string err;
    if (!fresh.build(pts, counts.vec(), connects.vec(), &err)) {
        fail(st, MStatus::kInvalidParameter);
        return MObject();
    }
    // The owner decides the outcome. A mesh data value receives the geometry and is itself
    // returned; a transform gets a new shape beneath it, and the shape is returned; a null owner
    // gets a new top node, and that is returned. Any other kind of object is refused.
    if (owner.apiType() == MFn::kMeshData) {
        auto* d = static_cast<reze::MeshDataRec*>(owner.rec());
        d->setGeom(std::move(fresh));
        setObject(owner);
        ok(st);
        return owner;
    }
    if (!owner.isNull() && !owner.hasFn(MFn::kTransform)) {
        fail(st, MStatus::kInvalidParameter);
        return MObject();
    }
    MStatus s;
    std::shared_ptr<reze::NodeRec> made;
    auto top = reze::Dag::get().create("mesh", "", reze::nodeOf(owner), &s, &made);
    if (!top || !made) {
        // Creation can report success and still yield no node. That case is turned into kFailure,
        // so the caller never sees a null object together with a success status.
        fail(st, s ? MStatus::kFailure : s.statusCode());
        return MObject();
    }
    MObject shape(made);
    if (MeshGeom* g = reze::meshGeomOf(shape, true)) *g = std::move(fresh);
    reze::meshGeomChanged(shape);
    // Attaches to the shape even when the top node is what gets returned. Code that continues
    // after makeMesh must therefore work through target_, not through the returned object.
    setObject(shape);
    ok(st);
    return owner.isNull() ? MObject(top) : shape;
}

MObject MFnMesh::create(int numVertices, int numPolygons, const MFloatPointArray& vertexArray,
                        const MIntArray& polygonCounts, const MIntArray& polygonConnects,
                        const MObject& parentOrOwner, MStatus* st) {
    // The vertex array may be longer than numVertices, in which case the extra points are ignored,
    // but the polygon counts must match exactly. The sign tests come first because a negative
    // number cast to unsigned would become a huge one.
    if (numVertices < 0 || (unsigned)numVertices > vertexArray.length() || numPolygons < 0 ||
        (unsigned)numPolygons != polygonCounts.length()) {
        fail(st, MStatus::kInvalidParameter);
        return MObject();
    }
    std::vector<MPoint> pts;
    pts.reserve(numVertices);
    for (int i = 0; i < numVertices; ++i) pts.emplace_back(vertexArray[i].x, vertexArray[i].y, vertexArray[i].z);
    return makeMesh(pts, polygonCounts, polygonConnects, parentOrOwner, st);
}

MObject MFnMesh::create(int numVertices, int numPolygons, const MPointArray& vertexArray,
                        const MIntArray& polygonCounts, const MIntArray& polygonConnects,
                        const MObject& parentOrOwner, MStatus* st) {
    if (numVertices < 0 || (unsigned)numVertices > vertexArray.length() || numPolygons < 0 ||
        (unsigned)numPolygons != polygonCounts.length()) {
        fail(st, MStatus::kInvalidParameter);
        return MObject();
    }
    std::vector<MPoint> pts(vertexArray.begin(), vertexArray.begin() + numVertices);
    // Points may carry a w other than 1, and the geometry stores plain positions. For example (2,
    // 4, 6, 2) becomes (1, 2, 3, 1).
    for (MPoint& p : pts) p.cartesianize();
    return makeMesh(pts, polygonCounts, polygonConnects, parentOrOwner, st);
}

MObject MFnMesh::create(int numVertices, int numPolygons, const MFloatPointArray& vertexArray,
                        const MIntArray& polygonCounts, const MIntArray& polygonConnects, const MFloatArray& uArray,
                        const MFloatArray& vArray, const MObject& parentOrOwner, MStatus* st) {
    // The lengths are compared before anything is created, so a mismatch leaves no mesh behind.
    if (uArray.length() != vArray.length()) {
        fail(st, MStatus::kInvalidParameter);
        return MObject();
    }
    MObject r = create(numVertices, numPolygons, vertexArray, polygonCounts, polygonConnects, parentOrOwner, st);
    if (!r.isNull()) setUVs(uArray, vArray);
    return r;
}

MObject MFnMesh::copy(const MObject& source, const MObject& parentOrOwner, MStatus* st) {
    const MeshGeom* src = reze::meshGeomOf(source, false);
    if (!src) {
        fail(st, MStatus::kInvalidParameter);
        return MObject();
    }
    // A full copy is taken first, because src points into the source's geometry and makeMesh may
    // replace that very geometry when the source is also the owner.
    MeshGeom keep = *src;
    MIntArray counts, connects;
    counts.vec() = keep.counts;
    connects.vec() = keep.connects;
    MObject r = makeMesh(keep.points, counts, connects, parentOrOwner, st);
    if (r.isNull()) return r;
    // makeMesh only carries points and topology. Replacing the whole geometry afterwards brings
    // along the rest, such as UV sets, colour sets and hard edges. It writes to target_ because r
    // may be the top node instead of the shape.
    if (MeshGeom* g = reze::meshGeomOf(target_, true)) *g = std::move(keep);
    reze::meshGeomChanged(target_);
    return r;
}

// ------------------------------------------------------------------ topology

#define GEOM_OR(ret)                                               \
    const MeshGeom* g = reze::meshGeomOf(target_, false);          \
    if (!g) { fail(st, MStatus::kInvalidParameter); return ret; }  \
    ok(st);

// For methods that return a status and have no status pointer to fill. It declares `g` in the
// enclosing scope, as the other two macros do, so each can be used once per scope.
#define GEOM_READ                                                 \
    const MeshGeom* g = reze::meshGeomOf(target_, false);         \
    if (!g) return MStatus::kInvalidParameter;

// Asks for geometry that may be modified. A method using it should finish its checks before the
// first change, and call meshGeomChanged after the last one.
#define GEOM_WRITE                                                \
    MeshGeom* g = reze::meshGeomOf(target_, true);                \
    if (!g) return MStatus::kInvalidParameter;

int MFnMesh::numVertices(MStatus* st) const { GEOM_OR(0) return g->numVertices(); }
int MFnMesh::numPolygons(MStatus* st) const { GEOM_OR(0) return g->numPolygons(); }
int MFnMesh::numEdges(MStatus* st) const { GEOM_OR(0) return (int)g->edges().size(); }
int MFnMesh::numFaceVertices(MStatus* st) const { GEOM_OR(0) return g->numFaceVertices(); }

// GEOM_OR has already reported success by the time the index is checked, so the failure branch has
// to overwrite the status.
int MFnMesh::polygonVertexCount(int p, MStatus* st) const {
    GEOM_OR(0)
    if (p < 0 || p >= g->numPolygons()) { fail(st, MStatus::kInvalidParameter); return 0; }
    return g->counts[p];
}

MStatus MFnMesh::getPolygonVertices(int p, MIntArray& out) const {
    GEOM_READ
    if (p < 0 || p >= g->numPolygons()) return MStatus::kInvalidParameter;
    out.vec().assign(g->loop(p), g->loop(p) + g->counts[p]);
    return MStatus::kSuccess;
}

MStatus MFnMesh::getVertices(MIntArray& vertexCount, MIntArray& vertexList) const {
    GEOM_READ
    copyFresh(vertexCount.vec(), g->counts.vec());
    copyFresh(vertexList.vec(), g->connects.vec());
    return MStatus::kSuccess;
}

MStatus MFnMesh::getEdgeVertices(int e, int out[2]) const {
    GEOM_READ
    const auto& edges = g->edges();
    if (e < 0 || e >= (int)edges.size()) return MStatus::kInvalidParameter;
    out[0] = edges[e].a;
    out[1] = edges[e].b;
    return MStatus::kSuccess;
}

// hardEdges holds 1 for a hard edge and 0 for a smooth one. A list whose size differs from the
// edge count means that no edge has been made hard, so it is only allocated when the first hard
// edge is set.
MStatus MFnMesh::setEdgeSmoothing(int e, bool smooth) {
    GEOM_WRITE
    const size_t edges = g->edges().size();
    if (e < 0 || size_t(e) >= edges) return MStatus::kInvalidParameter;
    if (g->hardEdges.size() != edges) {
        if (smooth) return MStatus::kSuccess;   // smooth already
        g->hardEdges = std::vector<unsigned char>(edges, 0);
    }
    // The flag is compared through plain read access first. A call that changes nothing then
    // neither asks for an editable list nor announces a change.
    if (g->hardEdges[size_t(e)] == (smooth ? 0 : 1)) return MStatus::kSuccess;
    g->hardEdges.edit()[size_t(e)] = smooth ? 0 : 1;
    reze::meshGeomChanged(target_);
    return MStatus::kSuccess;
}

// An invalid mesh or edge answers true, the same as an ordinary smooth edge, so only the status
// tells the two apart.
bool MFnMesh::isEdgeSmooth(int e, MStatus* st) const {
    GEOM_OR(true)
    if (e < 0 || size_t(e) >= g->edges().size()) {
        fail(st, MStatus::kInvalidParameter);
        return true;
    }
    return g->edgeSmooth(e);
}

MStatus MFnMesh::getTriangles(MIntArray& triangleCounts, MIntArray& triangleVertices) const {
    GEOM_READ
    // Sized first and filled in place, by ranges of polygons on threads of their own: each range
    // counts its triangles, then writes them at its place (the same list as one pass in order).
    // A million polygons' triangles are read several times over by a plug-in's first evaluation.
    std::vector<int>& counts = triangleCounts.vec();
    std::vector<int>& verts = triangleVertices.vec();
    const size_t polygons = size_t(g->numPolygons());
    // The counting pass stores each polygon's triangle count here by index from several threads,
    // so the array must have its full size beforehand. The writing pass then reads the counts back
    // instead of working them out again.
    resizeFresh(counts, polygons);
    fillByPolygons(
        polygons, verts, [&](size_t p) { return 3 * size_t(counts[p] = g->numTriangles(int(p))); },
        [&](size_t p, int* to) {
            for (int k = 0; k < counts[p]; ++k, to += 3) g->triangleVertices(int(p), k, to);
            return to;
        });
    return MStatus::kSuccess;
}

// Gives positions in the connects list rather than vertex ids, which lets a caller look up any
// per-corner data for a triangle. If a triangle uses corners 0, 2 and 3 of a polygon whose offset
// is 4, the values written are 4, 6 and 7.
MStatus MFnMesh::getTriangleOffsets(MIntArray& triangleCounts, MIntArray& triangleIndices) const {
    GEOM_READ
    std::vector<int>& counts = triangleCounts.vec();
    std::vector<int>& indices = triangleIndices.vec();
    indices.resize(3 * countTriangles(*g, counts));
    int* to = indices.data();
    for (int p = 0; p < g->numPolygons(); ++p)
        for (int k = 0; k < counts[p]; ++k, to += 3) {
            int c[3];
            MeshGeom::triangleCorners(k, c);
            for (int x = 0; x < 3; ++x) to[x] = g->offsets[p] + c[x];
        }
    return MStatus::kSuccess;
}

MStatus MFnMesh::getPolygonTriangleVertices(int p, int k, int out[3]) const {
    GEOM_READ
    if (p < 0 || p >= g->numPolygons() || k < 0 || k >= g->numTriangles(p)) return MStatus::kInvalidParameter;
    g->triangleVertices(p, k, out);
    return MStatus::kSuccess;
}

bool MFnMesh::isPolygonConvex(int p, MStatus* st) const {
    GEOM_OR(false)
    if (p < 0 || p >= g->numPolygons()) { fail(st, MStatus::kInvalidParameter); return false; }
    // Walks the loop and takes the cross product of each pair of consecutive edges. A product that
    // points against the polygon normal means the outline turns inwards there. Indices wrap round:
    // with 4 corners, i = 3 uses corners 3, 0 and 1.
    MVector n = g->polygonNormal(p);
    const int* l = g->loop(p);
    int c = g->counts[p];
    for (int i = 0; i < c; ++i) {
        MVector a = g->points[l[(i + 1) % c]] - g->points[l[i]];
        MVector b = g->points[l[(i + 2) % c]] - g->points[l[(i + 1) % c]];
        // The small tolerance keeps rounding noise on straight runs from counting as an inward
        // turn. Collinear edges give a product of zero and so pass as convex.
        if (((a ^ b) * n) < -1e-12) return false;
    }
    return true;
}

// ------------------------------------------------------------------ points

MStatus MFnMesh::getPoints(MPointArray& out, MSpace::Space space) const {
    GEOM_READ
    copyFresh(out.vec(), g->points.vec());
    if (space == MSpace::kWorld) {
        // The matrix is applied to the caller's copy, so the stored points stay in object space.
        // Any space other than kWorld gets them unchanged.
        MMatrix m = worldMatrix();
        for (MPoint& p : out) p = p * m;
    }
    return MStatus::kSuccess;
}

MStatus MFnMesh::getPoints(MFloatPointArray& out, MSpace::Space space) const {
    MPointArray d;
    MStatus s = getPoints(d, space);
    if (!s) return s;
    out.clear();
    for (const MPoint& p : d) out.append(MFloatPoint((float)p.x, (float)p.y, (float)p.z));
    return MStatus::kSuccess;
}

MStatus MFnMesh::setPoints(const MPointArray& in, MSpace::Space space) {
    // Only positions are replaced here, so the number of points must equal the current vertex
    // count; topology, UVs and colours still refer to the same vertices.
    GEOM_WRITE
    if (in.length() != g->points.size()) return MStatus::kInvalidParameter;
    MMatrix inv = space == MSpace::kWorld ? worldMatrix().inverse() : MMatrix();
    // Every point is replaced: a geometry shared with other values takes new points without
    // copying the old ones first.
    std::vector<MPoint> fresh;
    const size_t n = in.length();
    resizeFresh(fresh, n);
    // A million points are converted on several threads.
    const size_t parts = n >= (size_t(1) << 17) ? std::min<size_t>(reze::hardwareThreads(), 8) : 1;
    reze::runParts(parts, [&](size_t t) {
        // Part t covers n * t / parts up to n * (t + 1) / parts, so the parts meet without gaps or
        // overlap and each element of fresh is written by one thread only. Below 131072 points a
        // single part does all the work.
        for (size_t i = n * t / parts; i < n * (t + 1) / parts; ++i) {
            MPoint p = in[unsigned(i)];
            p.cartesianize();
            fresh[i] = space == MSpace::kWorld ? p * inv : p;
            // Stored points must have w equal to 1, and this settles it after the matrix
            // multiplication as well.
            fresh[i].w = 1.0;
        }
    });
    g->points = std::move(fresh);
    reze::meshGeomChanged(target_);
    return MStatus::kSuccess;
}

MStatus MFnMesh::setPoints(const MFloatPointArray& in, MSpace::Space space) {
    MPointArray d;
    for (const MFloatPoint& p : in) d.append(MPoint(p.x, p.y, p.z));
    return setPoints(d, space);
}

MStatus MFnMesh::getPoint(int v, MPoint& pos, MSpace::Space space) const {
    GEOM_READ
    if (v < 0 || v >= g->numVertices()) return MStatus::kInvalidParameter;
    pos = g->points[v];
    if (space == MSpace::kWorld) pos = pos * worldMatrix();
    return MStatus::kSuccess;
}

// Changes one point and announces the change each time, and in world space it also inverts the
// matrix on each call. For many points, setPoints does both only once.
MStatus MFnMesh::setPoint(int v, const MPoint& pos, MSpace::Space space) {
    GEOM_WRITE
    if (v < 0 || v >= g->numVertices()) return MStatus::kInvalidParameter;
    MPoint p = pos;
    p.cartesianize();
    g->points.edit()[v] = space == MSpace::kWorld ? p * worldMatrix().inverse() : p;
    reze::meshGeomChanged(target_);
    return MStatus::kSuccess;
}

// The buffer is one per thread, not one per object: a call through another MFnMesh on the same
// thread overwrites it and may move it. Vertex v starts at index 3 * v. The values are a converted
// copy in object space, so writing to them would not change the mesh.
const float* MFnMesh::getRawPoints(MStatus* st) {
    // Kept with the function set: valid until the next call or until the set is attached elsewhere.
    static thread_local std::vector<float> raw;
    GEOM_OR(nullptr)
    raw.resize(g->points.size() * 3);
    for (size_t i = 0; i < g->points.size(); ++i) {
        raw[i * 3] = (float)g->points[i].x;
        raw[i * 3 + 1] = (float)g->points[i].y;
        raw[i * 3 + 2] = (float)g->points[i].z;
    }
    return raw.data();
}

MStatus MFnMesh::getPolygonNormal(int p, MVector& normal, MSpace::Space space) const {
    GEOM_READ
    if (p < 0 || p >= g->numPolygons()) return MStatus::kInvalidParameter;
    normal = g->polygonNormal(p);
    // The matrix may contain scale, which changes the length of the vector, so the result is
    // normalised again.
    if (space == MSpace::kWorld) normal = (normal * worldMatrix()).normal();
    return MStatus::kSuccess;
}

// The unnamed flag has no effect: both values give the same vertex normal.
MStatus MFnMesh::getVertexNormal(int v, bool, MVector& normal, MSpace::Space space) const {
    GEOM_READ
    if (v < 0 || v >= g->numVertices()) return MStatus::kInvalidParameter;
    normal = g->vertexNormal(v);
    if (space == MSpace::kWorld) normal = (normal * worldMatrix()).normal();
    return MStatus::kSuccess;
}

// Writes one normal per vertex in vertex order, so the index in the result is the vertex id.
MStatus MFnMesh::getNormals(MFloatVectorArray& normals, MSpace::Space space) const {
    GEOM_READ
    normals.clear();
    MMatrix m = worldMatrix();
    for (int v = 0; v < g->numVertices(); ++v) {
        MVector n = g->vertexNormal(v);
        if (space == MSpace::kWorld) n = (n * m).normal();
        normals.append(MFloatVector((float)n.x, (float)n.y, (float)n.z));
    }
    return MStatus::kSuccess;
}

// ------------------------------------------------------------------ UV sets

int MFnMesh::numUVSets(MStatus* st) const { GEOM_OR(0) return (int)g->uvSets.size(); }

// A mesh without a current UV set is not an error here: the answer is 0 with success. The overload
// that takes a name reports kInvalidParameter when the set can't be found.
int MFnMesh::numUVs(MStatus* st) const {
    GEOM_OR(0)
    int i = uvIndex(*g, nullptr);
    return i < 0 ? 0 : (int)g->uvSets[i].u.size();
}

int MFnMesh::numUVs(const MString& set, MStatus* st) const {
    GEOM_OR(0)
    int i = uvIndex(*g, &set);
    if (i < 0) { fail(st, MStatus::kInvalidParameter); return 0; }
    return (int)g->uvSets[i].u.size();
}

MStatus MFnMesh::getUVSetNames(MStringArray& names) const {
    GEOM_READ
    names.clear();
    for (const auto& s : g->uvSets) names.append(MString(s.name));
    return MStatus::kSuccess;
}

MString MFnMesh::currentUVSetName(MStatus* st, int) const {
    GEOM_OR(MString())
    int i = uvIndex(*g, nullptr);
    return i < 0 ? MString() : MString(g->uvSets[i].name);
}

MStatus MFnMesh::getCurrentUVSetName(MString& name, int instance) const {
    MStatus st;
    name = currentUVSetName(&st, instance);
    return st;
}

// Looks the name up directly instead of through uvIndex, so an empty name is not taken to mean the
// current set.
MStatus MFnMesh::setCurrentUVSetName(const MString& name, MDGModifier*, int) {
    GEOM_WRITE
    int i = g->findUVSet(name.str());
    if (i < 0) return MStatus::kInvalidParameter;
    g->currentUV = i;
    reze::meshGeomChanged(target_);
    return MStatus::kSuccess;
}

// An empty name or one already in use is refused; no other name is chosen for the caller.
MString MFnMesh::createUVSetWithName(const MString& name, MDGModifier*, MStatus* st) {
    MeshGeom* g = reze::meshGeomOf(target_, true);
    if (!g || !name.length() || g->findUVSet(name.str()) >= 0) {
        fail(st, MStatus::kInvalidParameter);
        return MString();
    }
    reze::UVSet s;
    s.name = name.str();
    // One id per face corner, all unassigned. The list must stay as long as connects, because
    // other methods index it by polygon offset without checking its length.
    s.ids.edit().assign(g->connects.size(), -1);
    g->uvSets.push_back(s);
    // The first set created becomes the current one, so calls that pass no set name work from then
    // on.
    if (g->currentUV < 0) g->currentUV = 0;
    reze::meshGeomChanged(target_);
    ok(st);
    return name;
}

MStatus MFnMesh::createUVSet(MString& name, MDGModifier* m, int) {
    MStatus st;
    createUVSetWithName(name, m, &st);
    return st;
}

// Differs from createUVSet for a name that exists: here it is a success, there it is an error.
MStatus MFnMesh::createUVSetDataMesh(MString& name) {
    // Makes the set's data: a set already created by name only needs nothing more.
    const MeshGeom* g = reze::meshGeomOf(target_, false);
    if (g && name.length() && g->findUVSet(name.str()) >= 0) return MStatus::kSuccess;
    MStatus st;
    createUVSetWithName(name, nullptr, &st);
    return st;
}

MStatus MFnMesh::deleteUVSet(const MString& name, MDGModifier*, int) {
    GEOM_WRITE
    int i = g->findUVSet(name.str());
    if (i < 0) return MStatus::kInvalidParameter;
    g->uvSets.erase(g->uvSets.begin() + i);
    if (g->currentUV >= (int)g->uvSets.size() || g->currentUV == i) g->currentUV = g->uvSets.empty() ? -1 : 0;
    else if (g->currentUV > i) --g->currentUV;
    reze::meshGeomChanged(target_);
    return MStatus::kSuccess;
}

MStatus MFnMesh::copyUVSet(const MString& from, MString& to, MDGModifier*) {
    GEOM_WRITE
    int i = g->findUVSet(from.str());
    if (i < 0 || !to.length()) return MStatus::kInvalidParameter;
    // The set is copied out before push_back, since growing the list may move its elements.
    reze::UVSet s = g->uvSets[i];
    s.name = freshName(to.str(), [&](const std::string& n) { return g->findUVSet(n) >= 0; });
    // The name may have been altered to make it unique, so the caller gets back the one really
    // used. Copying to "map1" when that is taken creates "map11".
    to = MString(s.name);
    g->uvSets.push_back(s);
    reze::meshGeomChanged(target_);
    return MStatus::kSuccess;
}

MStatus MFnMesh::getUVs(MFloatArray& u, MFloatArray& v, const MString* set) const {
    GEOM_READ
    int i = uvIndex(*g, set);
    if (i < 0) return MStatus::kInvalidParameter;
    copyFresh(u.vec(), g->uvSets[i].u.vec());
    copyFresh(v.vec(), g->uvSets[i].v.vec());
    return MStatus::kSuccess;
}

// Replaces the coordinate tables and keeps the corner assignments. With a corner using id 3, a new
// table of 3 entries is refused, as its last id is 2. To install a smaller table, call clearUVs
// first, then setUVs, then assignUVs.
MStatus MFnMesh::setUVs(const MFloatArray& u, const MFloatArray& v, const MString* set) {
    GEOM_WRITE
    int i = uvIndex(*g, set);
    if (i < 0 || u.length() != v.length()) return MStatus::kInvalidParameter;
    reze::UVSet& s = g->uvSets[i];
    // Shrinking the table must not leave corners pointing past its end.
    for (int id : s.ids)
        if (id >= (int)u.length()) return MStatus::kInvalidParameter;
    s.u = u.vec();
    s.v = v.vec();
    reze::meshGeomChanged(target_);
    return MStatus::kSuccess;
}

MStatus MFnMesh::getUV(int uvId, float& u, float& v, const MString* set) const {
    GEOM_READ
    int i = uvIndex(*g, set);
    if (i < 0 || uvId < 0 || uvId >= (int)g->uvSets[i].u.size()) return MStatus::kInvalidParameter;
    u = g->uvSets[i].u[uvId];
    v = g->uvSets[i].v[uvId];
    return MStatus::kSuccess;
}

MStatus MFnMesh::setUV(int uvId, float u, float v, const MString* set) {
    GEOM_WRITE
    int i = uvIndex(*g, set);
    if (i < 0 || uvId < 0) return MStatus::kInvalidParameter;
    reze::UVSet& s = g->uvSets[i];
    // Writing past the end grows both tables together, so they keep equal lengths. Setting id 5 in
    // a table of 3 leaves 6 entries, with ids 3 and 4 at (0, 0).
    if (uvId >= (int)s.u.size()) {
        s.u.edit().resize(uvId + 1, 0.0f);
        s.v.edit().resize(uvId + 1, 0.0f);
    }
    s.u.edit()[uvId] = u;
    s.v.edit()[uvId] = v;
    reze::meshGeomChanged(target_);
    return MStatus::kSuccess;
}

MStatus MFnMesh::clearUVs(const MString* set) {
    GEOM_WRITE
    int i = uvIndex(*g, set);
    if (i < 0) return MStatus::kInvalidParameter;
    g->uvSets[i].u = std::vector<float>();
    g->uvSets[i].v = std::vector<float>();
    // The corner ids are reset along with the tables, otherwise they would point into lists that
    // are now empty.
    std::vector<int>& ids = g->uvSets[i].ids.edit();
    std::fill(ids.begin(), ids.end(), -1);
    reze::meshGeomChanged(target_);
    return MStatus::kSuccess;
}

// Replaces the assignment of the whole set. Each polygon gives either 0 ids or one per corner.
// With polygons of 4 and 3 corners, uvCounts {0, 3} and uvIds {5, 6, 7}, the first four corners
// become -1 and the next three get 5, 6 and 7, provided the table has at least 8 entries. The
// coordinates therefore have to be set before the ids.
MStatus MFnMesh::assignUVs(const MIntArray& uvCounts, const MIntArray& uvIds, const MString* set) {
    GEOM_WRITE
    int i = uvIndex(*g, set);
    if (i < 0 || (int)uvCounts.length() != g->numPolygons()) return MStatus::kInvalidParameter;
    reze::UVSet& s = g->uvSets[i];
    // Filled on the side and moved in at the end, so any failed check leaves the old assignment
    // whole. Starting from -1 is also what clears polygons with a count of 0.
    std::vector<int> ids(g->connects.size(), -1);
    size_t k = 0;
    for (int p = 0; p < g->numPolygons(); ++p) {
        int c = uvCounts[p];
        if (c == 0) continue;
        if (c != g->counts[p] || k + c > uvIds.length()) return MStatus::kInvalidParameter;
        for (int j = 0; j < c; ++j, ++k) {
            int id = uvIds[(unsigned)k];
            if (id < 0 || id >= (int)s.u.size()) return MStatus::kInvalidParameter;
            ids[g->offsets[p] + j] = id;
        }
    }
    // Ids left over mean that the counts and the list don't belong together, so the call is
    // refused instead of ignoring the rest.
    if (k != uvIds.length()) return MStatus::kInvalidParameter;
    s.ids = std::move(ids);
    reze::meshGeomChanged(target_);
    return MStatus::kSuccess;
}

MStatus MFnMesh::assignUV(int p, int corner, int uvId, const MString* set) {
    GEOM_WRITE
    int i = uvIndex(*g, set);
    if (i < 0 || p < 0 || p >= g->numPolygons() || corner < 0 || corner >= g->counts[p] || uvId < 0 ||
        uvId >= (int)g->uvSets[i].u.size())
        return MStatus::kInvalidParameter;
    g->uvSets[i].ids.edit()[g->offsets[p] + corner] = uvId;
    reze::meshGeomChanged(target_);
    return MStatus::kSuccess;
}

// Gives the form that assignUVs accepts. A polygon with corner ids 5, -1, 6 is reported with count
// 0, so a partial assignment does not survive being read here and assigned again.
MStatus MFnMesh::getAssignedUVs(MIntArray& uvCounts, MIntArray& uvIds, const MString* set) const {
    GEOM_READ
    int i = uvIndex(*g, set);
    if (i < 0) return MStatus::kInvalidParameter;
    const reze::UVSet& s = g->uvSets[i];
    std::vector<int>& counts = uvCounts.vec();
    std::vector<int>& out = uvIds.vec();
    // A polygon with a corner without UV gives none.
    resizeFresh(counts, g->counts.size());
    fillByPolygons(
        size_t(g->numPolygons()), out,
        [&](size_t p) {
            const int* ids = s.ids.data() + g->offsets[p];
            const bool all = std::all_of(ids, ids + g->counts[p], [](int x) { return x >= 0; });
            // The count is stored as well as returned, because the writing pass uses it to know
            // how many ids to copy. Skipped polygons then copy nothing.
            return size_t(counts[p] = all ? g->counts[p] : 0);
        },
        [&](size_t p, int* to) {
            const int* ids = s.ids.data() + g->offsets[p];
            return std::copy(ids, ids + counts[p], to);
        });
    return MStatus::kSuccess;
}

MStatus MFnMesh::getPolygonUVid(int p, int corner, int& uvId, const MString* set) const {
    GEOM_READ
    int i = uvIndex(*g, set);
    if (i < 0 || p < 0 || p >= g->numPolygons() || corner < 0 || corner >= g->counts[p])
        return MStatus::kInvalidParameter;
    int id = g->uvSets[i].ids[g->offsets[p] + corner];
    // A corner without a UV gives kFailure, while bad arguments give kInvalidParameter, so callers
    // can tell them apart. uvId is left untouched in both cases.
    if (id < 0) return MStatus::kFailure;
    uvId = id;
    return MStatus::kSuccess;
}

// Takes the corner's id first and then its coordinates, so an unmapped corner returns the status
// of getPolygonUVid, and u and v are not written.
MStatus MFnMesh::getPolygonUV(int p, int corner, float& u, float& v, const MString* set) const {
    int id = -1;
    MStatus s = getPolygonUVid(p, corner, id, set);
    if (!s) return s;
    return getUV(id, u, v, set);
}

// ------------------------------------------------------------------ colour sets

int MFnMesh::numColorSets(MStatus* st) const { GEOM_OR(0) return (int)g->colorSets.size(); }

int MFnMesh::numColors(MStatus* st) const {
    GEOM_OR(0)
    int i = colorIndex(*g, nullptr);
    return i < 0 ? 0 : (int)g->colorSets[i].colors.size();
}

int MFnMesh::numColors(const MString& set, MStatus* st) const {
    GEOM_OR(0)
    int i = colorIndex(*g, &set);
    if (i < 0) { fail(st, MStatus::kInvalidParameter); return 0; }
    return (int)g->colorSets[i].colors.size();
}

MStatus MFnMesh::getColorSetNames(MStringArray& names) const {
    GEOM_READ
    names.clear();
    for (const auto& s : g->colorSets) names.append(MString(s.name));
    return MStatus::kSuccess;
}

MString MFnMesh::currentColorSetName(int, MStatus* st) const {
    GEOM_OR(MString())
    int i = colorIndex(*g, nullptr);
    return i < 0 ? MString() : MString(g->colorSets[i].name);
}

MStatus MFnMesh::getCurrentColorSetName(MString& name, int instance) const {
    MStatus st;
    name = currentColorSetName(instance, &st);
    return st;
}

MStatus MFnMesh::setCurrentColorSetName(const MString& name, MDGModifier*, int) {
    GEOM_WRITE
    int i = g->findColorSet(name.str());
    if (i < 0) return MStatus::kInvalidParameter;
    g->currentColor = i;
    reze::meshGeomChanged(target_);
    return MStatus::kSuccess;
}

MString MFnMesh::createColorSetWithName(const MString& name, MDGModifier*, MStatus* st) {
    const MeshGeom* g = reze::meshGeomOf(target_, false);
    // Creating by name treats an existing set as an error, whereas createColorSetDataMesh accepts
    // it, so the name is looked up before handing over.
    MStatus s = g && g->findColorSet(name.str()) >= 0 ? MStatus(MStatus::kInvalidParameter) : createColorSetDataMesh(name);
    if (st) *st = s;
    return s ? name : MString();
}

MStatus MFnMesh::createColorSet(MString& name, MDGModifier*, int) { return createColorSetDataMesh(name); }

MStatus MFnMesh::createColorSetDataMesh(const MString& name, bool clamped, MColorRepresentation rep) {
    GEOM_WRITE
    if (!name.length()) return MStatus::kInvalidParameter;
    // For an existing set the clamped flag and representation passed in are not applied; the set
    // keeps its own.
    if (g->findColorSet(name.str()) >= 0) return MStatus::kSuccess;   // its data exists already
    reze::ColorSet s;
    s.name = name.str();
    s.ids.edit().assign(g->connects.size(), -1);
    s.clamped = clamped;
    s.representation = rep;
    g->colorSets.push_back(s);
    if (g->currentColor < 0) g->currentColor = (int)g->colorSets.size() - 1;
    reze::meshGeomChanged(target_);
    return MStatus::kSuccess;
}

MStatus MFnMesh::deleteColorSet(const MString& name, MDGModifier*, int) {
    GEOM_WRITE
    int i = g->findColorSet(name.str());
    if (i < 0) return MStatus::kInvalidParameter;
    g->colorSets.erase(g->colorSets.begin() + i);
    // Keeps the same set current where possible. Deleting set 0 while 2 is current moves the index
    // to 1, which is the same set after the shift. Deleting the current set falls back to the
    // first one, or to -1 when none remain.
    if (g->currentColor == i) g->currentColor = g->colorSets.empty() ? -1 : 0;
    else if (g->currentColor > i) --g->currentColor;
    reze::meshGeomChanged(target_);
    return MStatus::kSuccess;
}

// The unnamed default colour is not used, since the table is returned as stored and has no
// unassigned entries. getFaceVertexColors is the call that fills gaps.
MStatus MFnMesh::getColors(MColorArray& colors, const MString* set, const MColor*) const {
    GEOM_READ
    int i = colorIndex(*g, set);
    if (i < 0) return MStatus::kInvalidParameter;
    colors.vec() = g->colorSets[i].colors;
    return MStatus::kSuccess;
}

MStatus MFnMesh::setColors(const MColorArray& colors, const MString* set, MColorRepresentation rep) {
    GEOM_WRITE
    int i = colorIndex(*g, set);
    if (i < 0) return MStatus::kInvalidParameter;
    reze::ColorSet& s = g->colorSets[i];
    // As with UVs, corners keep their ids when the table is replaced, so a table too short for an
    // id in use is refused before anything changes.
    for (int id : s.ids)
        if (id >= (int)colors.length()) return MStatus::kInvalidParameter;
    s.colors = colors.vec();
    s.representation = rep;
    reze::meshGeomChanged(target_);
    return MStatus::kSuccess;
}

// Expects one id per face corner, in the order of connects, and -1 is allowed to leave a corner
// uncoloured. All ids are checked before the list is replaced.
MStatus MFnMesh::assignColors(const MIntArray& colorIds, const MString* set) {
    GEOM_WRITE
    int i = colorIndex(*g, set);
    if (i < 0 || colorIds.length() != g->connects.size()) return MStatus::kInvalidParameter;
    for (int id : colorIds)
        if (id < -1 || id >= (int)g->colorSets[i].colors.size()) return MStatus::kInvalidParameter;
    g->colorSets[i].ids = colorIds.vec();
    reze::meshGeomChanged(target_);
    return MStatus::kSuccess;
}

MStatus MFnMesh::getColorIndex(int p, int corner, int& colorId, const MString* set) const {
    GEOM_READ
    int i = colorIndex(*g, set);
    if (i < 0 || p < 0 || p >= g->numPolygons() || corner < 0 || corner >= g->counts[p])
        return MStatus::kInvalidParameter;
    // An uncoloured corner is reported as -1 with success, unlike getPolygonUVid, which fails for
    // an unmapped corner.
    colorId = g->colorSets[i].ids[g->offsets[p] + corner];
    return MStatus::kSuccess;
}

MStatus MFnMesh::assignColor(int p, int corner, int colorId, const MString* set) {
    GEOM_WRITE
    int i = colorIndex(*g, set);
    if (i < 0 || p < 0 || p >= g->numPolygons() || corner < 0 || corner >= g->counts[p] || colorId < -1 ||
        colorId >= (int)g->colorSets[i].colors.size())
        return MStatus::kInvalidParameter;
    g->colorSets[i].ids.edit()[g->offsets[p] + corner] = colorId;
    reze::meshGeomChanged(target_);
    return MStatus::kSuccess;
}

// Expands the face into one entry per corner, all with the same colour, and leaves the writing to
// setFaceVertexColors. The colour thus lands in the current set, or in a new one if there is none.
MStatus MFnMesh::setFaceColor(const MColor& color, int face, MColorRepresentation rep) {
    const MeshGeom* g = reze::meshGeomOf(target_, false);
    if (!g || face < 0 || face >= g->numPolygons()) return MStatus::kInvalidParameter;
    MColorArray c;
    MIntArray faces, verts;
    for (int k = 0; k < g->counts[face]; ++k) {
        c.append(color);
        faces.append(face);
        verts.append(g->loop(face)[k]);
    }
    return setFaceVertexColors(c, faces, verts, nullptr, rep);
}

MStatus MFnMesh::setFaceVertexColors(const MColorArray& colors, const MIntArray& faceList,
                                     const MIntArray& vertexList, MDGModifier*, MColorRepresentation rep) {
    GEOM_WRITE
    if (colors.length() != faceList.length() || colors.length() != vertexList.length())
        return MStatus::kInvalidParameter;
    // Check everything before changing anything.
    std::vector<int> corners;
    for (unsigned k = 0; k < faceList.length(); ++k) {
        int p = faceList[k];
        if (p < 0 || p >= g->numPolygons()) return MStatus::kInvalidParameter;
        const int* l = g->loop(p);
        // The caller names mesh vertices, while colours are stored by corner, so the vertex is
        // searched for in the polygon's loop. For a loop {7, 2, 9} at offset 4, vertex 9 is the
        // third corner and gives position 6. A vertex that isn't in the face fails the whole call.
        const int* at = std::find(l, l + g->counts[p], vertexList[k]);
        if (at == l + g->counts[p]) return MStatus::kInvalidParameter;
        corners.push_back(g->offsets[p] + int(at - l));
    }
    if (g->currentColor < 0) {
        reze::ColorSet s;
        s.name = "colorSet1";
        s.ids.edit().assign(g->connects.size(), -1);
        g->colorSets.push_back(s);
        g->currentColor = (int)g->colorSets.size() - 1;
    }
    // Taken only after a set may have been added, because push_back can move the sets and leave an
    // earlier reference dangling.
    reze::ColorSet& s = g->colorSets[g->currentColor];
    // The representation belongs to the set as a whole, so it also applies to colours that this
    // call doesn't touch.
    s.representation = rep;
    std::vector<int>& ids = s.ids.edit();
    std::vector<MColor>& setColors = s.colors.edit();
    for (size_t k = 0; k < corners.size(); ++k) {
        int& id = ids[corners[k]];
        // A corner without a colour gets a new entry at the end of the table; one that has an
        // entry gets it overwritten. If the same corner is listed twice, the second pass finds the
        // id from the first, so the later colour wins and no extra entry is added.
        if (id < 0) {
            id = (int)setColors.size();
            setColors.push_back(colors[(unsigned)k]);
        } else {
            setColors[id] = colors[(unsigned)k];
        }
    }
    reze::meshGeomChanged(target_);
    return MStatus::kSuccess;
}

MStatus MFnMesh::setVertexColors(const MColorArray& colors, const MIntArray& vertexList, MDGModifier* m,
                                 MColorRepresentation rep) {
    const MeshGeom* g = reze::meshGeomOf(target_, false);
    if (!g) return MStatus::kInvalidParameter;
    if (colors.length() != vertexList.length()) return MStatus::kInvalidParameter;
    MColorArray c;
    MIntArray faces, verts;
    const auto& vf = g->vertexFaces();
    // Each vertex becomes one entry for every face around it, so a vertex shared by 4 faces gives
    // 4 entries. A vertex that belongs to no face adds none. An invalid vertex stops the call
    // before setFaceVertexColors has changed anything.
    for (unsigned k = 0; k < vertexList.length(); ++k) {
        int v = vertexList[k];
        if (v < 0 || v >= g->numVertices()) return MStatus::kInvalidParameter;
        for (int p : vf[v]) {
            c.append(colors[k]);
            faces.append(p);
            verts.append(v);
        }
    }
    return setFaceVertexColors(c, faces, verts, m, rep);
}

MStatus MFnMesh::setVertexColor(const MColor& color, int v, MDGModifier* m, MColorRepresentation rep) {
    MColorArray c;
    c.append(color);
    MIntArray l;
    l.append(v);
    return setVertexColors(c, l, m, rep);
}

MStatus MFnMesh::getFaceVertexColors(MColorArray& colors, const MString* set, const MColor* def) const {
    GEOM_READ
    int i = colorIndex(*g, set);
    if (i < 0) return MStatus::kInvalidParameter;
    // Without a default from the caller, unassigned corners are marked with -1 in all four
    // channels.
    MColor unset = def ? *def : MColor(-1, -1, -1, -1);
    colors.clear();
    // The result has one colour per corner in the order of connects, so its length is the
    // face-vertex count, not the size of the colour table.
    for (int id : g->colorSets[i].ids) colors.append(id >= 0 ? g->colorSets[i].colors[id] : unset);
    return MStatus::kSuccess;
}

MStatus MFnMesh::getVertexColors(MColorArray& colors, const MString* set, const MColor* def) const {
    GEOM_READ
    int i = colorIndex(*g, set);
    if (i < 0) return MStatus::kInvalidParameter;
    MColor unset = def ? *def : MColor(-1, -1, -1, -1);
    // Colours are stored per corner, so a vertex gets the average over its corners. Uncoloured
    // corners are left out of the count: corners with red 1 and 0 plus an uncoloured one give 0.5.
    std::vector<MColor> sum(g->points.size(), MColor(0, 0, 0, 0));
    std::vector<int> n(g->points.size(), 0);
    const reze::ColorSet& s = g->colorSets[i];
    for (size_t k = 0; k < g->connects.size(); ++k)
        if (s.ids[k] >= 0) {
            sum[g->connects[k]] = sum[g->connects[k]] + s.colors[s.ids[k]];
            ++n[g->connects[k]];
        }
    colors.clear();
    // A vertex with no coloured corner has a count of 0, and testing for it avoids the division
    // and gives the unset colour.
    for (size_t v = 0; v < sum.size(); ++v) colors.append(n[v] ? sum[v] * (1.0f / n[v]) : unset);
    return MStatus::kSuccess;
}

// The setting lives on a plug rather than in the geometry. When the plug can't be found the answer
// is false, and st carries what findPlug reported.
bool MFnMesh::displayColors(MStatus* st) const {
    MPlug p = findPlug("displayColors", st);
    return p.isNull() ? false : p.asBool();
}

MStatus MFnMesh::setDisplayColors(bool on) {
    MStatus st;
    MPlug p = findPlug("displayColors", &st);
    // A missing plug is reported as plain kFailure; the status from findPlug is not passed on.
    if (p.isNull()) return MStatus::kFailure;
    return p.setValue(on);
}
