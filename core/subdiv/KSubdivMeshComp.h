#pragma once

#include <cstdint>
#include <vector>

#include "core/foundation/KSubdivMeshI.h"

namespace DorvantaSDK {

class KMeshComp;
class KSubdivMesh;

// Several subdivided meshes sculpted as one. The composite holds copies of
// the meshes (all with the same number of levels) and presents them as a
// single mesh on every level: on level L its vertices are those of level L
// of mesh 0, then of mesh 1, and so on; faces likewise. A composite index
// stands for (mesh index, level-local index of that mesh), and the
// composite's global indices are its level indices. The current level is
// mesh 0's; SetCurrentLevel sets it on every mesh.
//
// Lookups out of range, naming a missing mesh or a local index past the
// mesh's count answer a zero point, a default face, 0 or false, or do
// nothing.
class KSubdivMeshComp : public KSubdivMeshI {
public:
    // The offset records hold this many levels; meshes with more are refused.
    static constexpr int kMaxLevels = 50;

    struct MapEntry {
        int32_t mesh;
        int32_t local;
    };
    struct Offsets {
        int vertOffset[kMaxLevels];  // composite index of the mesh's first vertex on each level
        int faceOffset[kMaxLevels];
    };
    struct Level {
        int vertCount;
        int faceCount;
        MapEntry* vertMap;  // malloc'd, vertCount entries
        MapEntry* faceMap;
    };

    KSubdivMeshComp();
    // A composite of a copy of the mesh; empty when the mesh has no vertices
    // or faces on its current level, an empty level or too many levels.
    explicit KSubdivMeshComp(const KSubdivMesh* mesh);
    KSubdivMeshComp(const KSubdivMeshComp& other);
    ~KSubdivMeshComp() override;

    // Appends a copy of the mesh; false (the composite unchanged) for an
    // empty mesh, another level count than the held meshes, an empty level,
    // too many levels or exhausted memory.
    bool AddMesh(const KSubdivMesh* mesh);
    KSubdivMesh* GetMesh(int m) const;
    int GetMeshCount() const { return (int)meshes.size(); }

    // --- composite indices
    int GetVertMesh(int i, int level) const;
    int GetVertLocalIndex(int i, int level) const;
    int GetVertMesh(int i) const { return GetVertMesh(i, GetCurrentLevel()); }
    int GetVertLocalIndex(int i) const { return GetVertLocalIndex(i, GetCurrentLevel()); }
    int GetFaceMesh(int i, int level) const;
    int GetFaceMesh(int i) const { return GetFaceMesh(i, GetCurrentLevel()); }
    // Both parts of composite vertex i on the current level; false (outputs
    // 0) out of range.
    bool GetVertEntry(int i, int& mesh, int& local) const;
    // The composite index of local vertex v of the mesh that owns composite
    // face f (on the current level, on level L, or with the face looked up
    // on one level and the offset taken on another); 0 out of range.
    int GetFaceVertIndex(int v, int f) const { return GetFaceVertIndex(v, f, GetCurrentLevel()); }
    int GetFaceVertIndex(int v, int f, int level) const { return GetFaceVertIndex(v, f, level, level); }
    int GetFaceVertIndex(int v, int f, int faceLevel, int offsetLevel) const;
    // Local vertex v (face f) of mesh m as a composite index on the current
    // level (or on L); 0 for a missing mesh.
    int GetCompositeVert(int v, int m) const;
    int GetCompositeFace(int f, int m) const { return GetCompositeFace(f, m, GetCurrentLevel()); }
    int GetCompositeFace(int f, int m, int level) const;
    const Offsets& GetOffsets(int m) const { return offsets[m]; }

    // --- KSubdivMeshI
    bool IsComposite() const override { return true; }
    int GetVertCount() const override;
    int GetFaceCount() const override;
    KPoint3* GetVert(int i) const override;
    KMeshFace* GetFace(int i) const override;
    void SetVert(int i, const KPoint3& p) override;
    void SetFace(int i, const KMeshFace& f) override;
    void ZeroVerts() override;
    void ZeroAllLevels() override;
    void NegateAllLevels() override;
    void AddToVert(int i, const KPoint3& d) override;
    int GetVertFaces(int v, std::vector<KMeshFace*>& list) const override;
    KPoint3 GetFaceNormal(int f) const override;
    KPoint3 GetVertNormal(int v) const override;
    bool GetBBox(KPoint3& min, KPoint3& max, const KXform* xf = nullptr) const override;
    KMesh* GetCurrentLevelMesh() const override;
    KMesh* GetTopLevelMesh() const override;
    KMesh* GetLevelMesh(int level) const override;
    int GetLevelCount() const override;
    int GetLevelVertCount(int level) const override;
    int GetLevelFaceCount(int level) const override;
    KPoint3* GetLevelVert(int i, int level) const override;
    KMeshFace* GetLevelFace(int i, int level) const override;
    void AddToLevelVert(int i, const KPoint3& d, int level) override;
    int GetCurrentLevel() const override;
    bool SetCurrentLevel(int level) override;
    int GlobalToLevelVert(int i) const override { return i; }
    int GlobalToLevelFace(int i) const override { return i; }
    void SetDirty(bool d) override { dirty = d; }
    bool IsDirty() const override { return dirty; }
    void SetGlobalVert(int i, const KPoint3& p) override;
    const KPoint3& GetGlobalVert(int i) const override;
    void AddToGlobalVert(int i, const KPoint3& d) override;
    void ZeroGlobalVerts() override;

private:
    KSubdivMeshComp& operator=(const KSubdivMeshComp&) = delete;

    // The mesh and local index of composite vertex (face) i on a level; null
    // when there is none.
    KSubdivMesh* VertEntry(int i, int level, int& local) const;
    KSubdivMesh* FaceEntry(int i, int level, int& local) const;
    bool ValidLevel(int level) const { return !meshes.empty() && level >= 0 && level < (int)levels.size(); }
    template <class Part>
    KMesh* Compose(Part part) const;
    void FreeLevels();

    bool dirty;
    std::vector<KSubdivMesh*> meshes;
    std::vector<Offsets> offsets;
    std::vector<Level> levels;
};

}  // namespace DorvantaSDK
