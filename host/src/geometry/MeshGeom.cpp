/*
 * Checks and stores polygon meshes, derives their topology and normals, and finds the geometry
 * behind an object. build() takes the flat arrays and drops the cached tables; edges() and
 * vertexFaces() rebuild them at the next request, and normals are computed on demand from the
 * points. The resolving functions handle mesh data values directly and pass nodes to the callbacks
 * held in g_resolver, which must be installed before a node can yield a mesh.
 */
#include "geometry/MeshGeom.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

namespace reze {

// All checks come before the first assignment, so a refused mesh leaves the old one untouched.
// Counts {4, 3} need exactly 7 connects.
bool MeshGeom::build(const std::vector<MPoint>& pts, const std::vector<int>& polyCounts,
                     const std::vector<int>& polyConnects, std::string* err) {
    size_t total = 0;
    for (int c : polyCounts) {
        if (c < 3) {
            if (err) *err = "a polygon needs at least 3 vertices";
            return false;
        }
        total += (size_t)c;
    }
    if (total != polyConnects.size()) {
        if (err) *err = "polygon counts and polygon connects disagree";
        return false;
    }
    for (int v : polyConnects)
        if (v < 0 || (size_t)v >= pts.size()) {
            if (err) *err = "polygon connects name a vertex that does not exist";
            return false;
        }
    points = pts;
    counts = polyCounts;
    connects = polyConnects;
    // Offsets are derived from counts, so this must follow their assignment; loop() relies on
    // them.
    rebuildOffsets();
    uvSets.clear();
    UVSet map1;
    map1.name = "map1";
    map1.ids.edit().assign(connects.size(), -1);
    uvSets.push_back(map1);
    currentUV = 0;
    colorSets.clear();
    currentColor = -1;
    // Groups and hard edges refer to polygon and edge numbers of the old mesh, so they cannot
    // outlive it.
    groups.clear();
    hardEdges = std::vector<unsigned char>();
    invalidateTopology();
    return true;
}

void MeshGeom::rebuildOffsets() {
    // Running sum of the counts: {4, 3, 5} gives offsets 0, 4, 7.
    std::vector<int>& at = offsets.edit();
    at.resize(counts.size());
    int o = 0;
    for (size_t p = 0; p < counts.size(); ++p) {
        at[p] = o;
        o += counts[p];
    }
}

const std::vector<MeshGeom::Edge>& MeshGeom::edges() const {
    if (edges_) return *edges_;
    // The edges and each face-vertex's edge are found together: a mesh asked for one is asked for
    // the other.
    auto edges = std::make_shared<std::vector<Edge>>();
    // Triangles (0,1,2) and (2,1,3) give edges 0-1, 1-2, 2-0, 1-3, 3-2 and corner entries 0, 1, 2,
    // 1, 3, 4: the second triangle finds 1-2 again from the other side.
    auto ofCorner = std::make_shared<std::vector<int>>(connects.size(), -1);
    std::unordered_map<unsigned long long, int> seen;
    seen.reserve(connects.size());
    for (int p = 0; p < numPolygons(); ++p) {
        const int* l = loop(p);
        int n = counts[p];
        for (int c = 0; c < n; ++c) {
            int a = l[c], b = l[(c + 1) % n];
            // The smaller vertex goes in the high half, so both directions of an edge share one
            // key.
            const unsigned long long key =
                (static_cast<unsigned long long>(unsigned(std::min(a, b))) << 32) | unsigned(std::max(a, b));
            // The size before the push is the new edge's number; for a known edge emplace keeps
            // the earlier one.
            auto found = seen.emplace(key, (int)edges->size());
            if (found.second) edges->push_back({a, b});
            (*ofCorner)[size_t(offsets[p] + c)] = found.first->second;
        }
    }
    edges_ = std::move(edges);
    faceVertexEdges_ = std::move(ofCorner);
    return *edges_;
}

const std::vector<int>& MeshGeom::faceVertexEdges() const {
    if (!edges_ || !faceVertexEdges_) {
        edges_.reset();
        edges();
    }
    return *faceVertexEdges_;
}

bool MeshGeom::anyHardEdge() const {
    if (hardEdges.empty() || hardEdges.size() != edges().size()) return false;
    // This matches the byte value 1 exactly, so hard flags have to be stored as 1.
    return std::memchr(hardEdges.data(), 1, hardEdges.size()) != nullptr;
}

const std::vector<std::vector<int>>& MeshGeom::vertexFaces() const {
    if (vertexFaces_) return *vertexFaces_;
    auto faces = std::make_shared<std::vector<std::vector<int>>>(points.size());
    for (int p = 0; p < numPolygons(); ++p) {
        const int* l = loop(p);
        for (int c = 0; c < counts[p]; ++c) {
            auto& f = (*faces)[l[c]];
            // Polygons come in ascending order, so checking the last entry is enough to list a
            // polygon once even if its loop repeats the vertex.
            if (f.empty() || f.back() != p) f.push_back(p);
        }
    }
    vertexFaces_ = std::move(faces);
    return *vertexFaces_;
}

int MeshGeom::findUVSet(const std::string& name) const {
    for (size_t i = 0; i < uvSets.size(); ++i)
        if (uvSets[i].name == name) return (int)i;
    return -1;
}

int MeshGeom::findColorSet(const std::string& name) const {
    for (size_t i = 0; i < colorSets.size(); ++i)
        if (colorSets[i].name == name) return (int)i;
    return -1;
}

// The length is twice the area for a flat polygon: the unit square (0,0), (1,0), (1,1), (0,1) in
// the xy plane gives (0, 0, 2).
MVector MeshGeom::newellSum(int p) const {
    MVector n(0, 0, 0);
    const int* l = loop(p);
    int c = counts[p];
    for (int i = 0; i < c; ++i) {
        const MPoint& a = points[l[i]];
        const MPoint& b = points[l[(i + 1) % c]];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return n;
}

MVector MeshGeom::polygonNormal(int p) const {
    const MVector n = newellSum(p);
    double len = n.length();
    // A polygon without area keeps its zero vector instead of dividing by zero.
    return len > 0 ? n / len : n;
}

MVector MeshGeom::vertexNormal(int v) const {
    MVector n(0, 0, 0);
    // Unit normals are added, so a large polygon weighs no more than a small one. A vertex without
    // polygons ends with the zero vector.
    for (int p : vertexFaces()[v]) n += polygonNormal(p);
    double len = n.length();
    return len > 0 ? n / len : n;
}

// ------------------------------------------------------------------ resolving objects

namespace {
MeshNodeResolver g_resolver;
}

void setMeshNodeResolver(const MeshNodeResolver& r) { g_resolver = r; }

// Asking for writing may replace a shared geometry with a copy, so a pointer fetched earlier for
// reading may no longer be the current one.
MeshGeom* meshGeomOf(const MObject& o, bool forWrite) {
    if (o.isNull()) return nullptr;
    // A reader's geometry may be shared with other values: it only reads through the pointer.
    if (auto* d = dynamic_cast<MeshDataRec*>(o.rec())) return forWrite ? &d->geomForWrite() : const_cast<MeshGeom*>(&d->geom());
    if (auto* n = dynamic_cast<NodeRec*>(o.rec()))
        if (g_resolver.geom && n->valid()) return g_resolver.geom(n, forWrite);
    return nullptr;
}

std::shared_ptr<const MeshGeom> sharedMeshGeomOf(const MObject& o) {
    if (o.isNull()) return nullptr;
    // The extra owner returned here is what makes geomForWrite() copy before the next change.
    if (auto* d = dynamic_cast<MeshDataRec*>(o.rec())) return d->sharedGeom();
    if (auto* n = dynamic_cast<NodeRec*>(o.rec()))
        if (g_resolver.shared && n->valid()) return g_resolver.shared(n);
    return nullptr;
}

void meshGeomChanged(const MObject& o) {
    // Only nodes are notified; for a mesh data value this does nothing.
    if (auto* n = dynamic_cast<NodeRec*>(o.rec()))
        if (g_resolver.changed) g_resolver.changed(n);
}

}  // namespace reze
