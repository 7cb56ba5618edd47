#pragma once

// What a target swatch draws: the sculpted mesh's base level with a target's
// offsets (and the neutral's) added, as flat arrays for OpenGL vertex
// arrays, and the rest shapes that the pose pictures and the target meshes
// are built on.

#include <vector>

namespace DorvantaSDK {
class KMorphTarget;
class KPoseTarget;
struct KPoint3;
class KSubdivMesh;
class KTopoCaches;
}  // namespace DorvantaSDK

struct MKSwatchGeometry {
    int vertexCount = 0;
    std::vector<float> positions;         // three per vertex
    std::vector<float> normals;           // three per vertex, unit length
    std::vector<unsigned int> indices;    // three per triangle
    std::vector<float> colors;            // three per vertex; filled by the renderer
    // Not used: kept for callers that ask for it.
    float scale = 1.0f;
};

// The target on the current base shape: false when the owner has no sculpt
// object mesh.
bool BuildTargetSwatchGeometry(DorvantaSDK::KMorphTarget& target, MKSwatchGeometry& out);
// The pose on its own rest shape, its offsets taken through frames of that
// shape only when the node keeps poses in tangent space.
bool BuildPoseSwatchGeometry(DorvantaSDK::KPoseTarget& pose, MKSwatchGeometry& out);

// A copy of `like` taken down to its base, with the given base positions
// (count of them at most; null keeps the copy's own), and built up again to
// levelCount levels: quad levels through the caches that hold them (a level
// without a cache is not added), or triangle splits when triangles is set.
DorvantaSDK::KSubdivMesh* MakeRestShape(const DorvantaSDK::KSubdivMesh& like, const DorvantaSDK::KPoint3* basePositions,
                                        int count, DorvantaSDK::KTopoCaches* caches, int levelCount, bool triangles);
