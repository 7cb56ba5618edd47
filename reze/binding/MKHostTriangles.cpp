#include "reze/binding/MKHostTriangles.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include <reze/MFnMesh.h>
#include <reze/MGlobal.h>
#include <reze/MIntArray.h>
#include <reze/MPointArray.h>

#include "core/foundation/KFreshPages.h"
#include "core/foundation/KParallelFor.h"

namespace {

// Fewest polygons a worker takes when the triangle table is read.
const int kReadGrain = 16384;

}  // namespace

void MKHostTriangles::Clear()
{
    m_vertexCount = 0;
    m_longestLoop = 0;
    m_loops.clear();
    m_loopStart.clear();
    m_loopLength.clear();
    m_triangleCount = 0;
    m_corners.reset();
    m_polygon.reset();
    m_skipped = 0;
    m_tooMany = false;
    m_sortedPolygon = -1;
}

void MKHostTriangles::ReadBeside(const MObject& mesh, const std::function<void()>& first,
                                 const std::function<void()>& second)
{
    if (mesh.apiType() != MFn::kMeshData) {
        first();
        second();
        return;
    }
    // Each copies tens of megabytes on one thread at a million polygons.
    DorvantaSDK::KParallelTasks({first, second});
}

bool MKHostTriangles::Read(const MObject& mesh)
{
    Clear();
    if (!IsMesh(mesh)) return false;
    MStatus st;
    MFnMesh fn(mesh, &st);
    if (!st) return false;

    MIntArray counts, loops, triCounts, triVerts;
    ReadBeside(mesh, [&] { fn.getVertices(counts, loops); }, [&] { fn.getTriangles(triCounts, triVerts); });
    if (counts.length() != triCounts.length()) {
        int64_t total = 0;
        for (unsigned p = 0; p < triCounts.length(); ++p) total += triCounts[p] > 0 ? triCounts[p] : 0;
        m_tooMany = !Fits(total);
        return false;
    }
    const int polygons = static_cast<int>(counts.length());
    const int* perPolygon = triCounts.vec().data();
    const int* perLoop = counts.vec().data();
    // Ranges of polygons on the workers: each range's triangles, loop entries and longest loop,
    // then each range's place in the host's lists (the sums one pass through every polygon makes).
    const int ranges = std::max(DorvantaSDK::KParallelRangeCount(polygons, kReadGrain), 1);
    std::vector<int64_t> trianglesBefore(static_cast<size_t>(ranges) + 1, 0), loopsBefore(static_cast<size_t>(ranges) + 1, 0);
    std::vector<int> longestIn(static_cast<size_t>(ranges), 0);
    DorvantaSDK::KParallelRanges(polygons, kReadGrain, [&](int r, int begin, int end) {
        int64_t triangles = 0, entries = 0;
        int longest = 0;
        for (int p = begin; p < end; ++p) {
            triangles += perPolygon[p] > 0 ? perPolygon[p] : 0;
            const int n = perLoop[p] > 0 ? perLoop[p] : 0;
            entries += n;
            longest = std::max(longest, n);
        }
        trianglesBefore[static_cast<size_t>(r) + 1] = triangles;
        loopsBefore[static_cast<size_t>(r) + 1] = entries;
        longestIn[static_cast<size_t>(r)] = longest;
    });
    for (size_t r = 1; r < trianglesBefore.size(); ++r) {
        trianglesBefore[r] += trianglesBefore[r - 1];
        loopsBefore[r] += loopsBefore[r - 1];
    }
    const int64_t total = trianglesBefore.back();
    if (!Fits(total)) {
        m_tooMany = true;
        return false;
    }
    m_vertexCount = fn.numVertices();
    m_loops = std::move(loops.vec());
    // The loops' starts only grow: one past the list means the whole list is too short for them.
    if (loopsBefore.back() > static_cast<int64_t>(m_loops.size())) {
        Clear();
        return false;
    }
    DorvantaSDK::KResizeFresh(m_loopStart, static_cast<size_t>(polygons));
    DorvantaSDK::KResizeFresh(m_loopLength, static_cast<size_t>(polygons));
    DorvantaSDK::KParallelRanges(polygons, kReadGrain, [&](int r, int begin, int end) {
        int64_t start = loopsBefore[static_cast<size_t>(r)];
        for (int p = begin; p < end; ++p) {
            const int n = perLoop[p] > 0 ? perLoop[p] : 0;
            m_loopStart[static_cast<size_t>(p)] = static_cast<int>(start);
            m_loopLength[static_cast<size_t>(p)] = n;
            start += n;
        }
    });
    for (const int longest : longestIn) m_longestLoop = std::max(m_longestLoop, longest);

    // Sized for every triangle and cut to those kept (a million and more are read at a time).
    m_corners.reset(new int32_t[3 * static_cast<size_t>(total) + 1]);
    m_polygon.reset(new int[static_cast<size_t>(total) + 1]);
    DorvantaSDK::KPrefault(m_corners.get(), 3 * static_cast<size_t>(total) * sizeof(int32_t));
    DorvantaSDK::KPrefault(m_polygon.get(), static_cast<size_t>(total) * sizeof(int));
    const int* tri = triVerts.vec().data();
    const size_t triLength = triVerts.length();
    const int vertexCount = m_vertexCount;
    // Calls kept(p, a, b, c) for each triangle of polygons [begin, end) whose corners are three
    // vertices of the mesh, in order, the first at place k of the host's list; returns how many
    // repeat a vertex or name none.
    auto visit = [&](int begin, int end, size_t k, auto kept) {
        int skipped = 0;
        for (int p = begin; p < end; ++p)
            for (int t = 0; t < perPolygon[p]; ++t, k += 3) {
                if (k + 3 > triLength) break;
                const int a = tri[k], b = tri[k + 1], c = tri[k + 2];
                const bool inRange = a >= 0 && b >= 0 && c >= 0 && a < vertexCount && b < vertexCount && c < vertexCount;
                if (!inRange || a == b || b == c || a == c)
                    ++skipped;
                else
                    kept(p, a, b, c);
            }
        return skipped;
    };
    // Ranges of polygons on the workers: each range's place in the host's list, then its count of
    // kept triangles, then its triangles written at their place (the same table, in the same
    // order, as one pass through every polygon).
    std::vector<size_t> firstPlace(static_cast<size_t>(ranges) + 1, 0), firstKept(static_cast<size_t>(ranges) + 1, 0);
    std::vector<int> skippedIn(static_cast<size_t>(ranges), 0);
    for (size_t r = 0; r < firstPlace.size(); ++r) firstPlace[r] = 3 * static_cast<size_t>(trianglesBefore[r]);
    DorvantaSDK::KParallelRanges(polygons, kReadGrain, [&](int r, int begin, int end) {
        size_t n = 0;
        skippedIn[static_cast<size_t>(r)] = visit(begin, end, firstPlace[static_cast<size_t>(r)], [&](int, int, int, int) { ++n; });
        firstKept[static_cast<size_t>(r) + 1] = n;
    });
    for (int r = 0; r < ranges; ++r) {
        firstKept[static_cast<size_t>(r) + 1] += firstKept[static_cast<size_t>(r)];
        m_skipped += skippedIn[static_cast<size_t>(r)];
    }
    DorvantaSDK::KParallelRanges(polygons, kReadGrain, [&](int r, int begin, int end) {
        size_t at = firstKept[static_cast<size_t>(r)];
        visit(begin, end, firstPlace[static_cast<size_t>(r)], [&](int p, int a, int b, int c) {
            m_corners[3 * at] = a;
            m_corners[3 * at + 1] = b;
            m_corners[3 * at + 2] = c;
            m_polygon[at++] = p;
        });
    });
    const size_t kept = firstKept[static_cast<size_t>(ranges)];
    // Those left out leave unused room at the end.
    m_triangleCount = kept;
    return true;
}

namespace {

thread_local MKHostTriangles::Scope* t_scope = nullptr;

}  // namespace

MKHostTriangles::Scope::Scope(const MObject& mesh) : m_mesh(mesh), m_outer(t_scope) { t_scope = this; }

MKHostTriangles::Scope::~Scope()
{
    t_scope = m_outer;
    delete m_table;
}

const MKHostTriangles& MKHostTriangles::Shared(const MObject& mesh, MKHostTriangles& own, bool& ok)
{
    Scope* scope = t_scope;
    if (!scope || !(scope->m_mesh == mesh) || mesh.isNull()) {
        ok = own.Read(mesh);
        return own;
    }
    if (!scope->m_read) {
        scope->m_table = new MKHostTriangles;
        scope->m_ok = scope->m_table->Read(mesh);
        scope->m_read = true;
    }
    ok = scope->m_ok;
    return *scope->m_table;
}

void MKHostTriangles::Report(const char* className) const
{
    if (m_tooMany) {
        MGlobal::displayError(MString(className) + ": the mesh has more than " +
                              MString(std::to_string(kMaxTriangles).c_str()) + " triangles and is not read.");
        return;
    }
    if (m_skipped > 0)
        MGlobal::displayWarning(MString(className) + ": " + MString(std::to_string(m_skipped).c_str()) +
                                " triangles that repeat a vertex were left out.");
}

void MKHostTriangles::SortLoop(int polygon) const
{
    if (m_sortedPolygon == polygon) return;
    m_sortedPolygon = polygon;
    const int* loop = Loop(polygon);
    const int n = m_loopLength[polygon];
    m_sorted.resize(n);
    for (int c = 0; c < n; ++c) m_sorted[c] = std::make_pair(loop[c], c);
    std::sort(m_sorted.begin(), m_sorted.end());
}

int MKHostTriangles::FirstPlaceInLoop(int polygon, int v) const
{
    const int* loop = Loop(polygon);
    const int n = m_loopLength[polygon];
    if (n > kLinearSearchLimit) {
        SortLoop(polygon);
        auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), std::make_pair(v, INT_MIN));
        return it != m_sorted.end() && it->first == v ? it->second : -1;
    }
    for (int c = 0; c < n; ++c)
        if (loop[c] == v) return c;
    return -1;
}

int MKHostTriangles::LastPlaceInLoop(int polygon, int v) const
{
    const int* loop = Loop(polygon);
    const int n = m_loopLength[polygon];
    if (n > kLinearSearchLimit) {
        SortLoop(polygon);
        auto it = std::upper_bound(m_sorted.begin(), m_sorted.end(), std::make_pair(v, INT_MAX));
        return it != m_sorted.begin() && (it - 1)->first == v ? (it - 1)->second : -1;
    }
    for (int c = n - 1; c >= 0; --c)
        if (loop[c] == v) return c;
    return -1;
}

uint8_t MKHostTriangles::BoundaryFlags(int t) const
{
    const int p = m_polygon[t];
    const int* tri = Corners(t);
    const int* loop = Loop(p);
    const int n = m_loopLength[p];
    uint8_t flags = 0;
    for (int e = 0; e < 3; ++e) {
        const int from = tri[e], to = tri[(e + 1) % 3];
        const int c = FirstPlaceInLoop(p, from);
        if (c < 0) continue;
        if (loop[(c + 1) % n] == to || loop[(c + n - 1) % n] == to) flags |= static_cast<uint8_t>(1u << e);
    }
    return flags;
}

void MKHostTriangles::ForTriangleRanges(const std::function<void(int begin, int end)>& body) const
{
    const int count = TriangleCount();
    if (ReadOnlySearches())
        DorvantaSDK::KParallelFor(count, kReadGrain, body);
    else if (count > 0)
        body(0, count);
}

namespace {

float FiniteFloat(double x, bool& mended)
{
    if (std::isfinite(x) && std::fabs(x) <= std::numeric_limits<float>::max()) return static_cast<float>(x);
    mended = true;
    return 0.0f;
}

}  // namespace

int MKHostTriangles::ReadPoints(const MObject& mesh, DorvantaSDK::KPoint3* out, int count)
{
    MStatus st;
    MFnMesh fn(mesh, &st);
    if (!st) return -1;
    // A data value's points are read where they are, each worker its own range: the whole
    // array copied first (32 MB at a million vertices) took longer on the calling thread than
    // the reading on the workers. A node's are copied once, as its reads may evaluate the graph.
    const bool inPlace = mesh.apiType() == MFn::kMeshData;
    MPointArray points;
    if (inPlace ? fn.numVertices() < count
                : !fn.getPoints(points, MSpace::kObject) || static_cast<int>(points.length()) < count)
        return -1;
    std::atomic<int> mendedCount(0);
    const MPoint* from = points.vec().data();
    DorvantaSDK::KParallelFor(count, 16384, [&](int begin, int end) {
        int mendedHere = 0;
        MPoint read;
        for (int i = begin; i < end; ++i) {
            if (inPlace) fn.getPoint(i, read, MSpace::kObject);
            const MPoint& p = inPlace ? read : from[i];
            bool mended = false;
            out[i] = DorvantaSDK::KPoint3(FiniteFloat(p.x, mended), FiniteFloat(p.y, mended), FiniteFloat(p.z, mended));
            if (mended) ++mendedHere;
        }
        mendedCount += mendedHere;
    });
    return mendedCount;
}

void MKHostTriangles::ReportPoints(const char* className, int mended)
{
    if (mended > 0)
        MGlobal::displayWarning(MString(className) + ": " + MString(std::to_string(mended).c_str()) +
                                " vertices with a coordinate that is not a finite number were read with 0 in its place.");
}
