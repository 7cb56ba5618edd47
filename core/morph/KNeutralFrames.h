#pragma once

namespace DorvantaSDK {

class KMeshBasesUV2;
class KMorphTarget;
class KSubdivMesh;

// Tangent frames of a rest shape with the neutral applied: the neutral's
// offsets (tangent space) are turned into object space by `frames`, added to
// `rest` through level `level` (an index), and new frames are built on the
// result with the UV set of `frames`. `like` gives the layout of the
// temporary meshes (the delta mesh). The caller deletes the result. With
// `offsets` given, it receives the neutral's object-space offsets (a copy of
// `like` with them laid in).
KMeshBasesUV2* NeutralCorrectedFrames(KMorphTarget* neutral, const KSubdivMesh& like, KMeshBasesUV2* frames,
                                      const KSubdivMesh& rest, int level, KSubdivMesh* offsets = nullptr);

// The first half of NeutralCorrectedFrames: `offsets` (a copy of `like`) zeroed and the neutral's
// offsets laid in and turned into object space by `frames` through level `level`. The turn leaves
// its records in `frames` as every turn through them does.
void NeutralObjectOffsets(KMorphTarget* neutral, KSubdivMesh& offsets, KMeshBasesUV2* frames, int level);

// Turns every vertex of mesh at level (an index; -1 the finest) by frames in
// the given direction (0 tangent to object, 1 object to tangent); the
// frames' own direction is restored afterwards. With below, only the
// vertices numbered below it turn (a coarser level's vertices, by their
// frames on this level).
void TurnThroughFrames(KSubdivMesh& mesh, KMeshBasesUV2* frames, int direction, int level, int below = -1);

} // namespace DorvantaSDK
