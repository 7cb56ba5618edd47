#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/foundation/KXform.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {

class KAdjFaceList;
class KChunkStream;

// Per-corner frames over a subdivided mesh. The bases keep their own copy of
// the mesh the frames are built on (this KSubdivMesh part) and, per level,
// which faces use each vertex, so that a corner's normal can be averaged
// over its neighbourhood. The frames themselves come from a subclass. A
// level's list is never changed once made; bases over the same faces (copies
// of one bases object, bases over shapes of one mesh) share it. A level's
// list is made when it is first asked for: bases are rebuilt at every level
// change, and most rebuilds are followed by no frame of their finest level
// (a level add without sculpted offsets), whose list is megabytes.
//
// Mode 0: GetFrame hands out the frame that takes tangent-space vectors to
// object space; mode 1: its inverse (object space to tangent space).
class KMeshBases : public KSubdivMesh, public KFrameBatch {
public:
    enum : uint16_t {
        kTag = 2128,
        kTagMesh = 2129,
        kTagAdjacency = 2130,
    };

    KMeshBases();
    KMeshBases(KSubdivMesh* source, int mode);
    // A deep copy of source; with buildLists (and a mesh with vertices and
    // faces) one adjacency list per level.
    KMeshBases(KSubdivMesh* source, bool buildLists, int mode);
    KMeshBases(const KMeshBases&) = delete;
    KMeshBases& operator=(const KMeshBases&) = delete;
    ~KMeshBases() override;

    int Write(KChunkStream& s) const override;
    int Read(KChunkStream& s) override;

    virtual void GetFrame(KXform& out, int level, int face, int corner) = 0;
    // GetFrame for each corner in turn.
    void GetFrames(int level, const int* faces, const unsigned char* corners, int count, KXform* out) override;
    // Kept for the operation order of the family; does nothing.
    virtual void Reserved(int) {}

    int GetInverseMode() const { return mode; }
    void SetInverseMode(int m) { mode = m; }
    // The same flag under the name the morph code uses: 0 carries tangent-
    // space offsets into object space, 1 object-space offsets into tangent
    // space.
    int GetDirection() const { return mode; }
    void SetDirection(int d) { mode = d; }
    KSubdivMesh* GetSource() const { return source; }
    // Bases built from a temporary mesh drop it here before it is deleted.
    void SetSource(KSubdivMesh* src) { source = src; }
    int GetListCount() const { return static_cast<int>(lists.size()); }
    // List L, made from this mesh's level L on the first request; null past the end.
    KAdjFaceList* GetList(int level) const { return ListOf(level).get(); }

protected:
    // One list per level of this mesh, appended after the existing ones, each made when first
    // asked for.
    void BuildLists();
    void DeleteLists();
    // The held list of level L, made first when it is still to be made; null past the end.
    const std::shared_ptr<KAdjFaceList>& ListOf(int level) const;

    int mode;
    // Null entries are lists still to be made; the mutex guards their making (frames are read
    // from several threads).
    mutable std::vector<std::shared_ptr<KAdjFaceList>> lists;
    mutable std::mutex listsMaking;
    KSubdivMesh* source;
};

}  // namespace DorvantaSDK
