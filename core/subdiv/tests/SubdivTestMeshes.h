// Meshes the subdivision tests and benchmarks share: a waved grid of split
// squares and an icosphere.
#pragma once

#include <cmath>
#include <memory>

#include "core/foundation/KMesh.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {
namespace testing {

// A gently waved grid of nx x ny squares, each split into two triangles
// along a-d (face ids are the face indices). With quadDiagonals the split
// edge carries the diagonal flag and the square's sides the edge marks, as
// for a host quad mesh, so quad levels pair the two triangles again; else
// every edge is marked and every triangle stays a triangle.
inline std::unique_ptr<KMesh> MakeWavedGrid(int nx, int ny, bool quadDiagonals = false)
{
    std::unique_ptr<KMesh> m(new KMesh((nx + 1) * (ny + 1), 2 * nx * ny));
    for (int y = 0; y <= ny; ++y)
        for (int x = 0; x <= nx; ++x)
            m->SetVert(y * (nx + 1) + x,
                       KPoint3((float)x, (float)y, 0.2f * std::sin(0.3f * x) * std::cos(0.2f * y)));
    const uint8_t first = quadDiagonals ? (KMeshFace::kEdge0 | KMeshFace::kEdge1 | KMeshFace::kDiag2)
                                        : KMeshFace::kAllEdges;
    const uint8_t second = quadDiagonals ? (KMeshFace::kEdge1 | KMeshFace::kEdge2 | KMeshFace::kDiag0)
                                         : KMeshFace::kAllEdges;
    int f = 0;
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) {
            int a = y * (nx + 1) + x, b = a + 1, c = a + nx + 1, d = c + 1;
            m->SetFace(f, KMeshFace(a, b, d, f, first));
            ++f;
            m->SetFace(f, KMeshFace(a, d, c, f, second));
            ++f;
        }
    return m;
}

// An icosahedron split `splits` times (20 x 4^splits faces), its vertices
// pushed onto the unit sphere: closed, with vertices of valence 5 and 6.
inline std::unique_ptr<KMesh> MakeIcosphere(int splits)
{
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    const float v[12][3] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                            {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    const int f[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                          {11, 10, 2}, {10, 7, 6}, {7, 1, 8}, {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                          {3, 8, 9},  {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    KMesh ico(12, 20);
    for (int i = 0; i < 12; ++i) ico.SetVert(i, KPoint3(v[i][0], v[i][1], v[i][2]));
    for (int i = 0; i < 20; ++i) ico.SetFace(i, KMeshFace(f[i][0], f[i][1], f[i][2], i));
    KSubdivMesh s(ico);
    for (int i = 0; i < splits; ++i) s.Subdivide(false, false);
    std::unique_ptr<KMesh> m(s.GetTopLevelMesh());
    for (int i = 0; i < m->GetVertCount(); ++i) m->GetVert(i)->Normalize();
    return m;
}

}  // namespace testing
}  // namespace DorvantaSDK
