/*
 * Builds a core triangle mesh from a host mesh: the triangulation is read first and sizes the
 * arrays, then points and faces are filled in, and a failure on the way leaves the mesh empty.
 */
#include "reze/binding/MKMesh.h"

#include "reze/binding/MKHostTriangles.h"

using DorvantaSDK::KMeshFace;

MKMesh::MKMesh(const MObject& hostMesh)
{
    MKHostTriangles triangles;
    const bool read = triangles.Read(hostMesh);
    triangles.Report("MKMesh");
    if (!read || triangles.VertexCount() == 0) return;
    const int faces = triangles.TriangleCount();
    if (!Allocate(triangles.VertexCount(), faces)) {
        Clear();
        return;
    }
    // Allocate has to come first, since the points are written straight into m_verts.
    const int mended = MKHostTriangles::ReadPoints(hostMesh, m_verts, m_vertCount);
    if (mended < 0) {
        Clear();
        return;
    }
    MKHostTriangles::ReportPoints("MKMesh", mended);
    triangles.ForTriangleRanges([&](int begin, int end) {
        for (int t = begin; t < end; ++t) {
            const int* c = triangles.Corners(t);
            m_faces[t] = KMeshFace(c[0], c[1], c[2], t, triangles.BoundaryFlags(t));
        }
    });
}

MKMesh::~MKMesh() {}
