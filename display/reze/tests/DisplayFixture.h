#pragma once

// A sculpt engine over a mesh of the test's choosing with a host display
// cache of its top level, for the display cell and list tests.

#include <cmath>
#include <memory>

#include "core/engine/tests/BrushTestNode.h"
#include "core/subdiv/KSubdivMesh.h"
#include "display/reze/MKDisplayCache.h"

namespace morvek_test {

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;

// A closed sphere of radius 1: `rings` rings of `segments` quads between
// the poles, each quad as two triangles whose shared edge is a diagonal.
inline KMesh SphereMesh(int rings, int segments)
{
    const int nv = (rings - 1) * segments + 2, north = nv - 2, south = nv - 1;
    const int nf = 2 * segments * (rings - 1);
    KMesh mesh(nv, nf);
    const float pi = 3.14159265f;
    for (int r = 1; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const float t = pi * r / rings, p = 2.0f * pi * s / segments;
            mesh.SetVert((r - 1) * segments + s, KPoint3(std::sin(t) * std::cos(p), std::cos(t), std::sin(t) * std::sin(p)));
        }
    mesh.SetVert(north, KPoint3(0, 1, 0));
    mesh.SetVert(south, KPoint3(0, -1, 0));
    int f = 0;
    auto at = [&](int r, int s) { return (r - 1) * segments + (s % segments); };
    for (int s = 0; s < segments; ++s) {
        mesh.SetFace(f, KMeshFace(north, at(1, s + 1), at(1, s), f, KMeshFace::kAllEdges));
        ++f;
        mesh.SetFace(f, KMeshFace(south, at(rings - 1, s), at(rings - 1, s + 1), f, KMeshFace::kAllEdges));
        ++f;
    }
    for (int r = 1; r < rings - 1; ++r)
        for (int s = 0; s < segments; ++s) {
            const int a = at(r, s), b = at(r, s + 1), c = at(r + 1, s + 1), d = at(r + 1, s);
            mesh.SetFace(f, KMeshFace(a, b, c, f, KMeshFace::kEdge0 | KMeshFace::kEdge1 | KMeshFace::kDiag2));
            ++f;
            mesh.SetFace(f, KMeshFace(c, d, a, f, KMeshFace::kEdge0 | KMeshFace::kEdge1 | KMeshFace::kDiag2));
            ++f;
        }
    return mesh;
}

class DisplayNode : public BrushNode {
public:
    ~DisplayNode() override
    {
        cache.reset();
        delete patterns;
        patterns = nullptr;
    }
    // The mesh with `levels` levels above it (smoothed when asked), its
    // sculpt delta, and a host display cache of the top level, computed.
    void Use(const KMesh& base, int levels, bool smooth = false)
    {
        std::unique_ptr<TestMeshObject> object(new TestMeshObject(this));
        KSubdivMesh* mesh = new KSubdivMesh(base);
        for (int i = 0; i < levels; ++i) mesh->Subdivide(smooth, true);
        mesh->SetCurrentLevel(0);
        object->SetMesh(mesh);
        object->StoreRestVerts();
        SetMeshObject(object.release());
        CreateMorphDelta();
        // A fresh delta zeroes only the level current at its creation.
        GetDeltaMesh()->ZeroAllLevels();
        meshObject->SetCurrentLevel(levels);
        cache.reset(new MKDisplayCache(levels, this, meshObject->GetSubdivMeshI(), GetDeltaMesh(), nullptr));
        cache->CalcAll();
    }
    TestPatterns* AddPatterns(float mapValue)
    {
        TestPatterns* pc = new TestPatterns(this);
        pc->Add(new FlatPattern(1.0f, mapValue));
        pc->Select(0);
        patterns = pc;
        return pc;
    }
    void SetStrokeActive(bool on) { strokeActive = on; }
    std::unique_ptr<MKDisplayCache> cache;
};

}  // namespace morvek_test
