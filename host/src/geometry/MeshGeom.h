#pragma once
// Polygon mesh geometry as the host keeps it inside mesh data values.
//
// Polygons keep their vertex loops exactly as given. Triangle k of a polygon with loop
// v0..v(n-1) is the fan triangle (v0, v(k+1), v(k+2)), always in this order, so that every
// reader that triangulates the same mesh numbers the same triangles.
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>
#include <reze/MColor.h>
#include <reze/MFn.h>
#include <reze/MObject.h>
#include <reze/MPoint.h>
#include <reze/MVector.h>
#include "core/Threads.h"
#include "dg/Records.h"

namespace reze {

// An array of a mesh value shared by its copies until one of them changes it: copying a
// million-vertex mesh to move one point or to add a group copied every array of it. Reads go
// through the const members; a change takes edit(), which makes the array this value's own
// first.
template <class T>
class SharedArray {
public:
    SharedArray() = default;
    SharedArray(std::vector<T> v) : v_(std::make_shared<std::vector<T>>(std::move(v))) {}
    SharedArray(std::initializer_list<T> v) : SharedArray(std::vector<T>(v)) {}
    SharedArray& operator=(std::vector<T> v) {
        v_ = std::make_shared<std::vector<T>>(std::move(v));
        return *this;
    }
    SharedArray& operator=(std::initializer_list<T> v) { return *this = std::vector<T>(v); }

    const std::vector<T>& vec() const { return v_ ? *v_ : none(); }
    operator const std::vector<T>&() const { return vec(); }
    size_t size() const { return vec().size(); }
    bool empty() const { return vec().empty(); }
    const T& operator[](size_t i) const { return (*v_)[i]; }
    const T* data() const { return vec().data(); }
    typename std::vector<T>::const_iterator begin() const { return vec().begin(); }
    typename std::vector<T>::const_iterator end() const { return vec().end(); }
    const T& front() const { return v_->front(); }
    const T& back() const { return v_->back(); }
    bool operator==(const std::vector<T>& o) const { return vec() == o; }
    bool operator!=(const std::vector<T>& o) const { return vec() != o; }

    // The array to change, this value's own from here on.
    std::vector<T>& edit() {
        if (!v_)
            v_ = std::make_shared<std::vector<T>>();
        else if (v_.use_count() > 1) {
            auto own = std::make_shared<std::vector<T>>();
            copyFresh(*own, *v_);
            v_ = std::move(own);
        }
        return *v_;
    }

private:
    static const std::vector<T>& none() {
        static const std::vector<T> nothing;
        return nothing;
    }
    std::shared_ptr<std::vector<T>> v_;
};

// A named UV set: its UVs and one UV index per face-vertex (-1 where the polygon has none).
struct UVSet {
    std::string name;
    SharedArray<float> u, v;
    SharedArray<int> ids;   // aligned with MeshGeom::connects
};

// A named colour set: its colours and one colour index per face-vertex (-1 for none).
struct ColorSet {
    std::string name;
    SharedArray<MColor> colors;
    SharedArray<int> ids;   // aligned with MeshGeom::connects
    int representation = 4; // RGBA
    bool clamped = false;
};

// A face set of the geometry, named by its id; the component lists its polygons.
struct ObjectGroup {
    unsigned int id = 0;
    MObject component;
};

struct MeshGeom {
    SharedArray<MPoint> points;
    SharedArray<int> counts;     // vertices per polygon
    SharedArray<int> connects;   // the polygons' vertex loops, one after another
    SharedArray<int> offsets;    // first face-vertex of each polygon (kept by rebuildOffsets)
    std::vector<UVSet> uvSets;
    int currentUV = 0;
    std::vector<ColorSet> colorSets;
    int currentColor = -1;
    std::vector<ObjectGroup> groups;
    // Per edge, numbered as edges() numbers them: 1 where the edge is hard (the shading of its
    // two polygons is not blended across it), 0 where it is smooth. Empty while every edge is
    // smooth; of another length than edges() it counts as empty (the topology changed).
    SharedArray<unsigned char> hardEdges;

    // Checks counts and indices; on success takes the polygons and points (the UV and colour
    // sets are reset to one empty UV set "map1"). Returns false with a reason otherwise.
    bool build(const std::vector<MPoint>& pts, const std::vector<int>& polyCounts,
               const std::vector<int>& polyConnects, std::string* err);
    void rebuildOffsets();

    int numVertices() const { return (int)points.size(); }
    int numPolygons() const { return (int)counts.size(); }
    int numFaceVertices() const { return (int)connects.size(); }
    int polygonVertexCount(int p) const { return counts[p]; }
    const int* loop(int p) const { return connects.data() + offsets[p]; }
    // Triangles of a polygon (its vertex count less two, or 0).
    static int trianglesOf(int n) { return n >= 3 ? n - 2 : 0; }
    int numTriangles(int p) const { return trianglesOf(counts[p]); }
    // The polygon-local corners (0, k+1, k+2) of triangle k.
    static void triangleCorners(int k, int out[3]) { out[0] = 0; out[1] = k + 1; out[2] = k + 2; }
    void triangleVertices(int p, int k, int out[3]) const {
        const int* l = loop(p);
        out[0] = l[0];
        out[1] = l[k + 1];
        out[2] = l[k + 2];
    }

    // Unique edges in order of first appearance (polygon by polygon, corner c to c+1).
    struct Edge { int a, b; };
    const std::vector<Edge>& edges() const;
    // Per face-vertex: the edge from it to the next corner of its polygon.
    const std::vector<int>& faceVertexEdges() const;
    // Whether any edge is hard (hardEdges holds a flag for each edge and one is set).
    bool anyHardEdge() const;
    bool edgeSmooth(int edge) const {
        return hardEdges.empty() || hardEdges.size() != edges().size() || !hardEdges[size_t(edge)];
    }
    // Per vertex: the polygons that use it, ascending.
    const std::vector<std::vector<int>>& vertexFaces() const;
    void invalidateTopology() {
        edges_.reset();
        faceVertexEdges_.reset();
        vertexFaces_.reset();
    }

    int findUVSet(const std::string& name) const;
    int findColorSet(const std::string& name) const;

    // Newell's sum over the polygon's loop, not normalised: robust for non-planar loops, and the
    // normal the views light the polygon by.
    MVector newellSum(int p) const;
    MVector polygonNormal(int p) const;
    MVector vertexNormal(int v) const;

private:
    // Built at the first ask and never changed after: a copy of the geometry shares them.
    mutable std::shared_ptr<const std::vector<Edge>> edges_;
    mutable std::shared_ptr<const std::vector<int>> faceVertexEdges_;
    mutable std::shared_ptr<const std::vector<std::vector<int>>> vertexFaces_;
};

// A mesh data value. A copy shares the geometry until either of them is written: the copy
// for writing is then made, so a value handed downstream never changes under a reader, and a
// mesh passed along a chain of nodes unchanged is held once.
class MeshDataRec : public DataRec {
public:
    MeshDataRec() : geom_(std::make_shared<MeshGeom>()) {}
    const MeshGeom& geom() const { return *geom_; }
    // The geometry to change, this value's own from here on.
    MeshGeom& geomForWrite() {
        if (geom_.use_count() > 1) geom_ = std::make_shared<MeshGeom>(*geom_);
        return *geom_;
    }
    void setGeom(MeshGeom g) { geom_ = std::make_shared<MeshGeom>(std::move(g)); }
    void shareGeom(const MeshDataRec& other) { geom_ = other.geom_; }
    // The geometry as it is now, for a reader that keeps it (a scene being written).
    std::shared_ptr<const MeshGeom> sharedGeom() const { return geom_; }
    MFn::Type apiType() const override { return MFn::kMeshData; }
    MFnData::Type dataType() const override { return MFnData::kMesh; }
    std::shared_ptr<DataRec> clone() const override { return std::make_shared<MeshDataRec>(*this); }

private:
    std::shared_ptr<MeshGeom> geom_;
};

// A component: the indices of vertices, edges, polygons or face-vertices of a mesh.
class ComponentRec : public ObjectRec {
public:
    explicit ComponentRec(MFn::Type t) : type(t) {}
    MFn::Type type;
    std::vector<int> elements;        // single-indexed components
    std::vector<std::pair<int, int>> pairs;   // double-indexed (vertex, face)
    bool complete = false;
    int completeCount = 0;
    MFn::Type apiType() const override { return type; }
};

// The mesh geometry behind an object: a mesh data value, or a mesh node through the resolver
// the node part installs. 'forWrite' asks for the geometry that writes should change.
MeshGeom* meshGeomOf(const MObject& o, bool forWrite);
// Tells the owner that geometry obtained for writing has changed.
void meshGeomChanged(const MObject& o);
// The geometry value behind an object for a reader that keeps it: while held it never changes
// (a writer copies a shared value first). Null when the object has no mesh.
std::shared_ptr<const MeshGeom> sharedMeshGeomOf(const MObject& o);
struct MeshNodeResolver {
    MeshGeom* (*geom)(NodeRec* node, bool forWrite) = nullptr;
    void (*changed)(NodeRec* node) = nullptr;
    std::shared_ptr<const MeshGeom> (*shared)(NodeRec* node) = nullptr;
};
void setMeshNodeResolver(const MeshNodeResolver& r);

}  // namespace reze
