#pragma once

// Steps shared by the engine's target transfers (KNodeTransfers.cpp and
// KNodeTransfersXfn.cpp). Every mesh here is a delta mesh or a shape laid
// out like the sculpt delta's mesh: global vertex i means the same vertex in
// all of them, and a loop over the finest level's count covers every level.

#include <memory>

namespace DorvantaSDK {

class KMeshBasesUV2;
class KMorphTarget;
class KSubdivMesh;

namespace transferdetail {

// Writes a step line when the log is open.
void Log(const char* text);

// The number of vertices over every level (the finest level's count).
int AllVerts(const KSubdivMesh& m);

// dst += src x s for every global vertex both meshes hold.
void AddScaled(KSubdivMesh& dst, const KSubdivMesh& src, float s);
// m becomes `from` less m, vertex by vertex, as AddScaled(copy of from, m, -1) makes it.
void SubtractFrom(const KSubdivMesh& from, KSubdivMesh& m);

// A copy of like with every vertex of every level zero.
std::unique_ptr<KSubdivMesh> ZeroedCopy(const KSubdivMesh& like);

// Takes a target's finest-level deltas out of m (entries past m are left
// alone).
void SubtractTarget(KSubdivMesh& m, KMorphTarget* target);

// The neutral in object space: a zeroed copy of like holding the neutral's
// finest-level deltas, turned by frames with direction 0 when frames are
// given. All zero without a neutral or without deltas in it.
std::unique_ptr<KSubdivMesh> NeutralInObjectSpace(KMorphTarget* neutral, const KSubdivMesh& like,
                                                  KMeshBasesUV2* frames);

// Frames copied from `from` (same UV set) and rebuilt over shape + offsets,
// set to direction 1: object-space deltas turned by them are tangent-space
// deltas relative to that shape. They keep their own copy of the shape.
std::unique_ptr<KMeshBasesUV2> FramesOver(KMeshBasesUV2* from, const KSubdivMesh& shape,
                                          const KSubdivMesh* offsets);

}  // namespace transferdetail
}  // namespace DorvantaSDK
