#include "core/foundation/KAdjQuadList.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/foundation/KChunkStream.h"
#include "core/foundation/KFreshPages.h"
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

// Each vertex's quads, each once, in increasing order: the quads are counted per vertex, every
// list gets its stretch of the block (its count, then room for the quads), the stretches are filled
// in any order and put in order; with merging, each list then drops, in order, a quad that repeats
// one it kept (the same four corners in any order, or corners at the same positions). Every pass
// runs on the workers from its grain on, on the calling thread below.
void KAdjQuadList::Build(const int* first, size_t recordBytes, const KPoint3* positions, bool merge) {
    at.reset();
    block.reset();
    if (vertCount == 0) return;
    at.reset(new uint32_t[(size_t)vertCount]);
    uint32_t* const where = at.get();
    if (!first) {
        // Every vertex shares one empty list.
        block.reset(new int[1]);
        block[0] = 0;
        std::fill(where, where + vertCount, 0u);
        return;
    }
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
    // The starts count each vertex's quads first.
    KParallelFor(vertCount, kBuildGrain, [&](int b, int e) { std::fill(where + b, where + e, 0u); });
    KParallelFor(quadCount, kBuildGrain, [&](int b, int e) {
        eachCorner(b, e, [&](int, int v) { __atomic_fetch_add(&where[v], 1u, __ATOMIC_RELAXED); });
    });
    size_t sum = 0;
    for (int v = 0; v < vertCount; ++v) {
        const uint32_t n = where[v];
        where[v] = (uint32_t)sum;
        sum += (size_t)n + 1;
    }
    block.reset(new int[sum]);
    int* const out = block.get();
    // A level's lists are megabytes, every byte written next.
    KPrefault(out, sizeof(int) * sum);
    // Each count serves as its list's next free entry while the lists fill.
    KParallelFor(vertCount, kBuildGrain, [&](int b, int e) {
        for (int v = b; v < e; ++v) out[where[v]] = 0;
    });
    KParallelFor(quadCount, kBuildGrain, [&](int b, int e) {
        eachCorner(b, e, [&](int q, int v) {
            const uint32_t s = where[v];
            out[s + 1 + (uint32_t)__atomic_fetch_add(&out[s], 1, __ATOMIC_RELAXED)] = q;
        });
    });
    const int nv = vertCount;
    KParallelFor(vertCount, kBuildGrain, [&](int b, int e) {
        for (int v = b; v < e; ++v) {
            int* list = out + where[v] + 1;
            int n = list[-1];
            std::sort(list, list + n);
            if (merge) {
                int kept = 0;
                for (int i = 0; i < n; ++i) {
                    const int* cq = Corners(first, recordBytes, list[i]);
                    bool skip = false;
                    for (int k = 0; k < kept && !skip; ++k) {
                        const int* co = Corners(first, recordBytes, list[k]);
                        skip = SameCornerSet(cq, co) || (positions && SamePositions(cq, co, positions, nv));
                    }
                    if (!skip) list[kept++] = list[i];
                }
                n = kept;
            }
            list[-1] = n;
        }
    });
}

bool KAdjQuadList::Assemble(const std::vector<std::pair<const unsigned char*, uint32_t> >& lists) {
    at.reset();
    block.reset();
    const size_t n = lists.size();
    if (n == 0) return true;
    // A list of no quads is no list.
    auto quads = [&](size_t i) -> size_t { return lists[i].first ? lists[i].second / 4 : 0; };
    size_t sum = 0;
    for (size_t i = 0; i < n; ++i)
        if (size_t c = quads(i)) sum += c + 1;
    try {
        at.reset(new uint32_t[n]);
        block.reset(new int[sum > 0 ? sum : 1]);
    } catch (const std::bad_alloc&) {
        at.reset();
        block.reset();
        return false;
    }
    uint32_t* const where = at.get();
    sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const size_t c = quads(i);
        where[i] = c ? (uint32_t)sum : kNoList;
        if (c) sum += c + 1;
    }
    int* const out = block.get();
    KParallelFor((int)n, kPlaceGrain, [&](int b, int e) {
        for (int i = b; i < e; ++i) {
            const size_t count = quads((size_t)i);
            if (!count) continue;
            out[where[i]] = (int)count;
            // The stream's bytes may lie at any address.
            std::memcpy(out + where[i] + 1, lists[(size_t)i].first, count * 4);
        }
    });
    return true;
}

const KAdjQuadList::QuadVector* KAdjQuadList::GetItem(int i) const {
    if (i < 0 || i >= vertCount || !at || at[(size_t)i] == kNoList) return nullptr;
    return reinterpret_cast<const QuadVector*>(block.get() + at[(size_t)i]);
}

int KAdjQuadList::Write(KChunkStream& s) const {
    int rc;
    if ((rc = s.BeginChunk(kTagList))) return rc;
    if ((rc = s.WriteMemberUInt(kTagQuadCount, (uint32_t)quadCount))) return rc;
    if ((rc = s.WriteMemberUInt(kTagVertCount, (uint32_t)vertCount))) return rc;
    // Every vertex's chunk (a flag, and the list when there is one) has a size known beforehand:
    // the chunks are formatted on the pool, each straight into its place.
    auto list = [&](int i) -> const QuadVector* {
        const QuadVector* v = GetItem(i);
        return v && !v->empty() ? v : nullptr;
    };
    const uint64_t frame = KChunkStream::kChunkBeginBytes + KChunkStream::kIntBytes + KChunkStream::kChunkEndBytes;
    rc = s.AppendPlaced(
        at ? vertCount : 0, kPlaceGrain,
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
    // Each vertex's list where it lies (the stream's bytes, or a block read for it), gathered
    // into one block when the object is read whole.
    std::vector<std::pair<const unsigned char*, uint32_t> > lists;
    std::vector<std::unique_ptr<void, decltype(&free)> > readBlocks;
    bool counted = false;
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
                at.reset();
                block.reset();
                lists.clear();
                slot = 0;
                counted = true;
                // Each vertex has an entry of its own further on.
                if (n > (uint32_t)INT32_MAX || n > s.GetSize() - s.GetPosition()) {
                    vertCount = 0;
                    return KChunkStream::kErrValue;
                }
                vertCount = (int)n;
                lists.assign(n, std::make_pair((const unsigned char*)nullptr, 0u));
                return 0;
            }
            case kTagVertex: {
                if (slot >= lists.size()) return KChunkStream::kErrValue;
                // A run of vertex chunks in the written layout is taken apart on the pool.
                const int taken = s.TakeRun(
                    kTagVertex, (int)(lists.size() - slot), kPlaceGrain,
                    [](const unsigned char* at, const unsigned char* end) {
                        const unsigned char* list;
                        uint32_t bytes;
                        return TakeVertex(at, end, list, bytes);
                    },
                    [&](int i, const unsigned char* at) {
                        const unsigned char* list = nullptr;
                        uint32_t bytes = 0;
                        TakeVertex(at, s.GetData() + s.GetSize(), list, bytes);
                        if (bytes) lists[slot + (size_t)i] = std::make_pair(list, bytes);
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
                void* data = nullptr;
                uint32_t bytes = 0;
                if ((r = s.ReadData(data, bytes, 4))) return r;
                readBlocks.emplace_back(data, &free);
                if (bytes % 4) return KChunkStream::kErrValue;
                if (bytes) lists[at] = std::make_pair(static_cast<const unsigned char*>(data), bytes);
                return 0;
            }
            default: return KChunkStream::kUnknownMember;
        }
    });
    if (rc) return rc;
    if (!counted) return at && vertCount > 0 ? KChunkStream::kErrValue : 0;
    if (quadCount < 0 || slot != lists.size()) return KChunkStream::kErrValue;
    if (!Assemble(lists)) return KChunkStream::kErrNoMemory;
    for (int v = 0; v < vertCount; ++v)
        if (const QuadVector* e = GetItem(v))
            for (int q : *e)
                if (q < 0 || q >= quadCount) return KChunkStream::kErrValue;
    return 0;
}

}  // namespace DorvantaSDK
