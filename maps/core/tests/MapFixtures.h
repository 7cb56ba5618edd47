#pragma once
// Meshes with UV layouts for the map bake tests: grids laid over a shape,
// and a sphere band subdivided twice with a known bump sculpted on top.

#include <cmath>
#include <functional>
#include <memory>

#include "core/foundation/KMesh.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KUVChannel.h"
#include "core/subdiv/KUVSubdivChannel.h"
#include "maps/core/KMeshNormals.h"

namespace DorvantaSDK {
namespace maptest {

// An n x n grid of quads, two triangles each, over shape(u, v) for u, v in
// 0..1. Vertex (i, j) = j x (n + 1) + i has the UV (i / n, j / n) with the
// same index. Triangles (i, j) (i+1, j) (i+1, j+1) and (i, j) (i+1, j+1)
// (i, j+1) run counter-clockwise in UV.
inline void MakeGrid(KMesh& mesh, KUVChannel& uvs, int n, const std::function<KPoint3(float, float)>& shape)
{
    const int nv = (n + 1) * (n + 1);
    mesh.Allocate(nv, 2 * n * n);
    uvs.Allocate(2 * n * n, nv);
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const float u = (float)i / n, v = (float)j / n;
            mesh.SetVert(j * (n + 1) + i, shape(u, v));
            uvs.SetUV(j * (n + 1) + i, KPoint2(u, v));
        }
    int f = 0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
            const int tris[2][3] = {{a, b, c}, {a, c, d}};
            for (const auto& t : tris) {
                KMeshFace face;
                face.v[0] = t[0];
                face.v[1] = t[1];
                face.v[2] = t[2];
                face.id = f;
                mesh.SetFace(f, face);
                const int32_t triple[3] = {t[0], t[1], t[2]};
                uvs.SetFaceUVIndices(f, triple);
                ++f;
            }
        }
}

// The unit square in the plane z = 0, its UVs equal to (x, y).
inline KPoint3 Flat(float u, float v) { return KPoint3(u, v, 0.0f); }

// A unit sphere without its caps: u goes once around, v from 27 degrees
// above the south pole to 27 degrees below the north pole, so that the
// faces look outward.
inline KPoint3 SphereBand(float u, float v)
{
    const float pi = 3.14159265f;
    const float theta = 2.0f * pi * u;
    const float phi = 0.85f * pi - 0.7f * pi * v;
    return KPoint3(std::sin(phi) * std::cos(theta), std::sin(phi) * std::sin(theta), std::cos(phi));
}

// The sphere band at level 2 of a triangle subdivision, with UVs that
// follow it, and a sculpt delta: a bump of height kBump along the level-2
// vertex normals, a Gaussian around the band's middle opposite the seam.
struct SculptedSphere {
    static constexpr float kBump = 0.1f;
    static constexpr float kWidth = 0.35f;

    std::unique_ptr<KSubdivMesh> mesh;
    std::unique_ptr<KSubdivMesh> delta;
    KUVSubdivChannel uvs;

    explicit SculptedSphere(int n = 16)
    {
        KMesh base;
        MakeGrid(base, uvs, n, SphereBand);
        mesh.reset(new KSubdivMesh(base));
        uvs.MakeLevels();
        for (int l = 0; l < 2; ++l) {
            mesh->Subdivide(true, true);
            uvs.Subdivide(false);
        }
        delta.reset(new KSubdivMesh(*mesh));
        delta->ZeroAllLevels();
        KMeshNormals normals(mesh.get());
        normals.CalcAll();
        const KPoint3 centre = SphereBand(0.5f, 0.5f);
        for (int i = 0; i < mesh->GetVertCount(); ++i) {
            const float r = (*mesh->GetVert(i) - centre).Length();
            delta->SetGlobalVert(i, *normals.GetVertNormal(i) * (kBump * std::exp(-r * r / (kWidth * kWidth))));
        }
    }

    // The sculpted current level as a plain mesh.
    std::unique_ptr<KMesh> Sculpted() const
    {
        std::unique_ptr<KMesh> s(mesh->GetCurrentLevelMesh());
        for (int i = 0; i < s->GetVertCount(); ++i) s->AddToVert(i, delta->GetGlobalVert(i));
        return s;
    }
};

// Calls visit(vertex, uv) for every face corner of the sphere's level.
template <class Visit>
void ForEachCorner(const SculptedSphere& s, Visit visit)
{
    for (int f = 0; f < s.mesh->GetFaceCount(); ++f) {
        KPoint2 t[3];
        s.uvs.GetFaceUVs(f, t[0], t[1], t[2]);
        for (int k = 0; k < 3; ++k) visit((int)s.mesh->GetFace(f)->v[k], t[k]);
    }
}

// The texel a bake writes for the walk position nearest (u, v).
inline size_t TexelAt(float u, float v, unsigned w, unsigned h)
{
    return (size_t)(int)((float)(h - 1) * v) * w + (size_t)(int)((float)(w - 1) * u);
}

}  // namespace maptest
}  // namespace DorvantaSDK
