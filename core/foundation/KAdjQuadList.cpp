#include "core/foundation/KAdjQuadList.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/foundation/KChunkStream.h"
#include "core/foundation/KLog.h"
#include "core/foundation/KParallelFor.h"

namespace DorvantaSDK {

namespace {
enum : uint16_t {
    kTagList = 1844,
    kTagQuadCount = 1845,
    kTagVertCount = 1846,
    kTagVertex = 1847,
};

// Vertices a worker formats or takes apart at least, when the lists are written or read.
const int kPlaceGrain = 8192;
// Quads or vertices a worker takes at least, when the lists are built on the workers.
const int kBuildGrain = 16384;

// A vertex chunk's content as Write lays it out and Read takes it without an error: 0 alone, or 1
// and the list's block (a whole number of ints). The end of it, or null for any other bytes.
const unsigned char* TakeVertex(const unsigned char* at, const unsigned char* end, const unsigned char*& list,
                                uint32_t& bytes) {
    int32_t has = -1;
    at = KChunkStream::TakeInt(at, end, has);
    bytes = 0;
    if (at && has == 1) at = KChunkStream::TakeData(at, end, list, bytes);
    return at && (has == 0 || has == 1) && bytes % 4 == 0 ? at : nullptr;
}

void Log(const char* text) {
    if (KTextFile* log = GetLogFile()) TimeLogStep(text, log);
}

const int* Corners(const int* first, size_t recordBytes, int q) {
    return reinterpret_cast<const int*>(reinterpret_cast<const char*>(first) + recordBytes * (size_t)q);
}

bool SameCornerSet(const int* a, const int* b) {
    for (int i = 0; i < 4; ++i) {
        bool found = false;
        for (int k = 0; k < 4 && !found; ++k) found = a[i] == b[k];
        if (!found) return false;
    }
    for (int i = 0; i < 4; ++i) {
        bool found = false;
        for (int k = 0; k < 4 && !found; ++k) found = b[i] == a[k];
        if (!found) return false;
    }
    return true;
}

bool SamePositions(const int* a, const int* b, const KPoint3* p, int vertCount) {
    for (int i = 0; i < 4; ++i) {
        if (a[i] < 0 || a[i] >= vertCount) return false;
        bool found = false;
        for (int k = 0; k < 4 && !found; ++k) {
            if (b[k] < 0 || b[k] >= vertCount) continue;
            const KPoint3& pa = p[a[i]];
            const KPoint3& pb = p[b[k]];
            found = pa.x == pb.x && pa.y == pb.y && pa.z == pb.z;
        }
        if (!found) return false;
    }
    return true;
}
}  // namespace

KAdjQuadList::KAdjQuadList() : vertCount(0), quadCount(0) {}

KAdjQuadList::KAdjQuadList(int nv, int nq, const int* firstCorner, size_t recordBytes)
    : vertCount(nv > 0 ? nv : 0), quadCount(nq > 0 ? nq : 0) {
    Log("KAdjQuadList::KAdjQuadList(1)\n");
    Build(firstCorner, recordBytes, nullptr, false);
}

KAdjQuadList::KAdjQuadList(int nv, int nq, const int* firstCorner, size_t recordBytes,
                           const KPoint3* positions, bool mergeDuplicates)
    : vertCount(nv > 0 ? nv : 0), quadCount(nq > 0 ? nq : 0) {
    Log("KAdjQuadList::KAdjQuadList(2)\n");
    Build(firstCorner, recordBytes, positions, mergeDuplicates);
    Log("KAdjQuadList::KAdjQuadList(2) -- done\n");
}

KAdjQuadList::~KAdjQuadList() {}

void KAdjQuadList::Build(const int* first, size_t recordBytes, const KPoint3* positions, bool merge) {
    table.clear();
    table.resize((size_t)vertCount);
    // Without merging, every list is made at its size at once (on the workers when the quads are
    // many), rather than grown quad by quad.
    if (first && !merge) {
        BuildOnWorkers(first, recordBytes);
        return;
    }
    for (auto& e : table) e.reset(new QuadVector());
    if (!first) return;
    for (int q = 0; q < quadCount; ++q) {
        const int* cq = Corners(first, recordBytes, q);
        for (int c = 0; c < 4; ++c) {
            int v = cq[c];
            if (v < 0 || v >= vertCount) continue;
            QuadVector& list = *table[v];
            bool skip = false;
            for (int other : list) {
                if (other == q) {
                    skip = true;
                } else if (merge) {
                    const int* co = Corners(first, recordBytes, other);
                    skip = SameCornerSet(cq, co) ||
                           (positions && SamePositions(cq, co, positions, vertCount));
                }
                if (skip) break;
            }
            if (!skip) list.push_back(q);
        }
    }
}

// The same lists as the walk above without merging: each vertex's quads, each once, in increasing
// order. The quads are counted per vertex, each list made at its size, filled in any order and
// put in order; below a pass's grain, on the calling thread.
void KAdjQuadList::BuildOnWorkers(const int* first, size_t recordBytes) {
    // A corner that repeats one before it in the same quad adds nothing.
    const auto eachCorner = [&](int b, int e, auto visit) {
        for (int q = b; q < e; ++q) {
            const int* cq = Corners(first, recordBytes, q);
            for (int c = 0; c < 4; ++c) {
                const int v = cq[c];
                if (v < 0 || v >= vertCount) continue;
                bool again = false;
                for (int k = 0; k < c && !again; ++k) again = cq[k] == v;
                if (!again) visit(q, v);
            }
        }
    };
    std::unique_ptr<std::atomic<int>[]> slots(new std::atomic<int>[(size_t)vertCount]);
    KParallelFor(vertCount, kBuildGrain, [&](int b, int e) {
        for (int v = b; v < e; ++v) slots[v].store(0, std::memory_order_relaxed);
    });
    KParallelFor(quadCount, kBuildGrain, [&](int b, int e) {
        eachCorner(b, e, [&](int, int v) { slots[v].fetch_add(1, std::memory_order_relaxed); });
    });
    KParallelFor(vertCount, kBuildGrain, [&](int b, int e) {
        for (int v = b; v < e; ++v) {
            table[(size_t)v].reset(new QuadVector((size_t)slots[v].load(std::memory_order_relaxed)));
            slots[v].store(0, std::memory_order_relaxed);
        }
    });
    KParallelFor(quadCount, kBuildGrain, [&](int b, int e) {
        eachCorner(b, e, [&](int q, int v) {
            (*table[(size_t)v])[(size_t)slots[v].fetch_add(1, std::memory_order_relaxed)] = q;
        });
    });
    KParallelFor(vertCount, kBuildGrain, [&](int b, int e) {
        for (int v = b; v < e; ++v) {
            QuadVector& list = *table[(size_t)v];
            std::sort(list.begin(), list.end());
        }
    });
}

KAdjQuadList::QuadVector* KAdjQuadList::GetItem(int i) const {
    if (i < 0 || i >= vertCount || (size_t)i >= table.size()) return nullptr;
    return table[i].get();
}

int KAdjQuadList::Write(KChunkStream& s) const {
    int rc;
    if ((rc = s.BeginChunk(kTagList))) return rc;
    if ((rc = s.WriteMemberUInt(kTagQuadCount, (uint32_t)quadCount))) return rc;
    if ((rc = s.WriteMemberUInt(kTagVertCount, (uint32_t)vertCount))) return rc;
    // Every vertex's chunk (a flag, and the list when there is one) has a size known beforehand:
    // the chunks are formatted on the pool, each straight into its place.
    auto list = [&](int i) -> const QuadVector* {
        const QuadVector* v = table[(size_t)i].get();
        return v && !v->empty() ? v : nullptr;
    };
    const uint64_t frame = KChunkStream::kChunkBeginBytes + KChunkStream::kIntBytes + KChunkStream::kChunkEndBytes;
    rc = s.AppendPlaced(
        (int)table.size(), kPlaceGrain,
        [&](int i) {
            const QuadVector* v = list(i);
            return frame + (v ? KChunkStream::DataBytes((uint32_t)(v->size() * 4)) : 0);
        },
        [&](int i, unsigned char* at) {
            const QuadVector* v = list(i);
            at = KChunkStream::PutInt(KChunkStream::PutChunkBegin(at, kTagVertex), v ? 1 : 0);
            if (v) at = KChunkStream::PutData(at, v->data(), (uint32_t)(v->size() * 4));
            return KChunkStream::PutChunkEnd(at);
        });
    if (rc) return rc;
    return s.EndChunk();
}

int KAdjQuadList::Read(KChunkStream& s) {
    size_t slot = 0;
    int rc = s.ReadObject(kTagList, [&](uint16_t tag) -> int {
        switch (tag) {
            case kTagQuadCount: {
                uint32_t n = 0;
                int r = s.ReadUInt(n);
                if (r == 0) quadCount = (int)n;
                return r;
            }
            case kTagVertCount: {
                uint32_t n = 0;
                int r = s.ReadUInt(n);
                if (r) return r;
                table.clear();
                slot = 0;
                // Each vertex has an entry of its own further on.
                if (n > (uint32_t)INT32_MAX || n > s.GetSize() - s.GetPosition()) {
                    vertCount = 0;
                    return KChunkStream::kErrValue;
                }
                vertCount = (int)n;
                table.resize(n);
                return 0;
            }
            case kTagVertex: {
                if (slot >= table.size()) return KChunkStream::kErrValue;
                // A run of vertex chunks in the written layout is taken apart on the pool.
                const int taken = s.TakeRun(
                    kTagVertex, (int)(table.size() - slot), kPlaceGrain,
                    [](const unsigned char* at, const unsigned char* end) {
                        const unsigned char* list;
                        uint32_t bytes;
                        return TakeVertex(at, end, list, bytes);
                    },
                    [&](int i, const unsigned char* at) {
                        const unsigned char* list = nullptr;
                        uint32_t bytes = 0;
                        TakeVertex(at, s.GetData() + s.GetSize(), list, bytes);
                        if (!bytes) return true;
                        try {
                            const int* p = reinterpret_cast<const int*>(list);
                            QuadVector* v = new QuadVector(bytes / 4);
                            std::memcpy(v->data(), p, bytes);
                            table[slot + (size_t)i].reset(v);
                        } catch (const std::bad_alloc&) {
                            return false;
                        }
                        return true;
                    });
                if (taken < 0) return KChunkStream::kErrNoMemory;
                if (taken > 0) {
                    slot += (size_t)taken;
                    return 0;
                }
                size_t at = slot++;
                int32_t has = 0;
                int r = s.ReadInt(has);
                if (r || has != 1) return r;
                void* block = nullptr;
                uint32_t bytes = 0;
                if ((r = s.ReadData(block, bytes, 4))) return r;
                if (bytes % 4) {
                    free(block);
                    return KChunkStream::kErrValue;
                }
                if (bytes) {
                    const int* p = static_cast<const int*>(block);
                    table[at].reset(new QuadVector(p, p + bytes / 4));
                }
                free(block);
                return 0;
            }
            default: return KChunkStream::kUnknownMember;
        }
    });
    if (rc) return rc;
    if (quadCount < 0 || slot != table.size()) return KChunkStream::kErrValue;
    for (const auto& e : table)
        if (e)
            for (int q : *e)
                if (q < 0 || q >= quadCount) return KChunkStream::kErrValue;
    return 0;
}

}  // namespace DorvantaSDK
