#include "core/foundation/KAdjFaceList.h"

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/foundation/KChunkStream.h"
#include "core/foundation/KLog.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KParallelFor.h"

namespace DorvantaSDK {

namespace {
enum : uint16_t {
    kTagList = 2112,
    kTagVertCount = 2113,
    kTagFaceCount = 2114,
    kTagVertex = 2115,
};

void LogLine(const char* cls, int form, bool done) {
    KTextFile* log = GetLogFile();
    if (!log) return;
    char text[96];
    snprintf(text, sizeof text, "%s::%s(%d)%s\n", cls, cls, form, done ? " -- done" : "");
    TimeLogStep(text, log);
}
}  // namespace

void KAdjFaceList::LogStart(int form) { LogLine("KAdjFaceList", form, false); }
void KAdjFaceList::LogDone(int form) { LogLine("KAdjFaceList", form, true); }

KAdjFaceList::KAdjFaceList() : vertCount(0), faceCount(0), table(nullptr) {}

KAdjFaceList::KAdjFaceList(const KMesh* mesh, const unsigned char*, const unsigned char*)
    : KAdjFaceList() {
    LogStart(1);
    if (mesh)
        BuildTable(mesh->GetVertCount(), mesh->GetFaceCount(),
                   [mesh](int f, int c) { return mesh->GetFace(f)->v[c]; });
    LogDone(1);
}

KAdjFaceList::KAdjFaceList(const KMeshFace* faces, int nf, int nv, const unsigned char*,
                           const unsigned char*)
    : KAdjFaceList() {
    LogStart(2);
    if (faces || nf == 0) BuildTable(nv, faces ? nf : 0, [faces](int f, int c) { return faces[f].v[c]; });
    LogDone(2);
}

KAdjFaceList::KAdjFaceList(const KAdjFaceList& other) : KAdjFaceList() {
    LogStart(6);
    vertCount = other.vertCount;
    faceCount = other.faceCount;
    if (other.table && other.vertCount > 0) {
        table = static_cast<int_array**>(calloc((size_t)vertCount, sizeof(int_array*)));
        if (table)
            KParallelFor(vertCount, kBuildGrain, [&](int b, int e) {
                for (int i = b; i < e; ++i)
                    table[i] = other.table[i] ? new int_array(*other.table[i]) : new int_array(kVertexGrowth);
            });
    }
    LogDone(6);
}

KAdjFaceList::~KAdjFaceList() { FreeTable(); }

std::shared_ptr<KAdjFaceList> KAdjFaceList::ShareOrCopy(const std::shared_ptr<KAdjFaceList>& list) {
    if (!list || list->shared) return list;
    return std::make_shared<KAdjFaceList>(*list);
}

bool KAdjFaceList::AllocateTable(int n, const unsigned* sizes) {
    FreeTable();
    if (n <= 0) return false;
    // Each array's room, as appending its entries one by one would have made it, and where
    // its storage starts in the shared block (ranges summed on the workers, then in order).
    auto room = [sizes](int i) -> size_t {
        return sizes && sizes[i] ? (size_t)(sizes[i] + kVertexGrowth - 1) / kVertexGrowth * kVertexGrowth : 0;
    };
    std::vector<size_t> starts((size_t)KParallelRangeCount(n, kBuildGrain) + 1, 0);
    KParallelRanges(n, kBuildGrain, [&](int r, int b, int e) {
        size_t sum = 0;
        for (int i = b; i < e; ++i) sum += room(i);
        starts[(size_t)r + 1] = sum;
    });
    for (size_t r = 1; r < starts.size(); ++r) starts[r] += starts[r - 1];
    table = static_cast<int_array**>(calloc((size_t)n, sizeof(int_array*)));
    pool = static_cast<int_array*>(malloc((size_t)n * sizeof(int_array)));
    poolData = starts.back() ? static_cast<int*>(calloc(starts.back(), sizeof(int))) : nullptr;
    if (!table || !pool || (starts.back() && !poolData)) {
        ReleaseBlocks();
        return false;
    }
    KParallelRanges(n, kBuildGrain, [&](int r, int b, int e) {
        size_t at = starts[(size_t)r];
        for (int i = b; i < e; ++i) {
            int_array* a = new (pool + i) int_array(kVertexGrowth);
            table[i] = a;
            if (const size_t k = room(i)) {
                a->Borrow(poolData + at, (unsigned)k);
                at += k;
            }
        }
    });
    return true;
}

void KAdjFaceList::FreeTable() {
    if (!table) return;
    const uintptr_t poolBegin = reinterpret_cast<uintptr_t>(pool);
    const uintptr_t poolEnd = pool ? reinterpret_cast<uintptr_t>(pool + vertCount) : 0;
    KParallelFor(vertCount, kBuildGrain, [&](int b, int e) {
        for (int i = b; i < e; ++i) {
            int_array* a = table[i];
            const uintptr_t at = reinterpret_cast<uintptr_t>(a);
            if (at >= poolBegin && at < poolEnd)
                a->~int_array();
            else
                delete a;
        }
    });
    ReleaseBlocks();
}

void KAdjFaceList::ReleaseBlocks() {
    free(table);
    free(pool);
    free(poolData);
    table = nullptr;
    pool = nullptr;
    poolData = nullptr;
}

int_array* KAdjFaceList::GetItem(int i) const {
    if (!table || i < 0 || i >= vertCount) return nullptr;
    return table[i];
}

int KAdjFaceList::Write(KChunkStream& s) const {
    int rc;
    if ((rc = s.BeginChunk(kTagList))) return rc;
    if ((rc = s.WriteMemberUInt(kTagVertCount, (uint32_t)vertCount))) return rc;
    if ((rc = s.WriteMemberUInt(kTagFaceCount, (uint32_t)faceCount))) return rc;
    if (table) {
        for (int i = 0; i < vertCount; ++i) {
            if ((rc = s.BeginChunk(kTagVertex))) return rc;
            if (table[i]) {
                rc = table[i]->Write(s);
            } else {
                int_array empty(kVertexGrowth);
                rc = empty.Write(s);
            }
            if (rc) return rc;
            if ((rc = s.EndChunk())) return rc;
        }
    }
    return s.EndChunk();
}

int KAdjFaceList::Read(KChunkStream& s) {
    int slot = 0;
    bool badCount = false;
    int rc = s.ReadObject(kTagList, [&](uint16_t tag) -> int {
        switch (tag) {
            case kTagVertCount: {
                uint32_t n = 0;
                int r = s.ReadUInt(n);
                if (r) return r;
                FreeTable();
                slot = 0;
                // Every vertex needs at least one entry of its own further on,
                // so a count beyond the bytes left cannot be genuine.
                if (n > (uint32_t)INT32_MAX || n > s.GetSize() - s.GetPosition()) {
                    vertCount = 0;
                    badCount = true;
                    return KChunkStream::kErrValue;
                }
                vertCount = (int)n;
                if (n) {
                    table = static_cast<int_array**>(calloc(n, sizeof(int_array*)));
                    if (!table) return KChunkStream::kErrNoMemory;
                }
                return 0;
            }
            case kTagFaceCount: {
                uint32_t n = 0;
                int r = s.ReadUInt(n);
                if (r == 0) faceCount = (int)n;
                return r;
            }
            case kTagVertex: {
                if (!table || slot >= vertCount) return KChunkStream::kErrValue;
                int_array* a = new int_array(int_array::kDefaultGrowth);
                table[slot++] = a;
                return a->Read(s);
            }
            default: return KChunkStream::kUnknownMember;
        }
    });
    if (rc || badCount) return rc ? rc : KChunkStream::kErrValue;
    // Every vertex must have its list, and every face index must name a face.
    if (faceCount < 0 || (table && slot != vertCount)) return KChunkStream::kErrValue;
    for (int i = 0; table && i < vertCount; ++i)
        for (unsigned k = 0; k < table[i]->count; ++k)
            if (table[i]->data[k] < 0 || table[i]->data[k] >= faceCount) return KChunkStream::kErrValue;
    return 0;
}

}  // namespace DorvantaSDK
