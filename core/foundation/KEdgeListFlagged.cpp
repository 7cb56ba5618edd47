#include "core/foundation/KEdgeListFlagged.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "core/foundation/KChunkStream.h"
#include "core/foundation/KCoreSettings.h"
#include "core/foundation/KEdgeList.h"
#include "core/foundation/KFlatVertAdjacency.h"
#include "core/foundation/KFreshPages.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KParallelFor.h"

namespace DorvantaSDK {

namespace {
enum : uint16_t {
    kTagList = 1830,
    kTagRecords = 1831,
    kTagFaceEdges = 1832,
};
}

namespace {
// The records one part of the construction makes, numbered from `number`:
// written into room entries of the shared block while they fit, then into a
// block of the run's own.
class RecordRun {
public:
    typedef KEdgeListFlagged::KEdgeRecord Record;
    RecordRun(Record* at, size_t room, size_t number) : number(number), at(at), room(room) {}
    size_t size() const { return n; }
    Record& operator[](size_t i) { return at[i]; }
    const Record* data() const { return at; }
    bool Spilled() const { return spilled; }
    // A new zeroed record at the end.
    Record& Add()
    {
        if (!spilled && n == room) {
            own.reserve(std::max<size_t>(2 * room, 64));
            own.assign(at, at + n);
            spilled = true;
        }
        if (spilled) {
            own.emplace_back();
            at = own.data();
            ++n;
            return own.back();
        }
        Record* r = new (at + n) Record();
        ++n;
        return *r;
    }
    const size_t number;

private:
    Record* at;
    size_t room;
    size_t n = 0;
    bool spilled = false;
    std::vector<Record> own;
};
}  // namespace

KEdgeListFlagged::KEdgeListFlagged() {}

// Each face edge belongs to its lower vertex; the records of one vertex are
// made from its face edges in face order, and the vertices' records follow
// each other in vertex order, so no search ever leaves the edges of the
// lower vertex. The vertices are independent of each other: they are grouped
// on the worker pool, one part of the vertex range per worker, and every part
// is numbered from where the parts before it end; a mesh of fewer than
// GetQuadLevelParallelItems() faces is grouped on the calling thread.
KEdgeListFlagged::KEdgeListFlagged(const KMesh* mesh, const void*, const void*) {
    if (!mesh) return;
    const int nv = mesh->GetVertCount();
    const int nf = mesh->GetFaceCount();
    if (nv <= 0 || nf <= 0) return;
    const int grain = 8192;
    const bool inOrder = nf < GetQuadLevelParallelItems();

    // The mesh's own faces, read once (a subdivided mesh maps every access);
    // a plain mesh's face array is read where it is.
    std::vector<KMeshFace> copied;
    const KMeshFace* faces = typeid(*mesh) == typeid(KMesh) ? mesh->GetFaces() : nullptr;
    if (!faces) {
        copied.resize((size_t)nf);
        KParallelFor(nf, grain, [&](int b, int e) {
            for (int f = b; f < e; ++f) copied[f] = *mesh->GetFace(f);
        });
        faces = copied.data();
    }
    // The lower vertex of edge j of face f; -1 for an edge with a corner out
    // of range, which gets no record.
    // When every corner is in range (the usual case, checked once) the
    // lower vertex is the smaller corner, without checks per edge.
    std::atomic<bool> inRange(true);
    KParallelFor(nf, grain, [&](int b, int e) {
        bool ok = true;
        for (int f = b; f < e; ++f)
            for (int c = 0; c < 3; ++c) ok &= (unsigned)faces[f].v[c] < (unsigned)nv;
        if (!ok) inRange.store(false, std::memory_order_relaxed);
    });
    const bool checked = !inRange.load();
    auto lowerOf = [checked, nv](const KMeshFace& face, int j) {
        const int a = face.v[j], b = face.v[j == 2 ? 0 : j + 1];
        if (checked && ((unsigned)a >= (unsigned)nv || (unsigned)b >= (unsigned)nv)) return -1;
        return a < b ? a : b;
    };
    auto lower = [&](int f, int j) { return lowerOf(faces[f], j); };
    // Per vertex, the faces that hold an edge whose lower vertex it is, in
    // increasing order; with the edges in corner order within a face this is
    // the order in which a walk over all faces meets them.
    const KFlatVertAdjacency byLower(nv, nf, lower, inOrder);

    // Appends the records of vertex v to out and points its face edges at
    // them, as out's first number plus their positions in out. A face edge
    // joins its pair's record, or makes it: each vertex pair has one record,
    // also when three or more faces share it (the faces after the second add
    // only their marks), so that subdivision gives the edge one new vertex
    // that all its faces share. A second record would be a second new vertex
    // in the same place, which no face uses and which smoothing and strokes
    // would move apart from the one the faces use. Records are only ever
    // appended, so a pair's record is known when the face edge is met.
    auto group = [&](int v, RecordRun& out) {
        const size_t first = out.size();
        const size_t none = (size_t)-1;
        // One bit per low six bits of the other vertices of v's records, and
        // the first record made under each bit: a pair whose bit is clear has
        // no record yet, and a pair met again is mostly found in its bit's
        // slot without a search. A bit two pairs share searches the records.
        uint64_t made = 0;
        size_t slot[64];
        int n = 0;
        const int* fs = byLower.GetFaces(v, n);
        for (int k = 0; k < n; ++k) {
            const KMeshFace& face = faces[fs[k]];
            for (int j = 0; j < 3; ++j) {
                if (lowerOf(face, j) != v) continue;
                const int a = face.v[j], b = face.v[j == 2 ? 0 : j + 1];
                // Every record of v joins v to one other vertex (v is the
                // lower of its two): a record holds this edge's pair exactly
                // when its other vertex is this edge's.
                const int other = a ^ b ^ v;
                uint8_t bits = 0;
                if (face.flags & (KMeshFace::kEdge0 << j)) bits |= kMarked;
                if (face.flags & (KMeshFace::kDiag0 << j)) bits |= kDiagonal;
                size_t pair = none;
                const int h = other & 63;
                const uint64_t bit = uint64_t(1) << h;
                if (!(made & bit)) {
                    made |= bit;
                    slot[h] = out.size();
                } else if ((out[slot[h]].a ^ out[slot[h]].b ^ v) == other) {
                    pair = slot[h];
                } else {
                    for (size_t r = first; r < out.size(); ++r)
                        if ((out[r].a ^ out[r].b ^ v) == other) {
                            pair = r;
                            break;
                        }
                }
                if (pair == none) {
                    pair = out.size();
                    // Made in place, zeroed (pad bytes too): a record
                    // assembled on the stack and copied in waited for its
                    // own field stores on every copy.
                    KEdgeRecord& rec = out.Add();
                    rec.a = a;
                    rec.b = b;
                    rec.face0 = fs[k];
                    rec.flags = bits;
                } else if (!(out[pair].flags & kTwoFaces)) {
                    out[pair].face1 = fs[k];
                    out[pair].flags |= bits | kTwoFaces;
                } else {
                    out[pair].flags |= bits;
                }
                faceEdges[fs[k]].e[j] = (int32_t)(out.number + pair);
            }
        }
    };

    // Each face edge has one lower vertex, so the parts write disjoint
    // entries of the face table.
    KAssignFresh(faceEdges, (size_t)nf, KFaceEdges{{-1, -1, -1}});
    // Parts of about equal numbers of face entries: the vertices that
    // create edges are not spread evenly over the index range.
    const int* entries0 = nullptr;
    {
        int n = 0;
        entries0 = byLower.GetFaces(0, n);
    }
    auto entriesBefore = [&](int v) -> long long {
        if (v >= nv) {
            int n = 0;
            const int* last = byLower.GetFaces(nv - 1, n);
            return (last - entries0) + n;
        }
        int n = 0;
        return byLower.GetFaces(v, n) - entries0;
    };
    const std::vector<int> bounds = inOrder ? std::vector<int>{0, nv} : KSplitParts(nv, grain, entriesBefore);
    const int parts = (int)bounds.size() - 1;
    // One block with room for a record per place of the lists above (a
    // vertex's lists have a place for every face edge whose lower vertex it
    // is, and a record is made by one of them): each part writes its records
    // from its first place on, and the parts then close up in order, so no
    // record is written twice but those that move down. Pages the records
    // never reach are never touched. Should a part ever find more records
    // than places, it goes on in a block of its own.
    const size_t room = std::max<long long>(entriesBefore(nv), 1);
    records = static_cast<KEdgeRecord*>(std::malloc(room * sizeof(KEdgeRecord)));
    if (!records) throw std::bad_alloc();
    std::vector<RecordRun> runs;
    runs.reserve((size_t)parts);
    for (int p = 0; p < parts; ++p) {
        const size_t at = (size_t)entriesBefore(bounds[p]);
        runs.emplace_back(records + at, (size_t)entriesBefore(bounds[p + 1]) - at, at);
    }
    KParallelFor(parts, 1, [&](int pb, int pe) {
        for (int p = pb; p < pe; ++p)
            for (int v = bounds[p]; v < bounds[p + 1]; ++v) group(v, runs[(size_t)p]);
    });
    bool spilled = false;
    for (const RecordRun& run : runs) spilled = spilled || run.Spilled();
    // Where each part's records end up.
    std::vector<size_t> to((size_t)parts + 1, 0);
    for (int p = 0; p < parts; ++p) to[(size_t)p + 1] = to[(size_t)p] + runs[(size_t)p].size();
    recordCount = to[(size_t)parts];
    if (!spilled) {
        // Part p moves down to where the parts before it end; it never reaches
        // the next part's records, whose place is past all of p's room.
        for (int p = 1; p < parts; ++p)
            if (to[(size_t)p] != runs[(size_t)p].number && runs[(size_t)p].size())
                std::memmove(static_cast<void*>(records + to[(size_t)p]), runs[(size_t)p].data(),
                             runs[(size_t)p].size() * sizeof(KEdgeRecord));
    } else {
        KEdgeRecord* whole = static_cast<KEdgeRecord*>(std::malloc(std::max<size_t>(recordCount, 1) * sizeof(KEdgeRecord)));
        if (!whole) throw std::bad_alloc();
        for (int p = 0; p < parts; ++p)
            if (runs[(size_t)p].size())
                std::memcpy(static_cast<void*>(whole + to[(size_t)p]), runs[(size_t)p].data(),
                            runs[(size_t)p].size() * sizeof(KEdgeRecord));
        std::free(records);
        records = whole;
    }
    runs.clear();
    // The room past the last record goes back unread.
    if (!spilled && recordCount < room)
        if (void* fitted = std::realloc(records, std::max<size_t>(recordCount, 1) * sizeof(KEdgeRecord)))
            records = static_cast<KEdgeRecord*>(fitted);
    KParallelFor(parts, 1, [&](int pb, int pe) {
        for (int p = pb; p < pe; ++p) {
            for (size_t r = to[(size_t)p]; r < to[(size_t)p + 1]; ++r) records[r].index = (int32_t)r;
            // The face edges counted from the part's first entry.
            const int32_t down = (int32_t)((size_t)entriesBefore(bounds[p]) - to[(size_t)p]);
            if (down == 0) continue;
            for (int v = bounds[p]; v < bounds[p + 1]; ++v) {
                int n = 0;
                const int* fs = byLower.GetFaces(v, n);
                for (int k = 0; k < n; ++k)
                    for (int j = 0; j < 3; ++j)
                        if (lowerOf(faces[fs[k]], j) == v) faceEdges[fs[k]].e[j] -= down;
            }
        }
    });
}

KEdgeListFlagged::~KEdgeListFlagged() { std::free(records); }

int KEdgeListFlagged::Write(KChunkStream& s) const {
    int rc;
    if ((rc = s.BeginChunk(kTagList))) return rc;
    if (recordCount &&
        (rc = s.WriteMemberData(kTagRecords, records, (uint32_t)(recordCount * sizeof(KEdgeRecord)), 4)))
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
            const size_t n = bytes / sizeof(KEdgeRecord);
            KEdgeRecord* read = static_cast<KEdgeRecord*>(std::malloc(n * sizeof(KEdgeRecord)));
            if (!read) {
                std::free(block);
                return KChunkStream::kErrNoMemory;
            }
            std::memcpy(static_cast<void*>(read), block, n * sizeof(KEdgeRecord));
            std::free(records);
            records = read;
            recordCount = n;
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
            if (e < 0 || e >= (int)recordCount) return KChunkStream::kErrValue;
    return 0;
}

}  // namespace DorvantaSDK
