// Per-face UV tangents and per-vertex tangent frames of the map bakes.
#include "maps/core/KMapFrames.h"

#include "core/foundation/KAdjFaceList.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KParallelFor.h"
#include "core/subdiv/KUVChannel.h"
#include "maps/core/KMeshNormals.h"

namespace DorvantaSDK {

namespace {

// Passed to KParallelFor by both loops below. Each pass writes only its own record, so the result
// does not depend on how the range is split.
const int kMinPerWorker = 4096;

}  // namespace

std::vector<KFaceTangent> CalcMapFaceTangents(const KMesh* mesh, const KUVChannel* uvs, KTangentRule rule)
{
    std::vector<KFaceTangent> out;
    if (!mesh || !uvs) return out;
    const int faces = mesh->GetFaceCount();
    if (faces <= 0 || (int)uvs->GetFaceCount() != faces) return out;
    // Sized before the workers start, because they write through a raw pointer that a later resize
    // could invalidate.
    out.resize((size_t)faces);
    KFaceTangent* records = out.data();
    KParallelFor(faces, kMinPerWorker, [=](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const KMeshFace* f = mesh->GetFace(i);
            const KPoint3 p0 = *mesh->GetVert(f->v[0]);
            const KPoint3 e1 = *mesh->GetVert(f->v[1]) - p0;
            const KPoint3 e2 = *mesh->GetVert(f->v[2]) - p0;
            KPoint2 t0, t1, t2;
            uvs->GetFaceUVs(i, t0, t1, t2);
            const float du1 = t1.u - t0.u, dv1 = t1.v - t0.v;
            const float du2 = t2.u - t0.u, dv2 = t2.v - t0.v;
            // Negative for a counter-clockwise UV triangle: UVs (0,0), (1,0), (0,1) give 0 x 0 - 1
            // x 1 = -1. The first rule then yields tangent e1 and bitangent -e2, both normalised.
            const float det = dv1 * du2 - du1 * dv2;
            // Leaves the record zero, so the face adds nothing to its vertices' sums, and keeps
            // the first rule from dividing by zero.
            if (det == 0.0f) continue;
            if (rule == kTangentByDeterminant) {
                records[i].tangent = ((e2 * dv1 - e1 * dv2) / det).Normalized();
                records[i].bitangent = ((e2 * du1 - e1 * du2) / det).Normalized();
            } else {
                records[i].tangent = (e1 * dv2 - e2 * dv1).Normalized();
                records[i].bitangent = (e1 * du2 - e2 * du1).Normalized();
            }
        }
    });
    return out;
}

std::vector<KVertexFrame> BuildVertexFrames(const KAdjFaceList* adjacency, int verts, int faceCount,
                                            const std::vector<KFaceTangent>& faces, const KVertexNormalOf& normalOf)
{
    std::vector<KVertexFrame> out;
    if (!adjacency || verts <= 0 || faceCount <= 0 || faces.size() != (size_t)faceCount) return out;
    out.resize((size_t)verts);
    KVertexFrame* records = out.data();
    const KFaceTangent* tangents = faces.data();
    // normalOf is captured by reference and called from several workers, so it must tolerate
    // concurrent calls.
    KParallelFor(verts, kMinPerWorker, [=, &normalOf](int begin, int end) {
        for (int v = begin; v < end; ++v) {
            KPoint3 t, b;
            if (const int_array* list = adjacency->GetItem(v)) {
                for (unsigned k = 0; k < list->GetCount(); ++k) {
                    const int f = list->Get(k);
                    // Face numbers outside the records are skipped rather than read out of bounds.
                    if (f < 0 || f >= faceCount) continue;
                    t += tangents[f].tangent;
                    b += tangents[f].bitangent;
                }
            }
            // Normalised before normalOf, which receives these directions. The face tangents
            // summed were unit length or zero, so a large face weighs no more than a small one.
            t.Normalize();
            b.Normalize();
            const KPoint3 n = normalOf(v, t, b);
            KVertexFrame& r = records[v];
            // Removes the part along the normal: t = (0.6, 0, 0.8) with n = (0, 0, 1) leaves (0.6,
            // 0, 0), normalised to (1, 0, 0).
            r.tangent = (t - n * n.Dot(t)).Normalized();
            r.bitangent = b;
            r.normal = n;
            r.handedness = n.Cross(t).Dot(b) < 0.0f ? 1 : 0;
        }
    });
    return out;
}

std::vector<KVertexFrame> CalcMapVertexFrames(const KMeshNormals* normals, const std::vector<KFaceTangent>& faces)
{
    if (!normals || !normals->GetMesh()) return {};
    // Reads the vertex normals as they stand, so they must be calculated before this call; the
    // summed tangents are ignored.
    return BuildVertexFrames(normals->GetAdjacency(), normals->GetVertCount(), normals->GetFaceCount(), faces,
                             [normals](int v, const KPoint3&, const KPoint3&) { return *normals->GetVertNormal(v); });
}

std::vector<KVertexFrame> CalcMapVertexFramesFromTangents(const KAdjFaceList* adjacency,
                                                          const std::vector<KFaceTangent>& faces)
{
    if (!adjacency) return {};
    // The minus applies to the finished, normalised product. Tangent (1, 0, 0) and bitangent (0,
    // -1, 0) have the cross product (0, 0, -1), giving the normal (0, 0, 1).
    return BuildVertexFrames(adjacency, adjacency->GetVertCount(), adjacency->GetFaceCount(), faces,
                             [](int, const KPoint3& t, const KPoint3& b) { return -t.Cross(b).Normalized(); });
}

}  // namespace DorvantaSDK
