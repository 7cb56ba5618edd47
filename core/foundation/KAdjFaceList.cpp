/*
 * Keeps one int_array of face indices per vertex and builds, copies, saves and loads that table.
 * The arrays come either from AllocatePool, which lays them in one block and their entries in
 * another, or from single allocations, as in a copy or a piecewise read; FreeTable tells the two
 * kinds apart by address. FreeTable goes by vertCount, so the count must fit the table whenever
 * one is freed. Write and Read share one tagged layout, and Read tries to take whole runs of lists
 * through TakeLists before it reads a list by itself.
 */
#include "core/foundation/KAdjFaceList.h"

#include <cstring>
#include <atomic>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/foundation/KChunkStream.h"
#include "core/foundation/KFreshPages.h"
#include "core/foundation/KLog.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KParallelFor.h"

namespace DorvantaSDK {

namespace {
// Write puts these numbers into the stream and Read switches on them, so changing one makes data
// saved earlier unreadable.
enum : uint16_t {
    kTagList = 2112,
    kTagVertCount = 2113,
    kTagFaceCount = 2114,
    kTagVertex = 2115,
};

// Does nothing while no log is open. For example, form 6 with done set gives
// "KAdjFaceList::KAdjFaceList(6) -- done".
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

// The other constructors delegate here first, so the table is null, which FreeTable accepts, even
// when they go on to build nothing.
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
    // Null faces with a count of 0 still build a table for nv vertices; null faces with any other
    // count leave the object empty.
    if (faces || nf == 0) BuildTable(nv, faces ? nf : 0, [faces](int f, int c) { return faces[f].v[c]; });
    LogDone(2);
}

// A deep copy: each list becomes an allocation of its own even if the source was pooled, and a
// null entry becomes an empty list.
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

// Null or a list marked shared comes back as the same pointer; any other list is copied, so the
// caller's changes don't reach the original.
std::shared_ptr<KAdjFaceList> KAdjFaceList::ShareOrCopy(const std::shared_ptr<KAdjFaceList>& list) {
    if (!list || list->shared) return list;
    return std::make_shared<KAdjFaceList>(*list);
}

bool KAdjFaceList::AllocateTable(int n, const unsigned* sizes) {
    // Each array's room, as appending its entries one by one would have made it.
    return AllocatePool(
        n,
        [sizes](int i) -> size_t {
            // Rounds up to a whole number of growth steps: were the step 8, 9 entries would get
            // room for 16. No sizes, or a size of 0, means no storage at first.
            return sizes && sizes[i] ? (size_t)(sizes[i] + kVertexGrowth - 1) / kVertexGrowth * kVertexGrowth : 0;
        },
        [](int) { return unsigned(kVertexGrowth); });
}

// Makes n empty arrays, each with room(i) ints of the shared block. room is asked twice for each
// index and must answer the same both times, or the arrays would overlap. vertCount is not set
// here; the caller must see that it equals n.
bool KAdjFaceList::AllocatePool(int n, const std::function<size_t(int)>& room,
                                const std::function<unsigned(int)>& growth) {
    FreeTable();
    if (n <= 0) return false;
    // Where each array's storage starts in the shared block (ranges summed on the workers, then
    // in order).
    std::vector<size_t> starts((size_t)KParallelRangeCount(n, kBuildGrain) + 1, 0);
    // Each range leaves its sum one place further on, so that adding up gives the starts: sums 5,
    // 3 and 4 are stored as 0, 5, 3, 4 and become 0, 5, 8, 12, the last being the total.
    KParallelRanges(n, kBuildGrain, [&](int r, int b, int e) {
        size_t sum = 0;
        for (int i = b; i < e; ++i) sum += room(i);
        starts[(size_t)r + 1] = sum;
    });
    for (size_t r = 1; r < starts.size(); ++r) starts[r] += starts[r - 1];
    table = static_cast<int_array**>(calloc((size_t)n, sizeof(int_array*)));
    pool = static_cast<int_array*>(malloc((size_t)n * sizeof(int_array)));
    poolData = starts.back() ? static_cast<int*>(calloc(starts.back(), sizeof(int))) : nullptr;
    // A total of 0 legitimately has no data block. No array has been constructed yet, so the
    // blocks can be freed without running destructors.
    if (!table || !pool || (starts.back() && !poolData)) {
        ReleaseBlocks();
        return false;
    }
    // The three blocks are fresh (tens of megabytes at a million vertices): their pages are given
    // in one go rather than faulted in one at a time by the fill below.
    KPrefault(table, (size_t)n * sizeof(int_array*));
    KPrefault(pool, (size_t)n * sizeof(int_array));
    if (poolData) KPrefault(poolData, starts.back() * sizeof(int));
    // The same n and grain as in the summing pass, so range r covers the same vertices and fills
    // from starts[r] without touching its neighbours.
    KParallelRanges(n, kBuildGrain, [&](int r, int b, int e) {
        size_t at = starts[(size_t)r];
        for (int i = b; i < e; ++i) {
            int_array* a = new (pool + i) int_array(growth(i));
            table[i] = a;
            if (const size_t k = room(i)) {
                a->Borrow(poolData + at, (unsigned)k);
                at += k;
            }
        }
    });
    return true;
}

// Destroys the arrays before the blocks they live in and borrow from. vertCount keeps its value,
// so a caller that changes it must do so after this call.
void KAdjFaceList::FreeTable() {
    if (!table) return;
    const uintptr_t poolBegin = reinterpret_cast<uintptr_t>(pool);
    // Without a pool both bounds are 0, so no address falls inside and each array is deleted
    // singly; a null entry is then harmless.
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

// Frees raw memory only, so arrays still alive in the pool must be destroyed first. The pointers
// are cleared so that a second call does nothing.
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

// The vertex count has to precede the lists, because Read makes the table when it meets the count
// and refuses a list before that.
int KAdjFaceList::Write(KChunkStream& s) const {
    int rc;
    if ((rc = s.BeginChunk(kTagList))) return rc;
    if ((rc = s.WriteMemberUInt(kTagVertCount, (uint32_t)vertCount))) return rc;
    if ((rc = s.WriteMemberUInt(kTagFaceCount, (uint32_t)faceCount))) return rc;
    if (table) {
        // Every vertex's chunk has a size known beforehand: the chunks are formatted on the pool,
        // each straight into its place.
        const int_array empty(kVertexGrowth);
        // A missing list is written as an empty one, since Read demands exactly one list per
        // vertex.
        auto list = [&](int i) -> const int_array& { return table[i] ? *table[i] : empty; };
        rc = s.AppendPlaced(
            vertCount, kBuildGrain,
            [&](int i) { return KChunkStream::kChunkBeginBytes + list(i).WrittenBytes() + KChunkStream::kChunkEndBytes; },
            [&](int i, unsigned char* at) {
                return KChunkStream::PutChunkEnd(list(i).WriteAt(KChunkStream::PutChunkBegin(at, kTagVertex)));
            });
        if (rc) return rc;
    }
    return s.EndChunk();
}

// Returns how many lists were taken and moves slot on by that many; 0 tells Read to read the next
// list by itself, and a negative result is reported there as out of memory.
int KAdjFaceList::TakeLists(KChunkStream& s, int& slot) {
    if (slot == 0 && vertCount > 0) {
        // The whole table in Write's layout: its arrays are made in one pool (two blocks, not two
        // allocations a vertex) and filled on the workers, each as Adopt would have made it.
        std::vector<int_array::Chunk> chunks;
        KResizeFresh(chunks, (size_t)vertCount);
        const unsigned char* end = s.GetData() + s.GetSize();
        const int taken = s.TakeRun(
            kTagVertex, vertCount, kBuildGrain,
            [](const unsigned char* at, const unsigned char* end) {
                int_array::Chunk c;
                return int_array::TakeChunk(at, end, c);
            },
            [&chunks, end](int i, const unsigned char* at) {
                int_array::TakeChunk(at, end, chunks[(size_t)i]);
                return true;
            });
        if (taken <= 0) return taken;
        if (taken == vertCount) {
            // This replaces the zeroed table made by Read. Room is counted in ints, so a 32-byte
            // block gives 8 of them, and a stored growth of 0 falls back to the default.
            if (!AllocatePool(
                    vertCount, [&chunks](int i) -> size_t { return chunks[(size_t)i].blockBytes / sizeof(int); },
                    [&chunks](int i) { return chunks[(size_t)i].growth ? chunks[(size_t)i].growth : int_array::kDefaultGrowth; }))
                return -1;
            KParallelFor(vertCount, kBuildGrain, [&](int b, int e) {
                for (int i = b; i < e; ++i) {
                    const int_array::Chunk& c = chunks[(size_t)i];
                    if (c.blockBytes) std::memcpy(table[i]->data, c.block, c.blockBytes);
                    table[i]->count = c.count;
                }
            });
        } else {
            // A run cut short by a chunk in another layout: the arrays taken are their own.
            std::atomic<bool> failed(false);
            KParallelFor(taken, kBuildGrain, [&](int b, int e) {
                for (int i = b; i < e; ++i) {
                    int_array* a = new (std::nothrow) int_array(int_array::kDefaultGrowth);
                    // Stored before the check, so that FreeTable still finds the array if adopting
                    // it fails.
                    table[i] = a;
                    if (!a || !a->Adopt(chunks[(size_t)i])) failed = true;
                }
            });
            if (failed) return -1;
        }
        slot = taken;
        return taken;
    }
    // Later runs fill the table from slot on, and are limited to the vertices still without a
    // list.
    const int taken = s.TakeRun(
        kTagVertex, vertCount - slot, kBuildGrain,
        [](const unsigned char* at, const unsigned char* end) {
            int_array::Chunk c;
            return int_array::TakeChunk(at, end, c);
        },
        [&](int i, const unsigned char* at) {
            int_array::Chunk ci;
            int_array::TakeChunk(at, s.GetData() + s.GetSize(), ci);
            int_array* a = new (std::nothrow) int_array(int_array::kDefaultGrowth);
            table[slot + i] = a;
            return a && a->Adopt(ci);
        });
    if (taken > 0) slot += taken;
    return taken;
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
                // Must come before vertCount changes, as the old table is freed by the old count.
                // A repeated count thus starts the lists afresh.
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
                    // Zeroed entries let a read that stops halfway be freed like a full table.
                    table = static_cast<int_array**>(calloc(n, sizeof(int_array*)));
                    if (!table) return KChunkStream::kErrNoMemory;
                }
                return 0;
            }
            case kTagFaceCount: {
                uint32_t n = 0;
                int r = s.ReadUInt(n);
                // A count above INT32_MAX turns negative here and is refused after the loop.
                if (r == 0) faceCount = (int)n;
                return r;
            }
            case kTagVertex: {
                // Refuses a list that comes before the vertex count or exceeds it.
                if (!table || slot >= vertCount) return KChunkStream::kErrValue;
                const int taken = TakeLists(s, slot);
                if (taken < 0) return KChunkStream::kErrNoMemory;
                if (taken > 0) return 0;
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
    if (!table) return 0;
    // Checked only now because the face count may follow the lists in the stream. With slot equal
    // to vertCount no entry is null, and the flag merely lets the other workers stop early.
    std::atomic<bool> bad(false);
    KParallelFor(vertCount, kBuildGrain, [&](int b, int e) {
        for (int i = b; i < e && !bad.load(std::memory_order_relaxed); ++i)
            for (unsigned k = 0; k < table[i]->count; ++k)
                if (table[i]->data[k] < 0 || table[i]->data[k] >= faceCount) bad = true;
    });
    return bad ? KChunkStream::kErrValue : 0;
}

}  // namespace DorvantaSDK
