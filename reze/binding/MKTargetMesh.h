#pragma once

// A target shown as a new host mesh: the target's offsets on its own rest
// shape (its stored base positions, subdivided again like the node's mesh)
// at a level of the node's sculpt delta, written as quads where triangle
// pairs allow, with a new lambert shader assigned.

namespace DorvantaSDK {
class KMorphTarget;
}

// level -1: the sculpt delta's current level; above the level count: the
// finest. With throughFrames the offsets are taken from tangent into object
// space through frames of the rest shape (without frames on the node's
// sculpt object they are left out, with a warning); without it they are
// added as they are. Nothing happens without an owner or a sculpt delta.
void CreateTargetMesh(DorvantaSDK::KMorphTarget& target, int level, bool throughFrames);

class MObject;

// The target's offsets on the node's current mesh (no rest positions), at a
// level added where the mesh lacks it (cached quad levels, quad levels from
// the edges, or triangle splits, after the sculpt delta's kind), replace the
// geometry of an existing mesh shape: its points when the counts agree, else
// its input, new geometry carrying the object groups of the source geometry
// over. Reported: no new geometry, a shape without "inMesh".
void ReplaceTargetMesh(DorvantaSDK::KMorphTarget& target, const MObject& meshShape, const MObject& sourceGeometry,
                       int level);
