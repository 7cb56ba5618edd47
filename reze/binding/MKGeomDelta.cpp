#include "reze/binding/MKGeomDelta.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include <reze/MFnMesh.h>
#include <reze/MGlobal.h>
#include <reze/MPointArray.h>

#include "core/foundation/KParallelFor.h"
#include "core/subdiv/KSubdivMesh.h"
#include "reze/binding/MKHostTriangles.h"

using DorvantaSDK::KPoint3;
using DorvantaSDK::KSubdivMesh;

namespace {

// Whether the host keeps `after` as `before`: the same bits in every coordinate.
bool SameBits(const MPoint& before, const MPoint& after)
{
    return std::memcmp(&before.x, &after.x, sizeof(double)) == 0 && std::memcmp(&before.y, &after.y, sizeof(double)) == 0 &&
           std::memcmp(&before.z, &after.z, sizeof(double)) == 0;
}

// add(p, i) for each point of a mesh data value whose additions change few of its points (a
// delta of zeros, a new node's first evaluation: only -0 coordinates turn into +0), those points
// set one by one: the whole array copied out and set again took two passes over it on the
// calling thread, where the few changes copy it once. Every point must have the weight 1 that
// setPoints gives it. -1, and nothing changed, where that does not hold; else 1, or 0 for a
// point the host refused.
template <class Add>
int AddToFewPoints(MFnMesh& fn, int count, const Add& add)
{
    // A sculpted delta changes most points: the look stops once too many are found (or a weight
    // is not 1), so that the usual path pays for a sixteenth of a pass, not a whole one.
    const size_t most = static_cast<size_t>(count) / 16;
    std::atomic<size_t> found(0);
    std::atomic<bool> givenUp(false);
    std::vector<int> changed;
    DorvantaSDK::KParallelList(
        count, 65536,
        [&](int i, std::vector<int>& part) {
            if (givenUp.load(std::memory_order_relaxed)) return;
            MPoint p;
            fn.getPoint(i, p, MSpace::kObject);
            MPoint q = p;
            add(q, i);
            const bool moved = !SameBits(p, q);
            if (p.w != 1.0 || (moved && found.fetch_add(1, std::memory_order_relaxed) >= most)) {
                givenUp.store(true, std::memory_order_relaxed);
                return;
            }
            if (moved) part.push_back(i);
        },
        changed);
    if (givenUp.load()) return -1;
    for (int i : changed) {
        MPoint p;
        fn.getPoint(i, p, MSpace::kObject);
        add(p, i);
        if (!fn.setPoint(i, p, MSpace::kObject)) return 0;
    }
    return 1;
}

// Adds delta(i) to each host point in double precision. noVerts and mismatch
// are the texts for a mesh without vertices and for another vertex count.
template <class Delta>
bool AddToHostPoints(MObject& mesh, int count, Delta delta, const MString& noVerts, const MString& mismatch)
{
    MStatus st;
    MFnMesh fn(mesh, &st);
    if (!st) return false;
    const int hostCount = fn.numVertices(&st);
    if (!st || hostCount == 0) {
        MGlobal::displayError(noVerts);
        return false;
    }
    if (hostCount != count) {
        MString text = mismatch;
        if (text.length() == 0) {
            // The form that names both counts.
            text = "MKGeomDelta: number of verts does not match";
            text += static_cast<double>(hostCount);
            text += " ";
            text += static_cast<double>(count);
        }
        MGlobal::displayError(text);
        return false;
    }
    const auto add = [&delta](MPoint& p, int i) {
        const KPoint3& d = delta(i);
        p.x += static_cast<double>(d.x);
        p.y += static_cast<double>(d.y);
        p.z += static_cast<double>(d.z);
    };
    if (mesh.apiType() == MFn::kMeshData)
        if (const int few = AddToFewPoints(fn, count, add); few >= 0) return few == 1;
    MPointArray points;
    if (!fn.getPoints(points, MSpace::kObject) || static_cast<int>(points.length()) != count) return false;
    MPoint* to = points.vec().data();
    DorvantaSDK::KParallelFor(count, 65536, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) add(to[i], i);
    });
    return static_cast<bool>(fn.setPoints(points, MSpace::kObject));
}

}  // namespace

MKGeomDelta::MKGeomDelta(DorvantaSDK::KNode* owner, const KSubdivMesh& source) : KMorphDelta(owner, source) {}

MKGeomDelta::~MKGeomDelta() {}

int MKGeomDelta::ResolveLevel(int level) const
{
    const KSubdivMesh* m = GetDeltaMesh();
    return level == -1 && m ? m->GetLevelCount() - 1 : level;
}

bool MKGeomDelta::ApplyToMesh(MObject& mesh, int, int, int level, const std::vector<KPoint3>* baseShift)
{
    const KSubdivMesh* m = GetDeltaMesh();
    level = ResolveLevel(level);
    if (!MKHostTriangles::IsMesh(mesh) || !m || level < 0 || level >= m->GetLevelCount()) return false;
    const int count = m->GetLevelVertCount(level);
    if (count <= 0 || m->GetLevelFaceCount(level) <= 0) return false;
    if (level == 0 && baseShift && !baseShift->empty()) {
        const std::vector<KPoint3>& shift = *baseShift;
        const int shifted = std::min(count, static_cast<int>(shift.size()));
        return AddToHostPoints(
            mesh, count,
            [m, &shift, shifted](int i) -> KPoint3 {
                return i < shifted ? *m->GetLevelVert(i, 0) + shift[static_cast<size_t>(i)] : *m->GetLevelVert(i, 0);
            },
            "MKGeomDelta: can not acces geometry verts.", "MKGeomDelta: number of verts does not match.");
    }
    return AddToHostPoints(
        mesh, count, [m, level](int i) -> const KPoint3& { return *m->GetLevelVert(i, level); },
        "MKGeomDelta: can not acces geometry verts.", "MKGeomDelta: number of verts does not match.");
}

bool MKGeomDelta::AddLevelToPoints(MFloatPointArray& points, int level)
{
    const KSubdivMesh* m = GetDeltaMesh();
    level = ResolveLevel(level);
    if (!m || level < 0 || level >= m->GetLevelCount()) return false;
    const int count = m->GetLevelVertCount(level);
    if (count <= 0 || static_cast<int>(points.length()) < count) return false;
    for (int i = 0; i < count; ++i) {
        const KPoint3* d = GetVertexAtLevel(i, level);
        if (!d) continue;
        points[i].x += d->x;
        points[i].y += d->y;
        points[i].z += d->z;
    }
    return true;
}

bool MKGeomDelta::AddToMesh(MObject& mesh)
{
    const KSubdivMesh* m = GetDeltaMesh();
    if (!MKHostTriangles::IsMesh(mesh) || !m || m->GetVertCount() <= 0 || m->GetFaceCount() <= 0) return false;
    const KPoint3 zero;
    return AddToHostPoints(
        mesh, m->GetVertCount(),
        [this, &zero](int i) -> const KPoint3& {
            const KPoint3* d = GetVertex(i);
            return d ? *d : zero;
        },
        "MKGeomDelta: can not acces geometry verts\n", MString());
}

bool MKGeomDelta::AddLevelToMesh(MObject& mesh, int level)
{
    const KSubdivMesh* m = GetDeltaMesh();
    level = ResolveLevel(level);
    if (!MKHostTriangles::IsMesh(mesh) || !m || level < 0 || level >= m->GetLevelCount()) return false;
    const int count = m->GetLevelVertCount(level);
    if (count <= 0 || m->GetLevelFaceCount(level) <= 0) return false;
    const KPoint3 zero;
    return AddToHostPoints(
        mesh, count,
        [this, level, &zero](int i) -> const KPoint3& {
            const KPoint3* d = GetVertexAtLevel(i, level);
            return d ? *d : zero;
        },
        "MKGeomDelta: can not acces geometry verts\n", "MKGeomDelta: number of verts does not match\n");
}
