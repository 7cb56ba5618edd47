#include "core/foundation/KEdgeListFlagged.h"

#include <cstdlib>
#include <cstring>

#include "core/foundation/KChunkStream.h"
#include "core/foundation/KMesh.h"

namespace DorvantaSDK {

namespace {
enum : uint16_t {
    kTagList = 1830,
    kTagRecords = 1831,
    kTagFaceEdges = 1832,
};
}

KEdgeListFlagged::KEdgeListFlagged() {}

// Each face edge is filed under its lower vertex; the records of one vertex
// are then made from its face edges in face order. Files are laid out by
// vertex in one array (a stable counting sort), so no search ever leaves the
// file of the lower vertex.
KEdgeListFlagged::KEdgeListFlagged(const KMesh* mesh, const void*, const void*) {
    if (!mesh) return;
    const int nv = mesh->GetVertCount();
    const int nf = mesh->GetFaceCount();
    if (nv <= 0 || nf <= 0) return;

    std::vector<int> start((size_t)nv + 1, 0);
    for (int f = 0; f < nf; ++f) {
        const KMeshFace* face = mesh->GetFace(f);
        for (int j = 0; j < 3; ++j) {
            int a = face->v[j], b = face->v[(j + 1) % 3];
            if (a < 0 || a >= nv || b < 0 || b >= nv) continue;
            ++start[(a < b ? a : b) + 1];
        }
    }
    for (int v = 0; v < nv; ++v) start[v + 1] += start[v];
    std::vector<int> file((size_t)start[nv]);  // face * 3 + edge, per lower vertex
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (int f = 0; f < nf; ++f) {
        const KMeshFace* face = mesh->GetFace(f);
        for (int j = 0; j < 3; ++j) {
            int a = face->v[j], b = face->v[(j + 1) % 3];
            if (a < 0 || a >= nv || b < 0 || b >= nv) continue;
            file[fill[a < b ? a : b]++] = f * 3 + j;
        }
    }

    faceEdges.assign((size_t)nf, KFaceEdges{{-1, -1, -1}});
    records.reserve((size_t)start[nv]);
    auto samePair = [](const KEdgeRecord& r, int a, int b) {
        return (r.a == a && r.b == b) || (r.a == b && r.b == a);
    };
    for (int v = 0; v < nv; ++v) {
        const size_t first = records.size();
        for (int k = start[v]; k < start[v + 1]; ++k) {
            int f = file[k] / 3, j = file[k] % 3;
            const KMeshFace* face = mesh->GetFace(f);
            int a = face->v[j], b = face->v[(j + 1) % 3];
            uint8_t bits = 0;
            if (face->flags & (KMeshFace::kEdge0 << j)) bits |= kMarked;
            if (face->flags & (KMeshFace::kDiag0 << j)) bits |= kDiagonal;
            size_t r = first;
            while (r < records.size() && ((records[r].flags & kTwoFaces) || !samePair(records[r], a, b))) ++r;
            if (r < records.size()) {
                records[r].face1 = f;
                records[r].flags |= bits | kTwoFaces;
            } else {
                KEdgeRecord rec;
                std::memset(&rec, 0, sizeof rec);
                rec.a = a;
                rec.b = b;
                rec.face0 = f;
                rec.face1 = 0;
                rec.index = (int32_t)records.size();
                rec.flags = bits;
                records.push_back(rec);
            }
        }
        // Every face of a pair points at the pair's first record, also when
        // three or more faces share it.
        for (int k = start[v]; k < start[v + 1]; ++k) {
            int f = file[k] / 3, j = file[k] % 3;
            const KMeshFace* face = mesh->GetFace(f);
            int a = face->v[j], b = face->v[(j + 1) % 3];
            size_t r = first;
            while (!samePair(records[r], a, b)) ++r;
            faceEdges[f].e[j] = (int32_t)r;
        }
    }
}

KEdgeListFlagged::~KEdgeListFlagged() {
    records.clear();
    faceEdges.clear();
}

int KEdgeListFlagged::Write(KChunkStream& s) const {
    int rc;
    if ((rc = s.BeginChunk(kTagList))) return rc;
    if (!records.empty() &&
        (rc = s.WriteMemberData(kTagRecords, records.data(), (uint32_t)(records.size() * sizeof(KEdgeRecord)), 4)))
        return rc;
    if (!faceEdges.empty() &&
        (rc = s.WriteMemberData(kTagFaceEdges, faceEdges.data(),
                                (uint32_t)(faceEdges.size() * sizeof(KFaceEdges)), 4)))
        return rc;
    return s.EndChunk();
}

int KEdgeListFlagged::Read(KChunkStream& s) {
    int rc = s.ReadObject(kTagList, [&](uint16_t tag) -> int {
        if (tag != kTagRecords && tag != kTagFaceEdges) return KChunkStream::kUnknownMember;
        void* block = nullptr;
        uint32_t bytes = 0;
        int r = s.ReadData(block, bytes, 4);
        if (r) return r;
        // A trailing part record is dropped.
        if (tag == kTagRecords && bytes >= sizeof(KEdgeRecord)) {
            records.resize(bytes / sizeof(KEdgeRecord));
            std::memcpy(records.data(), block, records.size() * sizeof(KEdgeRecord));
        } else if (tag == kTagFaceEdges && bytes >= sizeof(KFaceEdges)) {
            faceEdges.resize(bytes / sizeof(KFaceEdges));
            std::memcpy(faceEdges.data(), block, faceEdges.size() * sizeof(KFaceEdges));
        }
        std::free(block);
        return 0;
    });
    if (rc) return rc;
    // Every face must point at a record.
    for (const KFaceEdges& fe : faceEdges)
        for (int e : fe.e)
            if (e < 0 || e >= (int)records.size()) return KChunkStream::kErrValue;
    return 0;
}

}  // namespace DorvantaSDK
