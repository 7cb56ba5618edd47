#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <reze/MObject.h>

#include "core/foundation/KPoint3.h"

// The triangles of a host mesh in the numbering every copy of the mesh in
// the core shares: host polygons in order, and within a polygon the host's
// triangles in its order. Every reader of a host mesh (plain and subdivided
// meshes, UV sets, the polygon map) walks the mesh through this one table,
// so that their triangle numbers always agree.
//
// What the core cannot use is left out here, for all readers at once: a
// triangle that names one vertex twice or a vertex the mesh does not have.
// A mesh of more than kMaxTriangles triangles is refused whole.
class MKHostTriangles {
public:
    static constexpr int64_t kMaxTriangles = int64_t(1) << 24;

    // A mesh node or mesh data: what the readers take.
    static bool IsMesh(const MObject& o) { return o.hasFn(MFn::kMesh) || o.apiType() == MFn::kMeshData; }

    // Reads the topology; false (and an empty table) for an object that is
    // not a mesh or a mesh whose triangles are too many (TooMany then).
    bool Read(const MObject& mesh);

    // Runs first() and second(), two reads of `mesh` that change nothing, beside each other on
    // the workers when the mesh is a data value (its arrays are read where they are); one after
    // the other for a mesh node, whose reads may evaluate the host's graph.
    static void ReadBeside(const MObject& mesh, const std::function<void()>& first, const std::function<void()>& second);

    // While a Scope lives (on the thread that made it), the readers of its mesh object share one
    // table: a node's set-up reads the same mesh for the mesh, each UV set and the colours, a
    // million triangles each time at size. The mesh must not change while the scope lives.
    class Scope {
    public:
        explicit Scope(const MObject& mesh);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        friend class MKHostTriangles;
        MObject m_mesh;
        Scope* m_outer;
        bool m_read = false, m_ok = false;
        MKHostTriangles* m_table = nullptr;
    };
    // The table of `mesh`: the scope's when one is open for that object (read at its first use),
    // else `own` read now; `ok` is what Read answered.
    static const MKHostTriangles& Shared(const MObject& mesh, MKHostTriangles& own, bool& ok);

    int VertexCount() const { return m_vertexCount; }
    int PolygonCount() const { return static_cast<int>(m_loopStart.size()); }
    int TriangleCount() const { return static_cast<int>(m_triangleCount); }
    // The polygon's vertex loop (mesh-wide indices) and its length.
    const int* Loop(int polygon) const { return m_loops.data() + m_loopStart[polygon]; }
    int LoopLength(int polygon) const { return m_loopLength[polygon]; }
    // Triangle t: its three corners and its polygon.
    const int* Corners(int t) const { return m_corners.get() + 3 * static_cast<size_t>(t); }
    int PolygonOf(int t) const { return m_polygon[t]; }

    // The host triangles left out, and whether the mesh was refused for its size.
    int64_t SkippedCount() const { return m_skipped; }
    bool TooMany() const { return m_tooMany; }
    // Shows the host warning or error for what the last Read left out or
    // refused; the class name leads the text.
    void Report(const char* className) const;

    // The boundary bits (0x01, 0x02, 0x04) of triangle t: edge e is a
    // boundary edge when its two corners are neighbours in the polygon's
    // loop, found from the first place its first corner has in the loop.
    uint8_t BoundaryFlags(int t) const;
    // Runs body(begin, end) over ranges of [0, TriangleCount()): on the workers when the searches
    // only read the table, else in one range on this thread. A reader filling each triangle's
    // own place from BoundaryFlags makes the same table either way.
    void ForTriangleRanges(const std::function<void(int begin, int end)>& body) const;
    // The place of vertex v in the polygon's loop, the last when it occurs
    // more than once; -1 when it does not occur.
    int LastPlaceInLoop(int polygon, int v) const;
    // Whether BoundaryFlags and LastPlaceInLoop only read the table (no loop
    // is long enough for the sorted search), so that threads may call them at
    // once.
    bool ReadOnlySearches() const { return m_longestLoop <= kLinearSearchLimit; }
    // Loops longer than this are searched through a sorted copy, so that a
    // polygon of many vertices costs n log n instead of n squared.
    static const int kLinearSearchLimit = 32;

    // Reads the object-space positions of the first count vertices as
    // floats. A coordinate that is not finite (or does not fit a float) is
    // read as 0, so that it cannot spread through smoothing and
    // subdivision; answers how many vertices had one, -1 when the points
    // cannot be read.
    static int ReadPoints(const MObject& mesh, DorvantaSDK::KPoint3* out, int count);
    // The host warning for vertices that ReadPoints mended.
    static void ReportPoints(const char* className, int mended);

    // A count of triangles that fits the core, refusing what does not.
    static bool Fits(int64_t triangles) { return triangles >= 0 && triangles <= kMaxTriangles; }

private:
    int FirstPlaceInLoop(int polygon, int v) const;
    // Long loops are searched in a sorted copy of (vertex, place), made for
    // one polygon at a time; readers walk the polygons in order.
    void SortLoop(int polygon) const;
    void Clear();

    int m_vertexCount = 0;
    int m_longestLoop = 0;
    std::vector<int> m_loops;
    std::vector<int> m_loopStart;
    std::vector<int> m_loopLength;
    // Plain blocks, each entry written once by the workers that fill the table: a vector would
    // be set to zeros first on the calling thread (tens of megabytes at a million polygons).
    size_t m_triangleCount = 0;
    std::unique_ptr<int32_t[]> m_corners;
    std::unique_ptr<int[]> m_polygon;
    int64_t m_skipped = 0;
    bool m_tooMany = false;
    mutable int m_sortedPolygon = -1;
    mutable std::vector<std::pair<int, int>> m_sorted;
};
