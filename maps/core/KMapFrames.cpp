// Per-face UV tangents and per-vertex tangent frames of the map bakes.
#include "maps/core/KMapFrames.h"

#include "core/foundation/KAdjFaceList.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KParallelFor.h"
#include "core/subdiv/KUVChannel.h"
#include "maps/core/KMeshNormals.h"

namespace DorvantaSDK {

namespace {

const int kMinPerWorker = 4096;

}  // namespace

std::vector<KFaceTangent> CalcMapFaceTangents(const KMesh* mesh, const KUVChannel* uvs, KTangentRule rule)
{
    std::vector<KFaceTangent> out;
    if (!mesh || !uvs) return out;
    const int faces = mesh->GetFaceCount();
    if (faces <= 0 || (int)uvs->GetFaceCount() != faces) return out;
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
            const float det = dv1 * du2 - du1 * dv2;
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

std::vector<KVertexFrame> CalcMapVertexFrames(const KMeshNormals* normals, const std::vector<KFaceTangent>& faces)
{
    std::vector<KVertexFrame> out;
    if (!normals || !normals->GetMesh() || !normals->GetAdjacency()) return out;
    const int verts = normals->GetVertCount();
    if (verts <= 0 || normals->GetFaceCount() <= 0 || faces.size() != (size_t)normals->GetFaceCount()) return out;
    out.resize((size_t)verts);
    KVertexFrame* records = out.data();
    const KFaceTangent* tangents = faces.data();
    const KAdjFaceList* adjacency = normals->GetAdjacency();
    const int faceCount = (int)faces.size();
    KParallelFor(verts, kMinPerWorker, [=](int begin, int end) {
        for (int v = begin; v < end; ++v) {
            KPoint3 t, b;
            if (const int_array* list = adjacency->GetItem(v)) {
                for (unsigned k = 0; k < list->GetCount(); ++k) {
                    const int f = list->Get(k);
                    if (f < 0 || f >= faceCount) continue;
                    t += tangents[f].tangent;
                    b += tangents[f].bitangent;
                }
            }
            t.Normalize();
            b.Normalize();
            const KPoint3 n = *normals->GetVertNormal(v);
            KVertexFrame& r = records[v];
            r.tangent = (t - n * n.Dot(t)).Normalized();
            r.bitangent = b;
            r.normal = n;
            r.handedness = n.Cross(t).Dot(b) < 0.0f ? 1 : 0;
        }
    });
    return out;
}

}  // namespace DorvantaSDK
