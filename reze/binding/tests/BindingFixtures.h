#pragma once

// Small host meshes for the binding tests, built through the host's mesh API
// inside an in-process host session.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <reze/MFloatArray.h>
#include <reze/MFloatPointArray.h>
#include <reze/MFnDagNode.h>
#include <reze/MFnMesh.h>
#include <reze/MFnMeshData.h>
#include <reze/MIntArray.h>

#include "testing/HostSession.h"

namespace binding_test {

struct Polygons {
    std::vector<float> xyz;  // three per vertex
    std::vector<int> counts;
    std::vector<int> loops;
};

// The polygons made by the host's mesh API under `owner` (mesh data, or null for a new mesh
// node under a new transform): what the API returns, and whether it made them.
inline MObject CreateMesh(const Polygons& p, const MObject& owner, bool& made)
{
    MFloatPointArray points;
    for (size_t i = 0; i + 2 < p.xyz.size(); i += 3) points.append(MFloatPoint(p.xyz[i], p.xyz[i + 1], p.xyz[i + 2]));
    MIntArray counts, loops;
    counts.vec() = p.counts;
    loops.vec() = p.loops;
    MFnMesh fn;
    MStatus st;
    MObject result = fn.create(static_cast<int>(points.length()), static_cast<int>(counts.length()), points, counts, loops, owner, &st);
    made = static_cast<bool>(st);
    return result;
}

// New mesh data holding the polygons; null when the host refuses them.
inline MObject MakeMesh(const Polygons& p)
{
    MFnMeshData dataFn;
    MObject data = dataFn.create();
    bool made = false;
    CreateMesh(p, data, made);
    return made ? data : MObject();
}

// A new mesh node (under a new transform) holding the polygons; null when the host refuses them.
inline MObject MakeMeshNode(const Polygons& p)
{
    bool made = false;
    MObject transform = CreateMesh(p, MObject::kNullObj, made);
    return made && !transform.isNull() ? MFnDagNode(transform).child(0) : MObject();
}

// An n x n grid of quads in the xy plane, vertex (i, j) at (i, j, 0), row by
// row; quad (i, j) has the loop (v, v+1, v+n+2, v+n+1).
inline Polygons Grid(int n)
{
    Polygons p;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) p.xyz.insert(p.xyz.end(), {float(i), float(j), 0.0f});
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int v = j * (n + 1) + i;
            p.counts.push_back(4);
            p.loops.insert(p.loops.end(), {v, v + 1, v + n + 2, v + n + 1});
        }
    return p;
}

// Gives the mesh a UV set (made when missing) whose UV of vertex v is its
// (x, y) scaled by scale; polygons listed in without get no UVs.
inline void AddVertexUVs(MObject& mesh, const std::string& name, float scale, const std::vector<int>& without = {})
{
    MFnMesh fn(mesh);
    MString set(name.c_str());
    MStringArray names;
    fn.getUVSetNames(names);
    bool present = false;
    for (unsigned i = 0; i < names.length(); ++i) present = present || names[i] == set;
    if (!present) fn.createUVSetWithName(set);
    MPointArray points;
    fn.getPoints(points);
    MFloatArray u, v;
    for (unsigned i = 0; i < points.length(); ++i) {
        u.append(float(points[i].x) * scale);
        v.append(float(points[i].y) * scale);
    }
    ASSERT_TRUE(fn.setUVs(u, v, &set));
    MIntArray counts, loops, uvCounts, uvIds;
    fn.getVertices(counts, loops);
    unsigned k = 0;
    for (unsigned p = 0; p < counts.length(); ++p) {
        const bool skip = std::find(without.begin(), without.end(), int(p)) != without.end();
        uvCounts.append(skip ? 0 : counts[p]);
        for (int c = 0; c < counts[p]; ++c, ++k)
            if (!skip) uvIds.append(loops[k]);
    }
    ASSERT_TRUE(fn.assignUVs(uvCounts, uvIds, &set));
}

// Every test runs inside a host session, as the plug-in does.
class HostTest : public ::testing::Test {
protected:
    reze::testing::HostSession session;

    std::vector<std::string> Lines(reze::testing::Line::Kind kind) const { return session.lines(kind); }
    bool SawError(const std::string& text) const { return session.saw(reze::testing::Line::kError, text); }
    bool SawWarning(const std::string& text) const { return session.saw(reze::testing::Line::kWarning, text); }
};

}  // namespace binding_test
