// MKSubdivMesh: construction and reading a host mesh into the base level.
#include "reze/binding/MKSubdivMesh.h"

#include <climits>

#include "core/foundation/KFirstCorners.h"
#include "core/foundation/KFreshPages.h"
#include "core/foundation/KParallelFor.h"
#include "reze/binding/MKHostTriangles.h"

using DorvantaSDK::KMeshFace;
using DorvantaSDK::KPoint3;
using DorvantaSDK::KSubdivMesh;

namespace {

// Fewest triangles a worker takes when a host mesh is read.
const int kReadGrain = 16384;

}  // namespace

MKSubdivMesh::MKSubdivMesh() : m_coupled(int_array::kDefaultGrowth), m_lone(int_array::kDefaultGrowth) {}

MKSubdivMesh::MKSubdivMesh(const MObject& hostMesh, MKPoly2Faces& poly2Faces) : MKSubdivMesh()
{
    ReadHostMesh(hostMesh, &poly2Faces);
}

MKSubdivMesh::MKSubdivMesh(const MObject& hostMesh) : MKSubdivMesh() { ReadHostMesh(hostMesh, nullptr); }

MKSubdivMesh::MKSubdivMesh(const MKSubdivMesh& other)
    : KSubdivMesh(other, false), m_coupled(other.m_coupled), m_lone(other.m_lone)
{
}

MKSubdivMesh::MKSubdivMesh(const KSubdivMesh& other)
    : KSubdivMesh(other, false), m_coupled(int_array::kDefaultGrowth), m_lone(int_array::kDefaultGrowth)
{
}

MKSubdivMesh::~MKSubdivMesh()
{
    m_coupled.Clear();
    m_lone.Clear();
}

void MKSubdivMesh::ReadHostMesh(const MObject& hostMesh, MKPoly2Faces* poly2Faces)
{
    MKHostTriangles own;
    bool read = false;
    const MKHostTriangles& triangles = MKHostTriangles::Shared(hostMesh, own, read);
    triangles.Report("MKSubdivMesh");
    if (!read) return;
    if (poly2Faces)
        DorvantaSDK::KAssignFresh(*poly2Faces, static_cast<size_t>(triangles.PolygonCount()), std::vector<int32_t>());
    const int v = triangles.VertexCount();
    if (v == 0) return;
    const int f = triangles.TriangleCount();

    // Allocate makes the collection for the read counts and, with the flag
    // on, a zeroed base label array.
    m_hasBary = poly2Faces != nullptr;
    if (!Allocate(v, f)) {
        Clear();
        if (poly2Faces) poly2Faces->clear();
        return;
    }
    const int mended = MKHostTriangles::ReadPoints(hostMesh, m_verts, m_vertCount);
    if (mended < 0) {
        Clear();
        if (poly2Faces) poly2Faces->clear();
        return;
    }
    MKHostTriangles::ReportPoints("MKSubdivMesh", mended);

    auto faces = [&](int begin, int end) {
        for (int t = begin; t < end; ++t) {
            const int* c = triangles.Corners(t);
            uint8_t flags = triangles.BoundaryFlags(t);
            // An edge that is not on the polygon's boundary runs through it.
            for (int e = 0; e < 3; ++e)
                if (!(flags & (1u << e))) flags |= static_cast<uint8_t>(KMeshFace::kDiag0 << e);
            m_faces[t] = KMeshFace(c[0], c[1], c[2], t, flags);
        }
    };
    triangles.ForTriangleRanges(faces);
    // A polygon's triangles follow one another (the polygons in ascending order): each list is
    // made once, at its size, by the worker whose range holds the polygon's first triangle (a
    // million small lists were a tenth of the first evaluation on one thread).
    if (poly2Faces)
        DorvantaSDK::KParallelFor(f, kReadGrain, [&](int begin, int end) {
            int t = begin;
            // A run that began in the range before is that range's.
            while (t > 0 && t < end && triangles.PolygonOf(t) == triangles.PolygonOf(t - 1)) ++t;
            while (t < end) {
                int last = t + 1;
                while (last < f && triangles.PolygonOf(last) == triangles.PolygonOf(t)) ++last;
                std::vector<int32_t>& list = (*poly2Faces)[triangles.PolygonOf(t)];
                list.reserve(static_cast<size_t>(last - t));
                for (; t < last; ++t) list.push_back(t);
            }
        });

    if (!poly2Faces || !m_baseBary) return;
    // Corner labels: a vertex keeps the axis of the first corner that meets it, the smallest
    // (triangle, corner) key that names it, found on the workers.
    std::vector<int> first;
    DorvantaSDK::KFirstCorners(f, v, kReadGrain, [&](int t) { return m_faces + t; }, first);
    const KPoint3 axes[3] = {KPoint3(1.0f, 0.0f, 0.0f), KPoint3(0.0f, 1.0f, 0.0f), KPoint3(0.0f, 0.0f, 1.0f)};
    DorvantaSDK::KParallelFor(v, kReadGrain, [&](int begin, int end) {
        for (int vert = begin; vert < end; ++vert)
            if (first[static_cast<size_t>(vert)] != INT_MAX) m_baseBary[vert] = axes[first[static_cast<size_t>(vert)] % 3];
    });
}
