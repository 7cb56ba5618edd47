#pragma once

#include <functional>
#include <vector>

#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

class KAdjFaceList;
class KDisplayCache;
class KMesh;
class KMeshNormals;
class KUVChannel;

// The UV tangent and bitangent of one face; both zero for a face whose UV
// triangle has no area.
struct KFaceTangent {
    KPoint3 tangent;
    KPoint3 bitangent;
};

// The tangent frame of one vertex: the tangent made orthogonal to the
// normal, the bitangent as summed (not made orthogonal), the vertex normal,
// and whether (N x T) . B is negative (kept, not used by the bakes).
struct KVertexFrame {
    KPoint3 tangent;
    KPoint3 bitangent;
    KPoint3 normal;
    unsigned char handedness = 0;

    // A vector in this frame: (x . T, x . B, x . N).
    KPoint3 ToFrame(const KPoint3& x) const { return KPoint3(x.Dot(tangent), x.Dot(bitangent), x.Dot(normal)); }
};

// How a face's UV gradient becomes its tangents: divided by the UV
// determinant (the displacement map), or multiplied by -1 instead (the
// normal map; the same frames for a UV triangle wound counter-clockwise,
// opposite ones for a clockwise one).
enum KTangentRule { kTangentByDeterminant = 0, kTangentNegated = 1 };

// One record per face of mesh, face i's UVs taken from face i of uvs. Empty
// when either is missing, the face counts differ or there are no faces.
std::vector<KFaceTangent> CalcMapFaceTangents(const KMesh* mesh, const KUVChannel* uvs, KTangentRule rule);

// One record per vertex of the mesh the normals were built for: the
// normalised sums of the tangents and bitangents of the vertex's faces and
// its vertex normal. Empty when the normals have no mesh or table, the mesh
// has no faces or vertices, or the face records do not fit its faces.
std::vector<KVertexFrame> CalcMapVertexFrames(const KMeshNormals* normals, const std::vector<KFaceTangent>& faces);

// The same over the display cache's level, with the normals the cache holds
// (the sculpted ones). Empty without a cache or its adjacency (a composite
// mesh keeps none). Defined with the normal map, beside the display cache.
std::vector<KVertexFrame> CalcMapVertexFrames(const KDisplayCache* cache, const std::vector<KFaceTangent>& faces);

// The frames of every vertex of adjacency: the normalised sums of the
// tangents and bitangents of the vertex's faces, and the normal that
// normalOf(vertex, summed tangent, summed bitangent) gives. Empty when the
// adjacency is missing, there are no vertices or faces, or the face records
// do not fit the faces. The vertices are shared among the workers.
using KVertexNormalOf = std::function<KPoint3(int vertex, const KPoint3& tangent, const KPoint3& bitangent)>;
std::vector<KVertexFrame> BuildVertexFrames(const KAdjFaceList* adjacency, int verts, int faceCount,
                                            const std::vector<KFaceTangent>& faces, const KVertexNormalOf& normalOf);

// The same over the vertices of adjacency, with the normal made from the
// frame itself: the negated, normalised cross product of the summed tangent
// and bitangent (zero where they are parallel or missing).
std::vector<KVertexFrame> CalcMapVertexFramesFromTangents(const KAdjFaceList* adjacency,
                                                          const std::vector<KFaceTangent>& faces);

}  // namespace DorvantaSDK
