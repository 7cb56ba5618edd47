#pragma once

#include <memory>

#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KUVSubdivChannel.h"

namespace DorvantaSDK {
namespace testing {

// An n x n grid of quads (two triangles each) over the unit square with a
// mesh and a UV set that share their numbering. height(x, y) lifts the
// grid; uv(x, y) maps it. The levels after the first are triangle splits of
// both; subdivided tells whether every split was made.
struct UVGrid {
    std::unique_ptr<KSubdivMesh> mesh;
    std::unique_ptr<KUVSubdivChannel> uvs;
    bool subdivided = true;

    template <class Height, class UV>
    UVGrid(int n, Height height, UV uv, int levels)
    {
        const int nv = (n + 1) * (n + 1), nf = 2 * n * n;
        mesh = std::make_unique<KSubdivMesh>(nv, nf);
        uvs = std::make_unique<KUVSubdivChannel>();
        uvs->Allocate(nf, nv);
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                const float x = float(i) / n, y = float(j) / n;
                mesh->SetVert(j * (n + 1) + i, KPoint3(x, y, height(x, y)));
                uvs->SetUV(j * (n + 1) + i, uv(x, y));
            }
        int f = 0;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
                const int32_t t0[3] = {a, b, c}, t1[3] = {a, c, d};
                mesh->SetFace(f, KMeshFace(a, b, c, f));
                uvs->SetFaceUVIndices(f++, t0);
                mesh->SetFace(f, KMeshFace(a, c, d, f));
                uvs->SetFaceUVIndices(f++, t1);
            }
        uvs->MakeLevels();
        for (int l = 1; l < levels; ++l) {
            subdivided = mesh->Subdivide(false, false) && subdivided;
            subdivided = uvs->Subdivide(false) && subdivided;
        }
    }
};

}  // namespace testing
}  // namespace DorvantaSDK
