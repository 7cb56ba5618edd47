/*
 * Keeps every level's vertices and faces in one list and copies the current level into the base
 * mesh, so both interfaces answer from the same data. Plain vertex and face calls go to the base
 * copy, while calls that take a level number read or change the stored list. Switching level
 * rebuilds the base copy from the list, so an edit outlives a switch only if it also reached the
 * list.
 */
#pragma once

#include <vector>

#include "core/foundation/KMesh.h"
#include "core/foundation/KSubdivMeshI.h"

namespace DorvantaSDK {

// A mesh with hand-made levels for the display tests. Every level holds all
// its vertices (a level keeps the coarser levels' vertices in front, so
// vertex indices are the same on every level) and its own faces, whose ids
// are their level-local indices. The KMesh part shows the current level.
class TestLevelMesh : public KMesh, public KSubdivMeshI {
public:
    struct Level {
        std::vector<KPoint3> verts;
        std::vector<KMeshFace> faces;
    };

    // The list must hold at least one level, since level 0 is shown at once. This first showing is
    // not counted as a switch.
    explicit TestLevelMesh(const std::vector<Level>& ls) : levels(ls) { Show(0); }

    bool IsComposite() const override { return false; }
    int GetVertCount() const override { return KMesh::GetVertCount(); }
    int GetFaceCount() const override { return KMesh::GetFaceCount(); }
    KPoint3* GetVert(int i) const override { return KMesh::GetVert(i); }
    KMeshFace* GetFace(int i) const override { return KMesh::GetFace(i); }
    void SetVert(int i, const KPoint3& p) override
    {
        // Both copies are written, so the new position is still there after switching away and
        // back. AddToVert and the global vertex setters come through here too.
        KMesh::SetVert(i, p);
        levels[cur].verts[i] = p;
    }
    void SetFace(int i, const KMeshFace& f) override { KMesh::SetFace(i, f); }
    void ZeroVerts() override {}
    void ZeroAllLevels() override {}
    void NegateAllLevels() override {}
    void AddToVert(int i, const KPoint3& d) override { SetVert(i, *GetVert(i) + d); }
    int GetVertFaces(int v, std::vector<KMeshFace*>& list) const override { return KMesh::GetVertFaces(v, list); }
    KPoint3 GetFaceNormal(int f) const override { return KMesh::GetFaceNormal(f); }
    KPoint3 GetVertNormal(int v) const override { return KMesh::GetVertNormal(v); }
    bool GetBBox(KPoint3& mn, KPoint3& mx, const KXform* xf = nullptr) const override
    {
        return KMesh::GetBBox(mn, mx, xf);
    }
    KMesh* GetCurrentLevelMesh() const override { return nullptr; }
    KMesh* GetTopLevelMesh() const override { return nullptr; }
    KMesh* GetLevelMesh(int) const override { return nullptr; }
    int GetLevelCount() const override { return static_cast<int>(levels.size()); }
    int GetLevelVertCount(int l) const override { return static_cast<int>(levels[Clamp(l)].verts.size()); }
    int GetLevelFaceCount(int l) const override { return static_cast<int>(levels[Clamp(l)].faces.size()); }
    // The pointer leads into the stored level, not into the base copy that GetVert reads.
    KPoint3* GetLevelVert(int i, int l) const override { return const_cast<KPoint3*>(&levels[Clamp(l)].verts[i]); }
    KMeshFace* GetLevelFace(int i, int l) const override
    {
        return const_cast<KMeshFace*>(&levels[Clamp(l)].faces[i]);
    }
    void AddToLevelVert(int i, const KPoint3& d, int l) override { levels[Clamp(l)].verts[i] += d; }
    int GetCurrentLevel() const override { return cur; }
    bool SetCurrentLevel(int l) override
    {
        // A refused level leaves the mesh and the counter as they were. Asking for the level
        // already shown copies it again and counts.
        if (l < 0 || l >= GetLevelCount()) return false;
        Show(l);
        ++levelSwitches;
        return true;
    }
    int GlobalToLevelVert(int i) const override { return i; }
    int GlobalToLevelFace(int i) const override { return i; }
    void SetDirty(bool) override {}
    bool IsDirty() const override { return false; }
    void SetGlobalVert(int i, const KPoint3& p) override { SetVert(i, p); }
    const KPoint3& GetGlobalVert(int i) const override { return *GetVert(i); }
    void AddToGlobalVert(int i, const KPoint3& d) override { AddToVert(i, d); }
    void ZeroGlobalVerts() override {}

    // Moves vertex i on every level that holds it.
    void Move(int i, const KPoint3& p)
    {
        // With levels of 4 and 9 vertices, moving vertex 6 changes only the second.
        for (Level& l : levels)
            if (i < static_cast<int>(l.verts.size())) l.verts[i] = p;
        // The loop has already updated the stored levels, so only the base copy is left, and only
        // if the shown level has this vertex.
        if (i < KMesh::GetVertCount()) KMesh::SetVert(i, p);
    }

    std::vector<Level> levels;
    int cur = 0;
    int levelSwitches = 0;

private:
    // Any level out of range becomes 0, not the nearest one: with three levels, 5 gives 0.
    int Clamp(int l) const { return l < 0 || l >= GetLevelCount() ? 0 : l; }
    void Show(int l)
    {
        cur = l;
        const Level& lv = levels[l];
        Allocate(static_cast<int>(lv.verts.size()), static_cast<int>(lv.faces.size()));
        // Naming the base setter avoids the override, which would write each point back into the
        // stored level being read.
        for (size_t i = 0; i < lv.verts.size(); ++i) KMesh::SetVert(static_cast<int>(i), lv.verts[i]);
        for (size_t i = 0; i < lv.faces.size(); ++i) KMesh::SetFace(static_cast<int>(i), lv.faces[i]);
    }
};

}  // namespace DorvantaSDK
