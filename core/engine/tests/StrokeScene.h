#pragma once

// A sculpt scene for whole brush steps, shared by the stroke benchmark and
// the stroke result checks: a cube pressed onto the unit sphere, subdivided
// three times (the finest level current), with its delta, octree, display
// cache, stroke-start positions, entry copy and pose skin as a sculpt phase
// holds them, and a stroke path round the sphere's z axis.

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/engine/KMeshObject.h"
#include "core/engine/tests/BrushTestNode.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KOctTree.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KSubdivMesh.h"
#include "display/core/KDisplayCache.h"

namespace DorvantaSDK {
namespace testing {

// A cube of n x n squares per side pressed onto the unit sphere, each
// square split into two triangles (the split is edge 2 of both, not a
// polygon edge); about 6 n^2 vertices.
inline KMesh CubeSphere(int n)
{
    const int side = n + 1;
    std::vector<int> index(size_t(side) * side * side, -1);
    auto at = [&](int x, int y, int z) -> int& { return index[(size_t(z) * side + y) * side + x]; };
    std::vector<KPoint3> verts;
    for (int z = 0; z <= n; ++z)
        for (int y = 0; y <= n; ++y)
            for (int x = 0; x <= n; ++x) {
                if (x != 0 && x != n && y != 0 && y != n && z != 0 && z != n) continue;
                at(x, y, z) = int(verts.size());
                KPoint3 p(2.0f * x / n - 1.0f, 2.0f * y / n - 1.0f, 2.0f * z / n - 1.0f);
                p.Normalize();
                verts.push_back(p);
            }
    std::vector<KMeshFace> faces;
    auto quad = [&](int a, int b, int c, int d) {
        // Outward: the corners turn counter-clockwise seen from outside.
        const KPoint3 pa = verts[size_t(a)], pb = verts[size_t(b)], pc = verts[size_t(c)];
        if ((pb - pa).Cross(pc - pa).Dot(pa + pb + pc) < 0.0f) std::swap(b, d);
        KMeshFace t = {};
        t.flags = KMeshFace::kEdge0 | KMeshFace::kEdge1;
        t.v[0] = a, t.v[1] = b, t.v[2] = c, t.id = int(faces.size());
        faces.push_back(t);
        t.v[0] = c, t.v[1] = d, t.v[2] = a, t.id = int(faces.size());
        faces.push_back(t);
    };
    for (int f = 0; f < 6; ++f) {
        const int axis = f / 2, fixed = (f % 2) ? n : 0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                int c[4][3];
                const int du[4] = {0, 1, 1, 0}, dv[4] = {0, 0, 1, 1};
                for (int k = 0; k < 4; ++k) {
                    c[k][axis] = fixed;
                    c[k][(axis + 1) % 3] = i + du[k];
                    c[k][(axis + 2) % 3] = j + dv[k];
                }
                quad(at(c[0][0], c[0][1], c[0][2]), at(c[1][0], c[1][1], c[1][2]), at(c[2][0], c[2][1], c[2][2]),
                     at(c[3][0], c[3][1], c[3][2]));
            }
    }
    KMesh mesh(int(verts.size()), int(faces.size()));
    for (size_t i = 0; i < verts.size(); ++i) mesh.SetVert(int(i), verts[i]);
    for (size_t f = 0; f < faces.size(); ++f) mesh.SetFace(int(f), faces[f]);
    return mesh;
}

class StrokeSceneNode : public BrushNode {
public:
    // The view's size: a scene modelled in larger units is seen by a view
    // (and an eye) as much larger, so that it looks the same.
    float viewScale = 1.0f;
    bool objectToView(const KPoint3& p, float& x, float& y) override { return BrushNode::objectToView(p / viewScale, x, y); }
    bool worldToView(const KPoint3& p, float& x, float& y) override { return objectToView(p, x, y); }
    KPoint3 getObjEyePoint() override { return BrushNode::getObjEyePoint() * viewScale; }
    KMorphDelta* Delta() const { return morphDelta; }
    KMeshObject* Object() const { return meshObject; }
    KDisplayCache* Cache() const { return displayCache; }
    void SetDisplayCache(KDisplayCache* c)
    {
        displayCache = c;
        displayCaches.push_back(c);
    }
};

// The sculpt object over the cube sphere of side `base` with three triangle
// levels, the finest current; with a scale, the sphere and its view are that
// many times larger.
struct StrokeScene {
    StrokeSceneNode node;
    RampFalloff ramp, ramp2;
    float sphereRadius = 1.0f;
    int vertCount = 0;
    explicit StrokeScene(int base, float scale = 1.0f)
    {
        KMesh sphere = CubeSphere(base);
        for (int v = 0; v < sphere.GetVertCount(); ++v) *sphere.GetVert(v) = *sphere.GetVert(v) * scale;
        node.viewScale = scale;
        KSubdivMesh* mesh = new KSubdivMesh(sphere);
        for (int i = 0; i < 3; ++i) mesh->Subdivide(true, true);
        mesh->SetCurrentLevel(mesh->GetLevelCount() - 1);
        auto* object = new TestMeshObject(&node);
        object->SetMesh(mesh);
        object->StoreRestVerts();
        node.SetMeshObject(object);
        node.CreateMorphDelta();
        node.SculptCacheRef() = mesh->GetCurrentLevelMesh();
        node.EntryCacheRef() = new KSubdivMesh(*node.Delta()->GetDeltaMesh(), false);
        node.OctTreesRef().push_back(new KOctTree(&node, -1));
        *node.OctTreeRef() = node.OctTreesRef().back();
        KDisplayCache* cache = new KDisplayCache(&node, mesh, node.Delta()->GetMesh(), nullptr);
        node.SetDisplayCache(cache);
        cache->CalcAll();
        vertCount = mesh->GetVertCount();
        double sum = 0.0;
        const KMesh* start = node.GetSculptCache();
        for (int i = 0; i < start->GetVertCount(); ++i) sum += start->GetVert(i)->Length();
        sphereRadius = float(sum / std::max(1, start->GetVertCount()));
        // The pose skin (what erase and the restore brushes draw towards):
        // the sphere pressed in to 0.9 of its radius.
        KMesh* skin = new KMesh(*start);
        for (int v = 0; v < skin->GetVertCount(); ++v) *skin->GetVert(v) = *skin->GetVert(v) * 0.9f;
        node.SetPoseSkin(skin);
        node.FalloffRef() = &ramp;
        node.Falloff2Ref() = &ramp2;
        node.settings.useFalloff = true;
        node.settings.useFalloff2 = true;
        node.settings.symmetry = eSymmetryOff;
        node.settings.affectGeometry = true;
    }
    ~StrokeScene()
    {
        node.FalloffRef() = nullptr;
        node.Falloff2Ref() = nullptr;
    }
    // A point of the stroke path: a circle round the sphere's z axis.
    KPoint3 PathPoint(float angle) const { return KPoint3(std::cos(angle), std::sin(angle), 0.0f) * sphereRadius; }
    // The brush radius whose sphere gathers about `percent` of the vertices.
    float RadiusFor(double percent)
    {
        const double target = std::max(1.0, vertCount * percent / 100.0);
        // The cap of a sphere: area fraction (r / 2R)^2 for a chord r.
        float r = float(2.0 * sphereRadius * std::sqrt(percent / 100.0));
        for (int k = 0; k < 3; ++k) {
            std::vector<int> verts;
            node.GatherVerts(PathPoint(0.0f), r, verts);
            if (verts.empty()) break;
            r *= float(std::sqrt(target / double(verts.size())));
        }
        return r;
    }
    int Brushed(float r)
    {
        std::vector<int> verts;
        node.GatherVerts(PathPoint(0.0f), r, verts);
        return int(verts.size());
    }
    // Opens a stroke of `mode` at the path point of angle.
    void Open(float angle, float radius, int mode)
    {
        const KPoint3 p = PathPoint(angle);
        KPoint3 n = p;
        n.Normalize();
        const KPoint3 u = KPoint3(-std::sin(angle), std::cos(angle), 0.0f);
        node.InitTransform(p, n, u, n, KPoint2(100.0f, 100.0f), radius, mode, true);
    }
    // Step `step` (from 1) of a stroke, at the path point of angle; the
    // screen point moves right by 2 pixels a step within each 16 steps.
    void Step(float angle, int step, int strokeLength = 16)
    {
        const KPoint3 p = PathPoint(angle);
        KPoint3 n = p;
        n.Normalize();
        node.Transform(p, KPoint2(100.0f + 2.0f * float(step % strokeLength), 100.0f), n);
    }
    void Close()
    {
        node.FinishTransform(true);
        node.Delta()->ClearUndo();
    }
};

}  // namespace testing
}  // namespace DorvantaSDK
