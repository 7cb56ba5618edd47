#pragma once

// A sculpt scene for whole brush steps, shared by the stroke benchmark and
// the stroke result checks: a cube pressed onto the unit sphere, subdivided
// three times (the finest level current), with its delta, octree, display
// cache, stroke-start positions, entry copy and pose skin as a sculpt phase
// holds them, and a stroke path round the sphere's z axis. The sphere may
// share the sculpt with another mesh under one tool, leading it or following.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/engine/KMeshObject.h"
#include "core/engine/tests/BrushTestNode.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KOctTree.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KSubdivMeshComp.h"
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

// Another mesh sculpted with the sphere under one tool: a cube sphere of
// radius `size` centred at `place` (both on the scene's scale), the lead
// (the sphere following it) or the sphere's follower.
struct Companion {
    float size;
    KPoint3 place;
    bool leads;
};

// The sculpt object over the cube sphere of side `base` with three triangle
// levels, the finest current; with a scale, the sphere and its view are that
// many times larger. With a companion the object and the delta hold both
// meshes, as a lead's do in a multi-mesh session, the sphere's vertices from
// sphereFirst on. Flat, a square of side 4 in the z = 0 plane centred on the
// origin stands in for the sphere, the path circle of radius 1 on it.
struct StrokeScene {
    StrokeSceneNode node;
    RampFalloff ramp, ramp2;
    float sphereRadius = 1.0f;
    int vertCount = 0;
    int sphereFirst = 0;
    bool flat = false;
    explicit StrokeScene(int base, float scale = 1.0f, const Companion* companion = nullptr, bool flatSquare = false)
        : flat(flatSquare)
    {
        auto levels = [](KMesh m, float size, const KPoint3& place) {
            for (int v = 0; v < m.GetVertCount(); ++v) *m.GetVert(v) = *m.GetVert(v) * size + place;
            KSubdivMesh* mesh = new KSubdivMesh(m);
            for (int i = 0; i < 3; ++i) mesh->Subdivide(true, true);
            mesh->SetCurrentLevel(mesh->GetLevelCount() - 1);
            return mesh;
        };
        node.viewScale = scale;
        KSubdivMesh* mesh = flat ? levels(GridMesh(2 * base), 2.0f * scale / float(base), KPoint3(-2.0f, -2.0f, 0.0f) * scale)
                                 : levels(CubeSphere(base), scale, KPoint3());
        KSubdivMesh* other =
            companion ? levels(CubeSphere(base), companion->size * scale, companion->place * scale) : nullptr;
        const bool sphereLeads = !companion || !companion->leads;
        auto* object = new TestMeshObject(&node);
        object->SetMesh(sphereLeads ? mesh : other);
        object->StoreRestVerts();
        node.SetMeshObject(object);
        node.CreateMorphDelta();
        vertCount = mesh->GetVertCount();
        if (companion) {
            KSubdivMesh* follower = sphereLeads ? other : mesh;
            KSubdivMesh noDelta(*follower);
            noDelta.ZeroAllLevels();
            auto* positions = new KSubdivMeshComp(object->GetMesh());
            auto* deltas = new KSubdivMeshComp(node.Delta()->GetDeltaMesh());
            positions->AddMesh(follower);
            deltas->AddMesh(&noDelta);
            node.Delta()->SetMeshComp(deltas);
            object->SetCompMesh(positions);
            sphereFirst = sphereLeads ? 0 : positions->GetCompositeVert(0, 1);
            delete follower;
        }
        KSubdivMeshI* levelsOfAll = object->GetSubdivMeshI();
        node.SculptCacheRef() = levelsOfAll->GetCurrentLevelMesh();
        KSubdivMeshI* deltas = node.Delta()->GetMesh();
        if (companion) node.EntryCacheRef() = new KSubdivMeshComp(*node.Delta()->GetMeshComp());
        else node.EntryCacheRef() = new KSubdivMesh(*node.Delta()->GetDeltaMesh(), false);
        node.OctTreesRef().push_back(new KOctTree(&node, -1));
        *node.OctTreeRef() = node.OctTreesRef().back();
        KDisplayCache* cache = new KDisplayCache(&node, levelsOfAll, deltas, nullptr);
        node.SetDisplayCache(cache);
        cache->CalcAll();
        double sum = 0.0;
        const KMesh* start = node.GetSculptCache();
        for (int i = 0; i < vertCount; ++i) sum += start->GetVert(sphereFirst + i)->Length();
        sphereRadius = flat ? scale : float(sum / std::max(1, vertCount));
        // The pose skin (what erase and the restore brushes draw towards):
        // every vertex drawn in to 0.9 of its distance from the sphere's
        // centre.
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
        // The object deletes its composite; the delta leaves its own to its
        // owner, as a lead's composition does.
        if (KSubdivMeshComp* deltas = node.Delta()->GetMeshComp()) {
            node.Delta()->SetMeshComp(nullptr);
            delete deltas;
        }
        node.FalloffRef() = nullptr;
        node.Falloff2Ref() = nullptr;
    }
    // A point of the stroke path: a circle round the sphere's z axis.
    KPoint3 PathPoint(float angle) const { return KPoint3(std::cos(angle), std::sin(angle), 0.0f) * sphereRadius; }
    // The surface's normal at that point.
    KPoint3 PathNormal(float angle) const
    {
        if (flat) return KPoint3(0.0f, 0.0f, 1.0f);
        KPoint3 n = PathPoint(angle);
        n.Normalize();
        return n;
    }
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
        const KPoint3 n = PathNormal(angle);
        const KPoint3 u = KPoint3(-std::sin(angle), std::cos(angle), 0.0f);
        node.InitTransform(p, n, u, n, KPoint2(100.0f, 100.0f), radius, mode, true);
    }
    // Step `step` (from 1) of a stroke, at the path point of angle; the
    // screen point moves right by 2 pixels a step within each 16 steps.
    void Step(float angle, int step, int strokeLength = 16)
    {
        const KPoint3 p = PathPoint(angle);
        const KPoint3 n = PathNormal(angle);
        node.Transform(p, KPoint2(100.0f + 2.0f * float(step % strokeLength), 100.0f), n);
    }
    void Close()
    {
        node.FinishTransform(true);
        node.Delta()->ClearUndo();
    }
};

// The 64-bit FNV-1a hash h carried on over the `bytes` bytes at `data`, byte after byte, as the
// stroke checks record theirs. Four bytes are read at a time where they are aligned for it (the
// checks hash millions of floats a scene): the same bytes in the same order.
inline uint64_t HashBytes(uint64_t h, const void* data, size_t bytes)
{
    typedef uint32_t __attribute__((__may_alias__)) Word;
    const uint64_t prime = 1099511628211ull;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    size_t i = 0;
    if (reinterpret_cast<uintptr_t>(p) % alignof(Word) == 0)
        for (; i + sizeof(Word) <= bytes; i += sizeof(Word)) {
            const uint32_t w = *reinterpret_cast<const Word*>(p + i);
            static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the bytes are taken low first");
            h = (h ^ (w & 0xffu)) * prime;
            h = (h ^ ((w >> 8) & 0xffu)) * prime;
            h = (h ^ ((w >> 16) & 0xffu)) * prime;
            h = (h ^ (w >> 24)) * prime;
        }
    for (; i < bytes; ++i) h = (h ^ p[i]) * prime;
    return h;
}

}  // namespace testing
}  // namespace DorvantaSDK
