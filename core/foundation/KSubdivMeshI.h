#pragma once

#include <vector>

#include "core/foundation/KMeshFace.h"
#include "core/foundation/KPoint3.h"
#include "core/foundation/KXform.h"

namespace DorvantaSDK {

class KMesh;

// The level-aware view of a subdivided mesh, shared by KSubdivMesh and the
// composite of several subdivided meshes. Level id 0 is the base. Vertices
// and faces are numbered globally over the base and then each level's
// additions; a level-local index numbers one level's elements from 0.
//
// The operations from IsComposite to GetBBox have the signatures of the
// KMesh operations of the same names, so that a class deriving from both
// answers them with one override.
class KSubdivMeshI {
public:
    virtual ~KSubdivMeshI() {}

    virtual bool IsComposite() const = 0;
    // Counts and elements of the current level.
    virtual int GetVertCount() const = 0;
    virtual int GetFaceCount() const = 0;
    virtual KPoint3* GetVert(int i) const = 0;
    virtual KMeshFace* GetFace(int i) const = 0;
    virtual void SetVert(int i, const KPoint3& p) = 0;
    virtual void SetFace(int i, const KMeshFace& f) = 0;
    // Zeroes the current level only.
    virtual void ZeroVerts() = 0;
    // Zeroes, or negates, every vertex of every level.
    virtual void ZeroAllLevels() = 0;
    virtual void NegateAllLevels() = 0;
    virtual void AddToVert(int i, const KPoint3& d) = 0;
    virtual int GetVertFaces(int v, std::vector<KMeshFace*>& list) const = 0;
    virtual KPoint3 GetFaceNormal(int f) const = 0;
    virtual KPoint3 GetVertNormal(int v) const = 0;
    virtual bool GetBBox(KPoint3& min, KPoint3& max, const KXform* xf = nullptr) const = 0;

    // New meshes in level numbering (face ids 0, 1, ...); the caller deletes them.
    virtual KMesh* GetCurrentLevelMesh() const = 0;
    virtual KMesh* GetTopLevelMesh() const = 0;
    virtual KMesh* GetLevelMesh(int level) const = 0;

    virtual int GetLevelCount() const = 0;
    virtual int GetLevelVertCount(int level) const = 0;
    virtual int GetLevelFaceCount(int level) const = 0;
    virtual KPoint3* GetLevelVert(int i, int level) const = 0;
    virtual KMeshFace* GetLevelFace(int i, int level) const = 0;
    virtual void AddToLevelVert(int i, const KPoint3& d, int level) = 0;
    virtual int GetCurrentLevel() const = 0;
    virtual bool SetCurrentLevel(int level) = 0;
    virtual int GlobalToLevelVert(int i) const = 0;
    virtual int GlobalToLevelFace(int i) const = 0;
    virtual void SetDirty(bool dirty) = 0;
    virtual bool IsDirty() const = 0;

    // Whole-mesh vertex access by global index; indices past the finest
    // level's last vertex are ignored (Get answers a shared zero point).
    virtual void SetGlobalVert(int i, const KPoint3& p) = 0;
    virtual const KPoint3& GetGlobalVert(int i) const = 0;
    virtual void AddToGlobalVert(int i, const KPoint3& d) = 0;
    virtual void ZeroGlobalVerts() = 0;
};

}  // namespace DorvantaSDK
