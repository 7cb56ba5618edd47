#pragma once

// Small engine fixtures: a flat grid mesh, a sculpt object with the host
// operations filled the simplest way, and an engine that exposes its members
// to the tests.

#include <memory>
#include <vector>

#include "core/engine/KMeshObject.h"
#include "maps/core/KProgressCallback.h"
#include "core/engine/tests/TestNode.h"
#include "core/morph/KMorphDelta.h"
#include "core/foundation/KMesh.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KUVSubdivChannel.h"

namespace DorvantaSDK {
namespace testing {

// An n x n grid of quads in the xy plane, each split into two triangles
// whose shared diagonal is not a polygon edge (edge 2 of both).
inline KMesh GridMesh(int n)
{
    KMesh mesh((n + 1) * (n + 1), 2 * n * n);
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) mesh.SetVert(y * (n + 1) + x, KPoint3(float(x), float(y), 0.0f));
    int f = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int a = y * (n + 1) + x, b = a + 1, c = a + n + 2, d = a + n + 1;
            KMeshFace t = {};
            t.v[0] = a, t.v[1] = b, t.v[2] = c, t.id = f, t.flags = KMeshFace::kEdge0 | KMeshFace::kEdge1;
            mesh.SetFace(f++, t);
            t.v[0] = c, t.v[1] = d, t.v[2] = a, t.id = f, t.flags = KMeshFace::kEdge0 | KMeshFace::kEdge1;
            mesh.SetFace(f++, t);
        }
    return mesh;
}

struct ProgressLog {
    int begins = 0, ends = 0;
    std::vector<float> values;
};

class TestProgress : public KProgressCallback {
public:
    explicit TestProgress(ProgressLog* log) : log(log) {}
    bool Begin() override { return ++log->begins, true; }
    bool SetProgress(float f) override { return log->values.push_back(f), true; }
    float GetProgress() override { return log->values.empty() ? 0.0f : log->values.back(); }
    bool End() override { return ++log->ends, true; }
    ProgressLog* log;
};

class TestMeshObject : public KMeshObject {
public:
    explicit TestMeshObject(KNode* owner) : KMeshObject(owner) {}
    ~TestMeshObject() override { ClearUVChannels(); }
    int UVChannelCount() override { return static_cast<int>(uvChannels.size()); }
    KUVSubdivChannel* UVChannelAt(int i) override { return GetUVChannel(i); }
    void ClearUVChannels() override
    {
        for (KUVSubdivChannel* c : uvChannels) delete c;
        uvChannels.clear();
    }
    void AddUVChannel(KUVSubdivChannel* c) override { uvChannels.push_back(c); }
    void UpdateBases() override {}
    KProgressCallback* CreateProgressCallback() override { return new TestProgress(&progress); }

    std::vector<std::vector<uint8_t>>& LevelFaceMask() { return levelFaceMask; }
    std::vector<std::vector<uint8_t>>& LevelFaceSel() { return levelFaceSel; }
    ProgressLog progress;
};

// A sculpt object over an n x n grid with `levels` triangle levels above
// the base; the base stays current.
inline std::unique_ptr<TestMeshObject> GridObject(KNode* owner, int n, int levels = 0)
{
    std::unique_ptr<TestMeshObject> object(new TestMeshObject(owner));
    KSubdivMesh* mesh = new KSubdivMesh(GridMesh(n));
    for (int i = 0; i < levels; ++i) mesh->Subdivide(false, true);
    mesh->SetCurrentLevel(0);
    object->SetMesh(mesh);
    object->StoreRestVerts();
    return object;
}

// A UV set over the base of an n x n grid object (u = x / n, v = y / n),
// before any level is added; the object owns it.
inline void AddGridUVs(TestMeshObject& object, int n)
{
    KUVSubdivChannel* uvs = new KUVSubdivChannel();
    const int nv = (n + 1) * (n + 1), nf = 2 * n * n;
    uvs->Allocate(nf, nv);
    for (int v = 0; v < nv; ++v) {
        const KPoint3& p = *object.GetMesh()->GetLevelVert(v, 0);
        uvs->SetUV(v, KPoint2(p.x / n, p.y / n));
    }
    for (int f = 0; f < nf; ++f) uvs->SetFaceUVIndices(f, object.GetMesh()->GetLevelFace(f, 0)->v);
    uvs->MakeLevels();
    object.AddUVChannel(uvs);
}

class EngineNode : public TestNode {
public:
    ~EngineNode() override { ReleaseOwned(); }
    // What the host side deletes before the engine part.
    void ReleaseOwned()
    {
        delete meshObject;
        meshObject = nullptr;
        delete morphDelta;
        morphDelta = nullptr;
    }
    KColorDelta*& ColorDelta() { return colorDelta; }
    KGroupControl*& ControlRow(int i) { return groupControls[i]; }
    KMorphTarget*& Neutral() { return neutral; }
};

}  // namespace testing
}  // namespace DorvantaSDK
