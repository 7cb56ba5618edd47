// The per-processor passes of a brush stroke. Each entry walks only its own
// range of the step's vertex or face list and reads the step's settings
// record (taken on the main thread before the run): no entry calls the host
// or a settings getter, and no lock is taken.

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <thread>
#include <type_traits>

#include <emmintrin.h>

#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "display/core/KStepPhases.h"
#include "core/engine/KStrokeSettings.h"
#include "core/engine/KStrokeThreadData.h"
#include "core/engine/KBrushVolume.h"
#include "core/foundation/KAdjFaceList.h"
#include "core/foundation/KAdjVertList.h"
#include "core/foundation/KColorSmoother.h"
#include "core/foundation/KFlatVertAdjacency.h"
#include "core/foundation/KGeometry.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KMeshSmoother.h"
#include "core/foundation/KScalarSmoother.h"
#include "core/subdiv/KColorDelta.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/foundation/KSubdivMeshI.h"
#include "core/subdiv/KUVSubdivChannel.h"
#include "display/core/KDisplayCache.h"
#include "core/foundation/KFalloffCache.h"
#include "maps/core/KMaterial.h"
#include "maps/core/KMaterialSet.h"
#include "maps/core/KPattern.h"
#include "maps/core/KTexture.h"

namespace DorvantaSDK {

namespace {

// Texels of overlapping UV islands may be reached by two workers: their
// weights are read and written atomically (either value may stay).
inline float LoadTexel(const float* w) { float v; __atomic_load(w, &v, __ATOMIC_RELAXED); return v; }
inline void StoreTexel(float* w, float v) { __atomic_store(w, &v, __ATOMIC_RELAXED); }

inline bool Skipped(const KStrokeThreadData& d, const KMeshObject* object, int v)
{
    return d.selectionOnly && object && !object->IsVertSelected(v);
}

// True when the weight of list position p is the gathering's stored one:
// VertexWeight and ColorWeight (with stored) then read no position.
inline bool WeighedFromStore(const KStrokeThreadData& d, uint32_t p)
{
    return d.useStoredWeights && d.storedWeights && p < d.storedWeights->size();
}

// The geometry or stencil weight of vertex v at list position p.
float VertexWeight(const KStrokeThreadData& d, const KStrokeSettings& s, const KNode* node, uint32_t p, int v,
                   const KPoint3& pos, const KPoint3& centre, bool geometry, bool cut)
{
    float w;
    if (WeighedFromStore(d, p)) {
        w = (*d.storedWeights)[p];
        if (geometry && d.projectedPattern && s.hasStencilProjection && s.pattern) {
            KPoint2 uv;
            w *= s.StencilCoords(v, uv) && s.ProjectedPatternUV(uv) ? s.pattern->SampleMap(uv.x, uv.y) : 0.0f;
        }
    } else if (d.patternUVChannel) {
        w = node->GetGeomWeightUV(s, pos, centre, node->GetVertexUVMap(v));
    } else {
        w = node->GetGeomWeight(s, v, pos, centre);
    }
    if (w > 0.0f) w *= s.DynMaskAt(v);
    if (cut && w > 1.0f) w = 1.0f;
    if (geometry && d.useStencil) {
        const KColorDelta* colors = node->GetColorDelta();
        if (colors && !colors->IsStencilEmpty()) w *= 1.0f - colors->GetStencil(v);
    }
    return w;
}

float ColorWeight(const KStrokeThreadData& d, const KStrokeSettings& s, const KNode* node, uint32_t p, int v,
                  const KPoint3& pos, const KPoint3& centre, bool stored)
{
    float w;
    if (stored && WeighedFromStore(d, p))
        w = (*d.storedWeights)[p];
    else if (d.patternUVChannel)
        w = node->GetColorWeightUV(s, pos, centre, node->GetVertexUVMap(v));
    else
        w = node->GetColorWeight(s, pos, centre);
    if (w > 0.0f) w *= s.DynMaskAt(v);
    return std::min(w, 1.0f);
}

// The smoothing channel: 0 positions, 1 colours, 2 stencil, -1 none.
int Channel(const KStrokeThreadData& d)
{
    if (d.affectGeometry) return 0;
    if (d.affectVertColor) return 1;
    if (d.affectStencil) return 2;
    return -1;
}

// The smoothing buffers of a record's channel; ok when the channel's
// buffer exists.
struct SmoothBuffers {
    int ch;
    KPoint3* pos;
    KPoint3* col;
    float* alpha;  // beside col; may be missing
    float* st;
    bool ok;
    explicit SmoothBuffers(const KStrokeThreadData& d);
};

KPoint3* PositionBuffer(KNode* node)
{
    KMeshSmoother* m = node->GeometrySmootherRef();
    return m ? m->GetValues() : nullptr;
}
KPoint3* ColorBuffer(KNode* node)
{
    KColorSmoother* c = node->ColorSmootherRef();
    return c ? c->GetValues() : nullptr;
}
float* AlphaBuffer(KNode* node)
{
    KColorSmoother* c = node->ColorSmootherRef();
    return c ? c->GetAlphas() : nullptr;
}
float* StencilBuffer(KNode* node)
{
    KScalarSmoother* c = node->StencilSmootherRef();
    return c ? c->GetValues() : nullptr;
}

SmoothBuffers::SmoothBuffers(const KStrokeThreadData& d)
    : ch(Channel(d)),
      pos(PositionBuffer(d.node)),
      col(ColorBuffer(d.node)),
      alpha(AlphaBuffer(d.node)),
      st(StencilBuffer(d.node))
{
    ok = ch >= 0 && (ch != 0 || pos) && (ch != 1 || col) && (ch != 2 || st);
}

}  // namespace

// ------------------------------------------------------------ smoothing

namespace {

// Walks the record's range of the vertex list with the smoothing buffers of
// its channel: fn(buffers, local index, vertex) for every listed vertex
// that the scratch holds.
template <class Fn>
void WalkSmoothRange(KStrokeThreadData* d, Fn fn)
{
    if (!d || !d->node || !d->vertList || !d->newPositions || !d->newValues) return;
    const SmoothBuffers b(*d);
    if (!b.ok) return;
    const uint32_t n = std::min(d->vertCount, d->meshVertCount);
    for (uint32_t i = 0; i < n; ++i) {
        const int v = (*d->vertList)[d->vertStart + i];
        if (v >= 0 && uint32_t(v) < d->meshVertCount) fn(b, i, v);
    }
}


}  // namespace

namespace {

// A mean's status is kSmoothMean plus flags: kTermsFull when they are face
// terms of positions none of whose two neighbours is left out (every face
// term of three points), kTermsListed when every term names a listed
// vertex (none a ring entry).
enum : int8_t { kSmoothSkip = 0, kSmoothKeep = 1, kSmoothMean = 2 };
enum : int8_t { kTermsFull = 1, kTermsListed = 2 };
// Term kinds; kListTerms marks terms of the step form, which name list
// positions (and ring entries) or, with kSlotTerms, the stroke's slots of
// the vertices (SmoothValues::bySlot); with kByteTerms list terms of
// positions name a list position by its value's byte offset.
enum { kFaceTerms = 1, kNeighbourTerms = 2, kListTerms = 4, kSlotTerms = 8, kByteTerms = 16 };
// How a pass finds an entry's own value: by mesh vertex (0), by list
// position (1) or by the stroke's slot of its vertex.
enum { kSelfBySlot = 2 };

// How a term names the value it reads. By mesh vertex: the vertex itself.
// By list position (a step with SmoothValues): the vertex's position in
// the step's list when it is listed, else -2 - its entry in the record's
// ring, a copy of its buffer value (unlisted vertices keep theirs for the
// whole step).
struct MeshRefs {
    int operator()(int v) const { return v; }
};

// Notes the chunks that the terms of a step's entries read (by list
// position), per chunk of the entries, in the chunk's row of chunkReads;
// rows shared with the neighbouring records are or'ed in atomically. The
// terms are noted as they are found, while they are at hand; a term marks
// its chunk with a plain byte store (an or into the row's words would make
// every term wait for the one before it in the same word), and the bytes
// become the row's bits once per row.
class ChunkReads {
public:
    explicit ChunkReads(KStrokeThreadData::SmoothValues& sv)
        : m_sv(sv), m_shift(sv.chunkShift), m_count(sv.chunkWords <= 4 ? sv.chunkCount : 0)
    {
    }
    ~ChunkReads() { Flush(); }
    // The terms [t, end) of the entry at list position p.
    void Note(uint32_t p, const int32_t* t, const int32_t* end)
    {
        const uint32_t c = p >> m_shift;
        if (c >= m_count) return;
        if (c != m_row) {
            Flush();
            m_row = c;
        }
        for (; t < end; ++t) {
            const uint32_t k = uint32_t(*t) >> m_shift;
            if (*t >= 0 && k < m_count) m_seen[k] = 1;
        }
    }
    void Flush()
    {
        if (m_row == UINT32_MAX) return;
        uint64_t row[4] = {0, 0, 0, 0};
        for (uint32_t k = 0; k < m_count; ++k) {
            row[k >> 6] |= uint64_t(m_seen[k]) << (k & 63);
            m_seen[k] = 0;
        }
        const uint32_t words = m_sv.chunkWords;
        uint64_t* out = m_sv.chunkReads.data() + size_t(m_row) * words;
        for (uint32_t w = 0; w < words; ++w)
            if (row[w]) __atomic_fetch_or(out + w, row[w], __ATOMIC_RELAXED);
        m_row = UINT32_MAX;
    }

private:
    KStrokeThreadData::SmoothValues& m_sv;
    const uint32_t m_shift;
    const uint32_t m_count;  // 0: no chunks to note
    uint32_t m_row = UINT32_MAX;
    uint8_t m_seen[256] = {};
};

struct ListRefs {
    KStrokeThreadData& d;
    const SmoothBuffers& b;
    const int* slots;
    uint32_t slotBase;
    uint32_t listSize;
    ChunkReads* notes;
    int scale;  // 1, or the size of a value for terms by byte offset
    int operator()(int v) const
    {
        const uint32_t s = uint32_t(slots[v]) - slotBase;
        if (s < listSize) return int(s) * scale;
        d.smoothRingVec.push_back(b.ch == 0 ? b.pos[v] : b.ch == 1 ? b.col[v] : KPoint3());
        d.smoothRingVal.push_back(b.ch == 1 ? (b.alpha ? b.alpha[v] : 0.0f) : b.ch == 2 ? b.st[v] : 0.0f);
        return -2 - int(d.smoothRingVal.size() - 1);
    }
};

// The terms the step before found for the vertices of a record's range,
// met in increasing vertex order: a forward walk of the step's list.
class KeptCursor {
public:
    KeptCursor(const KStrokeThreadData::SmoothValues& sv, int firstVert)
        : m_sv(sv), m_order(sv.keptOrder.data()), m_n(sv.keptOrder.size())
    {
        m_q = size_t(std::lower_bound(sv.keptOrder.begin(), sv.keptOrder.end(), firstVert) - sv.keptOrder.begin());
    }
    // The kept terms of vertex v ([t, t + n)) and their flags; null when
    // the step before did not list v or took no mean at it.
    const int32_t* Find(int v, int& n, int& flags)
    {
        while (m_q < m_n && m_order[m_q] < v) ++m_q;
        if (m_q >= m_n || m_order[m_q] != v) return nullptr;
        const std::vector<KStrokeThreadData::SmoothValues::KeptTerms>& kept = m_sv.kept;
        while (m_j < kept.size() && kept[m_j].start + kept[m_j].status.size() <= m_q) ++m_j;
        if (m_j >= kept.size() || kept[m_j].start > m_q) return nullptr;
        const KStrokeThreadData::SmoothValues::KeptTerms& k = kept[m_j];
        const size_t i = m_q - k.start;
        if (k.status[i] < kSmoothMean) return nullptr;
        flags = k.status[i] - kSmoothMean;
        n = int(k.starts[i + 1] - k.starts[i]);
        return k.terms.data() + k.starts[i];
    }

private:
    const KStrokeThreadData::SmoothValues& m_sv;
    const int* m_order;
    size_t m_n;
    size_t m_q = 0;
    size_t m_j = 0;
};

// The stroke's slot of vertex v, given now when it has none. A slot given
// to a vertex the step does not list (init: its buffer value) holds that
// value in both generations. Slots are given on the workers: a vertex read
// by two records takes the slot of the first, and the other gives its own
// up.
constexpr int kSlotBlock = 256;

inline int SlotOf(KStrokeThreadData& d, KStrokeThreadData::SmoothValues& sv, int v, const KPoint3* init)
{
    int s = __atomic_load_n(&sv.local[size_t(v)], __ATOMIC_ACQUIRE);
    if (s >= 0) return s;
    if (d.smoothSlotNext == d.smoothSlotEnd) {
        d.smoothSlotNext = sv.localCount.fetch_add(kSlotBlock, std::memory_order_relaxed);
        d.smoothSlotEnd = d.smoothSlotNext + kSlotBlock;
    }
    const int fresh = d.smoothSlotNext++;
    int expected = -1;
    if (__atomic_compare_exchange_n(&sv.local[size_t(v)], &expected, fresh, false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE)) {
        sv.localVerts[fresh] = v;
        if (init) sv.slotValues[0][fresh] = sv.slotValues[1][fresh] = KSmoothValue(*init);
        return fresh;
    }
    sv.localVerts[fresh] = -1;
    return expected;
}

// Terms of a step whose values are kept by slot: every vertex, listed or
// not, names its slot as the byte offset of the slot's value (the slot
// times kSlotBytes), which a pass adds to the generation's address as it
// is: no scaling of every term's index in the passes' inner loops.
constexpr int kSlotBytes = int(sizeof(KSmoothValue));
static_assert(kSlotBytes == 16, "a slot's value is one vector register");

struct SlotRefs {
    KeptCursor* kept;  // the step before's terms, when kept
    KStrokeThreadData* d;
    const KPoint3* buffer;  // the smoothing buffer's positions
    int operator()(int v) const { return SlotOf(*d, *d->smoothValues, v, buffer + v) * kSlotBytes; }
};

// The terms kept from the step before for vertex v, when there are.
template <class Refs>
inline const int32_t* KeptTermsOf(const Refs&, int, int&, int&)
{
    return nullptr;
}
inline const int32_t* KeptTermsOf(const SlotRefs& ref, int v, int& n, int& flags)
{
    return ref.kept ? ref.kept->Find(v, n, flags) : nullptr;
}

// The chunk notes of terms by list position; terms by mesh vertex have none.
inline ChunkReads* NotesOf(const MeshRefs&) { return nullptr; }
inline ChunkReads* NotesOf(const SlotRefs&) { return nullptr; }
inline ChunkReads* NotesOf(const ListRefs& ref) { return ref.notes; }

// Fills the record's term lists for its range: fn(i, v) appends the terms
// of every valid vertex v at range entry i, which takes the mean of them,
// or is kept as it is when fn appends none; fn returns the flags of the
// terms it appended (kTermsFull, kTermsListed). False (nothing to do) when
// the walk of the range would find nothing either. Notes (when given) learn
// every entry's terms as they are found.
template <class Fn>
bool CollectTerms(KStrokeThreadData* d, const SmoothBuffers& b, ChunkReads* notes, Fn fn)
{
    if (!d->vertList || !d->newPositions || !d->newValues || !b.ok) return false;
    const uint32_t n = std::min(d->vertCount, d->meshVertCount);
    d->smoothTermBase = nullptr;
    d->smoothStatus.assign(n, kSmoothSkip);
    d->smoothStarts.assign(size_t(n) + 1, 0);
    d->smoothTerms.clear();
    d->smoothTerms.reserve(size_t(n) * 6);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t start = uint32_t(d->smoothTerms.size());
        d->smoothStarts[i] = start;
        const int v = (*d->vertList)[d->vertStart + i];
        if (v < 0 || uint32_t(v) >= d->meshVertCount) continue;
        const int flags = fn(i, v);
        const uint32_t end = uint32_t(d->smoothTerms.size());
        d->smoothStatus[i] = end > start ? int8_t(kSmoothMean + flags) : int8_t(kSmoothKeep);
        if (notes && end > start)
            notes->Note(d->vertStart + i, d->smoothTerms.data() + start, d->smoothTerms.data() + end);
    }
    d->smoothStarts[n] = uint32_t(d->smoothTerms.size());
    return true;
}

// The faces of vertex v in the record's vertex-face lists, from their flat
// copy when the record has one; null when v has no list there.
const int* VertFaces(const KStrokeThreadData& d, int v, int& n)
{
    n = 0;
    if (d.flatVertFaces) {
        if (v < 0 || v >= d.flatVertFaces->GetVertCount()) return nullptr;
        return d.flatVertFaces->GetFaces(v, n);
    }
    const int_array* faces = v < d.vertFaces->GetVertCount() ? d.vertFaces->GetItem(v) : nullptr;
    if (!faces) return nullptr;
    n = int(faces->GetCount());
    return faces->data;
}

// The terms of a vertex's n face pairs p into out (2n of them): -1 for an
// edge left out, else the neighbour's reference; the flags say whether
// every pair gave both terms and whether none is a ring entry.
template <class Refs>
int PairTerms(const int32_t* p, int n, const Refs& ref, int32_t* out)
{
    bool full = true, listed = true;
    for (int k = 0; k < 2 * n; ++k) {
        const int r = p[k] < 0 ? -1 : ref(p[k]);
        full = full && r != -1;
        listed = listed && r >= -1;
        out[k] = r;
    }
    return (full ? kTermsFull : 0) | (listed ? kTermsListed : 0);
}

// Face smoothing terms: per used face the two face neighbours whose joining
// edge is not a source quad's diagonal (-1 for the others) for positions,
// or the three corners for colours and stencil.
template <class Refs>
bool FindFaceTerms(KStrokeThreadData* d, const SmoothBuffers& b, const Refs& ref)
{
    if (!d || !d->node || !d->vertFaces) return false;
    const KSubdivMesh* mesh = d->node->GetDeltaMesh();
    if (!mesh) return false;
    const int faceCount = mesh->GetFaceCount();
    // A level's faces are stored one after the other: indexed directly when
    // the first and the last are where that puts them.
    const KMeshFace* run = KSmoothFacePairs::FaceRun(mesh);
    std::vector<int32_t>& terms = d->smoothTerms;
    KSmoothFacePairs* pairs =
        d->smoothValues && d->smoothValues->listedOnce ? &d->smoothValues->facePairs : nullptr;
    if (b.ch == 0 && run && d->flatVertFaces && pairs &&
        pairs->IsFor(d->flatVertFaces, run, faceCount, int(d->meshVertCount))) {
        // The same terms from the stroke's table, one run per vertex.
        return CollectTerms(d, b, NotesOf(ref), [&](uint32_t, int v) {
            int n = 0, flags = 0;
            if (const int32_t* k = KeptTermsOf(ref, v, n, flags)) {
                terms.insert(terms.end(), k, k + n);
                return flags;
            }
            const int32_t* p = pairs->GetPairs(v, n);
            const size_t at = terms.size();
            terms.resize(at + 2 * size_t(n));
            return PairTerms(p, n, ref, terms.data() + at);
        });
    }
    return CollectTerms(d, b, NotesOf(ref), [&](uint32_t, int v) {
        int kn = 0, kflags = 0;
        if (const int32_t* k = KeptTermsOf(ref, v, kn, kflags)) {
            terms.insert(terms.end(), k, k + kn);
            return kflags;
        }
        // Lists made for another mesh (a level or mode switched in the
        // stroke) are not followed past their ends.
        int count = 0;
        const int* faces = VertFaces(*d, v, count);
        if (!faces || count < 3) return 0;
        bool full = b.ch == 0, listed = true;
        for (int k = 0; k < count; ++k) {
            const int fi = faces[k];
            const KMeshFace* f = fi >= 0 && fi < faceCount ? (run ? run + fi : mesh->GetFace(fi)) : nullptr;
            if (!f || uint32_t(f->v[0]) >= d->meshVertCount || uint32_t(f->v[1]) >= d->meshVertCount ||
                uint32_t(f->v[2]) >= d->meshVertCount)
                continue;
            if (b.ch == 0) {
                const int corner = f->v[0] == v ? 0 : (f->v[1] == v ? 1 : 2);
                const unsigned edgeBit[3] = {0x08, 0x10, 0x20};
                const bool diagNext = (f->flags & edgeBit[corner]) != 0;            // edge v - next
                const bool diagPrev = (f->flags & edgeBit[(corner + 2) % 3]) != 0;  // edge prev - v
                full = full && !diagNext && !diagPrev;
                const int r0 = diagNext ? -1 : ref(f->v[(corner + 1) % 3]);
                const int r1 = diagPrev ? -1 : ref(f->v[(corner + 2) % 3]);
                listed = listed && r0 >= -1 && r1 >= -1;
                terms.push_back(r0);
                terms.push_back(r1);
            } else {
                for (int c = 0; c < 3; ++c) terms.push_back(ref(f->v[c]));
            }
        }
        return (full ? kTermsFull : 0) | (listed && b.ch == 0 ? kTermsListed : 0);
    });
}

// Face terms of positions by slot from the stroke's table (pairs): a
// vertex's terms are written the first time a step of the stroke lists it
// and read in place by every later one. The same terms, in the same order
// and with the same flags, as the pair form of FindFaceTerms gives.
bool TableFaceTerms(KStrokeThreadData* d, KSmoothFacePairs& pairs, const SlotRefs& ref)
{
    const uint32_t n = std::min(d->vertCount, d->meshVertCount);
    int32_t* table = pairs.GetTermBase();
    d->smoothTerms.clear();
    d->smoothStatus.assign(n, kSmoothSkip);
    d->smoothStarts.assign(size_t(n) + 1, 0);
    d->smoothEnds.assign(n, 0);
    const int* list = d->vertList->data() + d->vertStart;
    for (uint32_t i = 0; i < n; ++i) {
        const int v = list[i];
        if (v < 0 || uint32_t(v) >= d->meshVertCount) continue;
        int count = 0;
        const int32_t* p = pairs.GetPairs(v, count);
        if (count == 0) {
            d->smoothStatus[i] = kSmoothKeep;
            continue;
        }
        const uint32_t start = pairs.TermStart(v);
        int flags = 0;
        if (!pairs.HasTerms(v, flags)) {
            // Every term names a slot (none a ring entry).
            flags = PairTerms(p, count, ref, table + start) | kTermsListed;
            pairs.MarkTerms(v, flags);
        }
        d->smoothStatus[i] = int8_t(kSmoothMean + flags);
        d->smoothStarts[i] = start;
        d->smoothEnds[i] = start + 2 * uint32_t(count);
    }
    d->smoothTermBase = table;
    return true;
}

// Neighbour smoothing terms: the neighbours inside the level, and how far
// their display normals agree with the vertex's.
template <class Refs>
bool FindNeighbourTerms(KStrokeThreadData* d, const SmoothBuffers& b, const Refs& ref)
{
    if (!d || !d->node || !d->vertNeighbours) return false;
    const KDisplayCache* cache = d->node->GetDisplayCache();
    // The cache's normals as GetVertNormal gives them, from one array.
    const KPoint3* normals = cache ? cache->GetVertNormal(0) : nullptr;
    const int normalCount = normals ? cache->GetVertCount() : 0;
    auto normalOf = [&](int v) { return v >= 0 && v < normalCount ? normals + v : nullptr; };
    d->smoothOwnShare.assign(std::min(d->vertCount, d->meshVertCount), -1.0f);
    std::vector<int32_t>& terms = d->smoothTerms;
    return CollectTerms(d, b, NotesOf(ref), [&](uint32_t i, int v) {
        int kn = 0, kflags = 0;
        if (const int32_t* k = KeptTermsOf(ref, v, kn, kflags)) {
            // The same neighbours in the same order; only how far their
            // normals agree is found again.
            const KPoint3* nv = normalOf(v);
            float agree = 0.0f;
            // Kept terms are slots' byte offsets.
            const int* verts = d->smoothValues->localVerts.get();
            for (int t = 0; t < kn; ++t) {
                const KPoint3* nc = normalOf(verts[k[t] / kSlotBytes]);
                float a = nv && nc ? nc->Dot(*nv) : 0.0f;
                agree += std::min(1.0f, std::max(0.0f, a));
            }
            terms.insert(terms.end(), k, k + kn);
            if (agree > 0.0f) d->smoothOwnShare[i] = agree / float(kn);
            return kflags;
        }
        const KAdjVertList::VertVector* nb =
            v < d->vertNeighbours->GetVertCount() ? d->vertNeighbours->GetItem(v) : nullptr;
        bool keep = !nb || nb->empty();
        if (!keep && d->vertFaces) {
            int count = 0;
            if (VertFaces(*d, v, count) && count > 0) keep = count < 3 || size_t(count) < nb->size();
        }
        if (keep) return 0;
        const KPoint3* nv = normalOf(v);
        float agree = 0.0f;
        int j = 0;
        bool listed = true;
        for (int c : *nb) {
            if (c < 0 || uint32_t(c) >= d->meshVertCount) continue;
            const KPoint3* nc = normalOf(c);
            float k = nv && nc ? nc->Dot(*nv) : 0.0f;
            agree += std::min(1.0f, std::max(0.0f, k));
            const int r = ref(c);
            listed = listed && r >= 0;
            terms.push_back(r);
            ++j;
        }
        // The same for every pass: found once here.
        if (agree > 0.0f) d->smoothOwnShare[i] = agree / float(j);
        return listed ? kTermsListed : 0;
    });
}

bool FindTerms(KStrokeThreadData* d, int kind)
{
    if (!d) return false;
    const SmoothBuffers b(*d);
    return kind == kFaceTerms ? FindFaceTerms(d, b, MeshRefs()) : FindNeighbourTerms(d, b, MeshRefs());
}

// The record's terms of the given kind: those its prepare entry found for
// this step, or else found now.
bool HaveTerms(KStrokeThreadData* d, int kind)
{
    if (!d) return false;
    if (d->smoothTermsKind == kind && d->smoothTermsList == d->vertList &&
        d->smoothStatus.size() == std::min(d->vertCount, d->meshVertCount))
        return true;
    return FindTerms(d, kind);
}

// The values a pass reads, by term: the channel's smoothing buffer by mesh
// vertex, or one generation of the step's values by list position with
// the record's ring for unlisted vertices.
struct MeshValues {
    const KPoint3* vec;
    const float* val;
    explicit MeshValues(const SmoothBuffers& b)
        : vec(b.ch == 0 ? b.pos : b.col), val(b.ch == 1 ? b.alpha : b.st)
    {
    }
    const KPoint3& Vec(int v) const { return vec[v]; }
    float Val(int v) const { return val[v]; }
};

struct ListValues {
    const KSmoothValue* vec;
    const float* val;
    const KSmoothValue* ringVec;
    const float* ringVal;
    const KPoint3& Vec(int r) const { return r >= 0 ? vec[r].p : ringVec[-2 - r].p; }
    float Val(int r) const { return r >= 0 ? val[r] : ringVal[-2 - r]; }
    // The value of term r in a vector register (the fourth lane zero).
    __m128 Load(int r) const { return _mm_load_ps(&(r >= 0 ? vec[r] : ringVec[-2 - r]).p.x); }
    // The same for a term known to name a listed vertex.
    __m128 LoadListed(int r) const { return _mm_load_ps(&vec[r].p.x); }
    // The value of an entry's own vertex (named as its terms name theirs).
    __m128 LoadSelf(int r) const { return Load(r); }
};

// One generation of the positions by slot: terms name their slot's byte
// offset (SlotRefs), an entry's own vertex its slot.
struct SlotValues {
    const KSmoothValue* vec;
    const KPoint3& Vec(int slot) const { return vec[slot].p; }
    float Val(int) const { return 0.0f; }
    __m128 Load(int offset) const
    {
        return _mm_load_ps(reinterpret_cast<const float*>(reinterpret_cast<const char*>(vec) + offset));
    }
    __m128 LoadListed(int offset) const { return Load(offset); }
    __m128 LoadSelf(int slot) const { return _mm_load_ps(&vec[slot].p.x); }
};

// One generation of the positions by list position whose terms name a
// listed vertex by its value's byte offset (kByteTerms), an unlisted one by
// its ring entry; an entry's own vertex is its list position.
struct ListByteValues {
    const KSmoothValue* vec;
    const KSmoothValue* ringVec;
    const KPoint3& Vec(int p) const { return vec[p].p; }
    float Val(int) const { return 0.0f; }
    __m128 LoadListed(int offset) const
    {
        return _mm_load_ps(reinterpret_cast<const float*>(reinterpret_cast<const char*>(vec) + offset));
    }
    __m128 Load(int r) const { return r >= 0 ? LoadListed(r) : _mm_load_ps(&ringVec[-2 - r].p.x); }
    __m128 LoadSelf(int p) const { return _mm_load_ps(&vec[p].p.x); }
};

// Where a pass puts entry i's result: the record's scratch, or the next
// generation of the step's values from the record's range on.
template <class V>
struct ResultsOf {
    V* vec;
    float* val;
};
using Results = ResultsOf<KPoint3>;
using ListResults = ResultsOf<KSmoothValue>;

// Entry i's result put at its vertex's slot.
template <class V>
struct AtSlot {
    V* base;
    const int* list;  // the record's range of the list
    V& operator[](uint32_t i) const { return base[list[i]]; }
};
struct SlotResults {
    AtSlot<KSmoothValue> vec;
    AtSlot<float> val;
};

inline void Put(KPoint3& to, const KPoint3& value) { to = value; }
inline void Put(KSmoothValue& to, const KPoint3& value) { to.p = value; }

// Walks the record's terms of one kind for a pass over the entries
// [first, last): fn(i, self, begin, end) computes every entry that takes a
// mean; an entry kept as it is gets its current value. self names the entry's own vertex as its terms do. Ch is
// the channel and Alpha whether colours come with alpha, as constants, so
// that the inner loops test neither.
template <int Ch, bool Alpha, class Values, class Out, class Fn>
void WalkTerms(const KStrokeThreadData& d, const Values& x, const Out& out, int byList, uint32_t first,
               uint32_t last, Fn fn)
{
    const uint32_t n = std::min(last, uint32_t(d.smoothStatus.size()));
    const int32_t* terms = d.smoothTermBase ? d.smoothTermBase : d.smoothTerms.data();
    const uint32_t* starts = d.smoothStarts.data();
    // Terms in the stroke's table end where their entry says, the
    // record's own where the next entry's begin.
    const uint32_t* ends = d.smoothTermBase ? d.smoothEnds.data() : starts + 1;
    for (uint32_t i = first; i < n; ++i) {
        const int8_t status = d.smoothStatus[i];
        if (status == kSmoothSkip) continue;
        const int self = byList == kSelfBySlot ? d.smoothSelf[i]
                         : byList               ? int(d.vertStart + i)
                                                : (*d.vertList)[d.vertStart + i];
        if (status == kSmoothKeep) {
            if (Ch != 2) Put(out.vec[i], x.Vec(self));
            if (Ch == 2 || Alpha) out.val[i] = x.Val(self);
            continue;
        }
        fn(i, self, terms + starts[i], terms + ends[i]);
    }
}

// Entry i takes the mean of the channel's sums over count terms (positions
// or colours in the first sum, alpha or stencil in the second).
template <class Out>
inline void StoreMean(const Out& out, int ch, uint32_t i, const KPoint3& sum, float value, float count)
{
    if (ch != 2) Put(out.vec[i], sum / count);
    if (ch != 0) out.val[i] = value / count;
}

// The step's positions (the values by list position, 16 bytes each) sum
// and divide their three coordinates in one vector: every lane takes the
// operations of the plain form in the same order, so each coordinate is
// the float the plain form computes.
template <int Ch, class Values>
constexpr bool kVectorPass =
    Ch == 0 && (std::is_same<Values, ListValues>::value || std::is_same<Values, SlotValues>::value ||
                std::is_same<Values, ListByteValues>::value);

template <int Ch, bool Alpha, class Values, class Out>
void FacePass(const KStrokeThreadData& d, const Values& x, const Out& out, int byList, uint32_t first,
              uint32_t last)
{
    if constexpr (kVectorPass<Ch, Values>) {
        const __m128 counts[3] = {_mm_set1_ps(1.0f), _mm_set1_ps(2.0f), _mm_set1_ps(3.0f)};
        WalkTerms<Ch, Alpha>(d, x, out, byList, first, last,
                             [&](uint32_t i, int self, const int32_t* t, const int32_t* end) {
                                 const __m128 own = x.LoadSelf(self);
                                 __m128 sum = _mm_setzero_ps();
                                 // Two terms a face.
                                 const unsigned used = unsigned(end - t) / 2;
                                 const int flags = d.smoothStatus[i] - kSmoothMean;
                                 if (flags == (kTermsFull | kTermsListed)) {
                                     // No neighbour left out and none in the
                                     // ring: no test per term. Two faces a
                                     // round (their terms are independent;
                                     // the sum still takes them in order).
                                     for (; end - t >= 4; t += 4) {
                                         const __m128 term0 =
                                             _mm_add_ps(_mm_add_ps(own, x.LoadListed(t[0])), x.LoadListed(t[1]));
                                         const __m128 term1 =
                                             _mm_add_ps(_mm_add_ps(own, x.LoadListed(t[2])), x.LoadListed(t[3]));
                                         sum = _mm_add_ps(sum, _mm_div_ps(term0, counts[2]));
                                         sum = _mm_add_ps(sum, _mm_div_ps(term1, counts[2]));
                                     }
                                     for (; t < end; t += 2) {
                                         const __m128 term =
                                             _mm_add_ps(_mm_add_ps(own, x.LoadListed(t[0])), x.LoadListed(t[1]));
                                         sum = _mm_add_ps(sum, _mm_div_ps(term, counts[2]));
                                     }
                                 } else if (flags & kTermsFull) {
                                     for (; t < end; t += 2) {
                                         const __m128 term = _mm_add_ps(_mm_add_ps(own, x.Load(t[0])), x.Load(t[1]));
                                         sum = _mm_add_ps(sum, _mm_div_ps(term, counts[2]));
                                     }
                                 }
                                 for (; t < end; t += 2) {
                                     __m128 term = own;
                                     int m = 0;
                                     if (t[0] != -1) { term = _mm_add_ps(term, x.Load(t[0])); ++m; }
                                     if (t[1] != -1) { term = _mm_add_ps(term, x.Load(t[1])); ++m; }
                                     sum = _mm_add_ps(sum, _mm_div_ps(term, counts[m]));
                                 }
                                 _mm_store_ps(&out.vec[i].p.x, _mm_div_ps(sum, _mm_set1_ps(float(used))));
                             });
        return;
    }
    WalkTerms<Ch, Alpha>(d, x, out, byList, first, last, [&](uint32_t i, int self, const int32_t* t, const int32_t* end) {
        KPoint3 sum;
        float value = 0.0f;
        unsigned used = 0;
        if (Ch == 0) {
            // The mean of v and those face neighbours whose joining edge is
            // not the diagonal of a source quad, per face.
            const KPoint3 own = x.Vec(self);
            for (; t < end; t += 2, ++used) {
                KPoint3 term = own;
                int m = 1;
                if (t[0] != -1) { term += x.Vec(t[0]); ++m; }
                if (t[1] != -1) { term += x.Vec(t[1]); ++m; }
                sum += term / float(m);
            }
        } else if (Ch == 1) {
            for (; t < end; t += 3, ++used) {
                sum += (x.Vec(t[0]) + x.Vec(t[1]) + x.Vec(t[2])) * 0.33333334f;
                if (Alpha) value += (x.Val(t[0]) + x.Val(t[1]) + x.Val(t[2])) * 0.33333334f;
            }
        } else {
            for (; t < end; t += 3, ++used) value += (x.Val(t[0]) + x.Val(t[1]) + x.Val(t[2])) * 0.33333334f;
        }
        StoreMean(out, Ch, i, sum, value, float(used));
    });
}

template <int Ch, bool Alpha, class Values, class Out>
void NeighbourPass(const KStrokeThreadData& d, const Values& x, const Out& out, int byList, uint32_t first,
                   uint32_t last)
{
    const float* ownShare = d.smoothOwnShare.data();
    if constexpr (kVectorPass<Ch, Values>) {
        WalkTerms<Ch, Alpha>(d, x, out, byList, first, last,
                             [&](uint32_t i, int self, const int32_t* t, const int32_t* end) {
                                 __m128 sum = _mm_setzero_ps();
                                 const int j = int(end - t);
                                 if ((d.smoothStatus[i] - kSmoothMean) & kTermsListed)
                                     for (; t < end; ++t) sum = _mm_add_ps(sum, x.LoadListed(*t));
                                 else
                                     for (; t < end; ++t) sum = _mm_add_ps(sum, x.Load(*t));
                                 const __m128 count = _mm_set1_ps(float(j));
                                 const float m = ownShare[i];
                                 __m128 result = _mm_div_ps(sum, count);
                                 if (m >= 0.0f) {
                                     result = _mm_add_ps(_mm_mul_ps(result, _mm_set1_ps(1.0f - m)),
                                                         _mm_mul_ps(x.LoadSelf(self), _mm_set1_ps(m)));
                                 }
                                 _mm_store_ps(&out.vec[i].p.x, result);
                             });
        return;
    }
    WalkTerms<Ch, Alpha>(d, x, out, byList, first, last, [&](uint32_t i, int self, const int32_t* t, const int32_t* end) {
        KPoint3 sum;
        float value = 0.0f;
        const int j = int(end - t);
        for (; t < end; ++t) {
            if (Ch != 2) sum += x.Vec(*t);
            if (Ch == 2 || Alpha) value += x.Val(*t);
        }
        // With no agreeing neighbour the vertex takes the plain neighbour
        // mean; the sum itself is never written.
        const float m = ownShare[i];
        if (Ch == 0 && m >= 0.0f) {
            const KPoint3 mean = sum / float(j);
            Put(out.vec[i], mean * (1.0f - m) + x.Vec(self) * m);
        } else {
            StoreMean(out, Ch, i, sum, value, float(j));
        }
    });
}

// One pass of the record's terms of the given kind over the entries
// [first, last), for the channel of the buffers.
template <int Ch, bool Alpha, class Values, class Out>
void PassOf(int kind, const KStrokeThreadData& d, const Values& x, const Out& out, int byList,
            uint32_t first, uint32_t last)
{
    if (kind & kFaceTerms) FacePass<Ch, Alpha>(d, x, out, byList, first, last);
    else NeighbourPass<Ch, Alpha>(d, x, out, byList, first, last);
}

template <class Values, class Out>
void Pass(int kind, const KStrokeThreadData& d, const SmoothBuffers& b, const Values& x, const Out& out,
          int byList, uint32_t first = 0, uint32_t last = UINT32_MAX)
{
    if (b.ch == 0) PassOf<0, false>(kind, d, x, out, byList, first, last);
    else if (b.ch == 1 && b.alpha) PassOf<1, true>(kind, d, x, out, byList, first, last);
    else if (b.ch == 1) PassOf<1, false>(kind, d, x, out, byList, first, last);
    else PassOf<2, false>(kind, d, x, out, byList, first, last);
}

// A pass of the plain entries: the smoothing buffer by mesh vertex into the
// record's scratch.
int ScratchPass(void* arg, int kind)
{
    KStrokeThreadData* d = static_cast<KStrokeThreadData*>(arg);
    if (!HaveTerms(d, kind)) return 0;
    const SmoothBuffers b(*d);
    const MeshValues x(b);
    const Results out{d->newPositions, d->newValues};
    Pass(kind, *d, b, x, out, false);
    return 0;
}

void PrepareTerms(void* arg, int kind)
{
    KStrokeThreadData* d = static_cast<KStrokeThreadData*>(arg);
    if (!d) return;
    d->smoothTermsKind = 0;
    if (!FindTerms(d, kind)) return;
    d->smoothTermsKind = kind;
    d->smoothTermsList = d->vertList;
}

// The step form (SmoothValues): true when the record's terms by list
// position are there for the step's list and its values sized for it.
bool ListTermsReady(const KStrokeThreadData* d)
{
    if (!(d && d->smoothValues && (d->smoothTermsKind & kListTerms) && d->smoothTermsList == d->vertList)) return false;
    const KStrokeThreadData::SmoothValues& sv = *d->smoothValues;
    if (d->smoothTermsKind & kSlotTerms)
        return sv.bySlot && sv.localCapacity > 0 && d->smoothSelf.size() >= d->smoothStatus.size();
    return sv.vec[0].size() >= d->vertList->size();
}

}  // namespace

int SmoothFacesPrepare(void* arg)
{
    PrepareTerms(arg, kFaceTerms);
    return 0;
}

int SmoothNeighboursPrepare(void* arg)
{
    PrepareTerms(arg, kNeighbourTerms);
    return 0;
}

int SmoothFacesCompute(void* arg) { return ScratchPass(arg, kFaceTerms); }

int SmoothNeighboursCompute(void* arg) { return ScratchPass(arg, kNeighbourTerms); }

int SmoothStepStart(void* arg)
{
    DORVANTA_WORKER_PHASE(kSmoothSetUp);
    KStrokeThreadData* d = static_cast<KStrokeThreadData*>(arg);
    if (!d || !d->node || !d->vertList || !d->smoothValues) return 0;
    KStrokeThreadData::SmoothValues& sv = *d->smoothValues;
    const SmoothBuffers b(*d);
    const KMeshObject* object = d->node->GetMeshObject();
    KMorphDelta* delta = d->node->GetMorphDelta();
    const KColorDelta* colors = d->node->GetColorDelta();
    // The object's vertices as its GetVert gives them, with the count
    // asked for once.
    const KSubdivMeshI* base = object ? object->GetSubdivMeshI() : nullptr;
    const int baseCount = base ? base->GetVertCount() : 0;
    const KSubdivMesh::LevelVerts baseVerts(base);
    const KSubdivMesh::LevelVerts deltaVerts(delta ? delta->GetMesh() : nullptr);
    if (sv.bySlot) {
        // Positions by slot: every listed vertex starts the step from its
        // current state (an entry kept as it is is copied by each pass).
        const uint32_t n = std::min(d->vertCount, d->meshVertCount);
        d->smoothSelf.clear();
        d->smoothSlotNext = d->smoothSlotEnd = 0;
        if (!b.ok || b.ch != 0 || !(object && delta) || sv.localCapacity == 0) return 0;
        d->smoothSelf.assign(n, -1);
        KSmoothValue* cur = sv.slotValues[sv.current].get();
        const int* list = d->vertList->data() + d->vertStart;
        for (uint32_t i = 0; i < n; ++i) {
            const int v = list[i];
            if (v < 0 || uint32_t(v) >= d->meshVertCount) continue;
            const int slot = SlotOf(*d, sv, v, nullptr);
            d->smoothSelf[i] = slot;
            cur[slot] = (base && v < baseCount ? baseVerts[v] : KPoint3()) + deltaVerts[v];
        }
        return 0;
    }
    if (!b.ok || (b.ch == 0 ? !(object && delta) : !colors) || sv.slots.size() < d->meshVertCount ||
        sv.vec[0].size() < d->vertList->size())
        return 0;
    KSmoothValue* vec = sv.vec[sv.current].data();
    float* val = sv.val[sv.current].data();
    // Every listed vertex starts the step from its current state.
    for (uint32_t i = 0; i < d->vertCount; ++i) {
        const uint32_t p = d->vertStart + i;
        const int v = (*d->vertList)[p];
        if (v < 0 || uint32_t(v) >= d->meshVertCount) continue;
        sv.slots[size_t(v)] = sv.slotBase + int(p);
        if (b.ch == 0) {
            vec[p] = (base && v < baseCount ? baseVerts[v] : KPoint3()) + deltaVerts[v];
        } else if (b.ch == 1) {
            vec[p] = colors->GetColor(v);
            if (b.alpha) val[p] = colors->GetAlpha(v);
        } else {
            val[p] = colors->GetStencil(v);
        }
    }
    return 0;
}

int SmoothStepPrepare(void* arg)
{
    DORVANTA_WORKER_PHASE(kSmoothSetUp);
    KStrokeThreadData* d = static_cast<KStrokeThreadData*>(arg);
    if (!d || !d->node || !d->vertList || !d->smoothValues) return 0;
    d->smoothTermsKind = 0;
    d->smoothRingVec.clear();
    d->smoothRingVal.clear();
    const KStrokeThreadData::SmoothValues& sv = *d->smoothValues;
    const int kind = d->mode == eSculptRelax ? kNeighbourTerms : kFaceTerms;
    if (sv.bySlot) {
        const SmoothBuffers b(*d);
        if (b.ch != 0) return 0;
        const bool kept = sv.keptKind == kind && sv.keptVerts == d->meshVertCount &&
                          sv.keptLists == (kind == kFaceTerms ? static_cast<const void*>(d->vertFaces)
                                                              : static_cast<const void*>(d->vertNeighbours)) &&
                          d->vertCount > 0;
        KeptCursor cursor(sv, kept ? (*d->vertList)[d->vertStart] : 0);
        // No chunk notes what it reads: the chunks' passes wait for whole
        // passes (ChunkReady).
        const SlotRefs ref{kept ? &cursor : nullptr, d, b.pos};
        // Face terms from the stroke's table where the pairs answer for
        // the step (as FindFaceTerms takes them from the pairs).
        KSmoothFacePairs& pairs = d->smoothValues->facePairs;
        const KSubdivMesh* mesh = d->node->GetDeltaMesh();
        const KMeshFace* run = mesh ? KSmoothFacePairs::FaceRun(mesh) : nullptr;
        const bool table = kind == kFaceTerms && sv.listedOnce && run && d->flatVertFaces && d->vertList &&
                           pairs.GetTermBase() &&
                           pairs.IsFor(d->flatVertFaces, run, mesh->GetFaceCount(), int(d->meshVertCount));
        const bool found = table                ? TableFaceTerms(d, pairs, SlotRefs{nullptr, d, b.pos})
                           : kind == kFaceTerms ? FindFaceTerms(d, b, ref)
                                                : FindNeighbourTerms(d, b, ref);
        // The rest of the record's block is given up.
        for (; d->smoothSlotNext < d->smoothSlotEnd; ++d->smoothSlotNext) sv.localVerts[d->smoothSlotNext] = -1;
        if (!found) return 0;
        d->smoothTermsKind = kind | kListTerms | kSlotTerms;
        d->smoothTermsList = d->vertList;
        return 0;
    }
    if (sv.slots.size() < d->meshVertCount || sv.vec[0].size() < d->vertList->size()) return 0;
    const SmoothBuffers b(*d);
    ChunkReads notes(*d->smoothValues);
    // Positions in passes that note no chunk's reads take their terms as
    // byte offsets (no scaling of every term's index in the passes).
    const bool bytes = b.ch == 0 && sv.wholePasses && d->vertList->size() <= size_t(INT_MAX) / sizeof(KSmoothValue);
    const ListRefs ref{*d,
                       b,
                       sv.slots.data(),
                       uint32_t(sv.slotBase),
                       uint32_t(d->vertList->size()),
                       sv.wholePasses ? nullptr : &notes,
                       bytes ? int(sizeof(KSmoothValue)) : 1};
    if (!(kind == kFaceTerms ? FindFaceTerms(d, b, ref) : FindNeighbourTerms(d, b, ref))) return 0;
    d->smoothTermsKind = kind | kListTerms | (bytes ? kByteTerms : 0);
    d->smoothTermsList = d->vertList;
    notes.Flush();
    return 0;
}

namespace {

// One pass over the record's entries [first, last): generation cur into
// the same entries of the other.
void StepPass(KStrokeThreadData* d, int cur, uint32_t first = 0, uint32_t last = UINT32_MAX)
{
    KStrokeThreadData::SmoothValues& sv = *d->smoothValues;
    const SmoothBuffers b(*d);
    const int next = 1 - cur;
    if (d->smoothTermsKind & kSlotTerms) {
        // Positions by slot: each term, and the entry itself, names its
        // vertex's slot of the generation.
        const SlotValues x{sv.slotValues[cur].get()};
        const int* self = d->smoothSelf.data();
        const SlotResults out{{sv.slotValues[next].get(), self}, {nullptr, self}};
        PassOf<0, false>(d->smoothTermsKind, *d, x, out, kSelfBySlot, first, last);
        return;
    }
    if (d->smoothTermsKind & kByteTerms) {
        const ListByteValues x{sv.vec[cur].data(), d->smoothRingVec.data()};
        const ListResults out{sv.vec[next].data() + d->vertStart, sv.val[next].data() + d->vertStart};
        PassOf<0, false>(d->smoothTermsKind, *d, x, out, true, first, last);
        return;
    }
    const ListValues x{sv.vec[cur].data(), sv.val[cur].data(), d->smoothRingVec.data(), d->smoothRingVal.data()};
    const ListResults out{sv.vec[next].data() + d->vertStart, sv.val[next].data() + d->vertStart};
    Pass(d->smoothTermsKind, *d, b, x, out, true, first, last);
}

void StepPass(KStrokeThreadData* d) { StepPass(d, d->smoothValues->current); }

using Chunk = KStrokeThreadData::SmoothValues::Chunk;

// Chunk c may run pass `pass` when every linked chunk has done it too.
bool ChunkReady(const KStrokeThreadData::SmoothValues& sv, uint32_t c, int pass)
{
    for (uint32_t k = sv.chunkLinkStart[c]; k < sv.chunkLinkStart[c + 1]; ++k)
        if (sv.chunks[sv.chunkLinks[k]].done.load(std::memory_order_acquire) < pass) return false;
    return true;
}

// Pass `pass` of the list positions of chunk c, in the records holding them.
void RunChunk(const KStrokeThreadData::SmoothValues& sv, uint32_t c, int pass)
{
    const uint32_t begin = c * sv.chunkSize, end = begin + sv.chunkSize;
    for (int r = 0; r < sv.recordCount; ++r) {
        KStrokeThreadData* d = sv.records + r;
        const uint32_t start = d->vertStart;
        const uint32_t stop = start + std::min(d->vertCount, d->meshVertCount);
        const uint32_t lo = std::max(begin, start), hi = std::min(end, stop);
        if (lo >= hi || !ListTermsReady(d)) continue;
        StepPass(d, pass & 1, lo - start, hi - start);
    }
}

// The step's result, generation gen of the record's range, goes into the
// smoothing buffer (the next step's unlisted neighbours read it there).
void StepResult(KStrokeThreadData* d, int gen)
{
    const KStrokeThreadData::SmoothValues& sv = *d->smoothValues;
    const SmoothBuffers b(*d);
    const uint32_t n = uint32_t(d->smoothStatus.size());
    if (d->smoothTermsKind & kSlotTerms) {
        const KSmoothValue* vec = sv.slotValues[gen].get();
        const int* list = d->vertList->data() + d->vertStart;
        const int* self = d->smoothSelf.data();
        for (uint32_t i = 0; i < n; ++i)
            if (d->smoothStatus[i] != kSmoothSkip) b.pos[list[i]] = vec[self[i]].p;
        return;
    }
    const KSmoothValue* vec = sv.vec[gen].data();
    const float* val = sv.val[gen].data();
    for (uint32_t i = 0; i < n; ++i) {
        if (d->smoothStatus[i] == kSmoothSkip) continue;
        const uint32_t p = d->vertStart + i;
        const int v = (*d->vertList)[p];
        if (b.ch == 0) b.pos[v] = vec[p].p;
        if (b.ch == 1) {
            b.col[v] = vec[p].p;
            if (b.alpha) b.alpha[v] = val[p];
        }
        if (b.ch == 2) b.st[v] = val[p];
    }
}

}  // namespace

void BeginSmoothChunks(KStrokeThreadData::SmoothValues& sv, std::vector<KStrokeThreadData>& records, uint32_t n,
                       uint32_t leastSize, uint32_t parts)
{
    // Chunks of a few hundred entries at the least (a chunk's pass must
    // outweigh the look at its links), and at most 256 of them; a power of
    // two, so that the chunk of every term is found by a shift.
    uint32_t shift = 0;
    while ((uint64_t(1) << shift) < std::max<uint64_t>({leastSize, 1, (uint64_t(n) + 255) / 256})) ++shift;
    uint32_t size = uint32_t(1) << shift;
    if (parts > 0) {
        // No term's chunk is looked up: chunks of any one size, as many as
        // asked for. Rounded up to a power of two, a list of five chunks on
        // two workers keeps one of them running three while the other
        // waits for the pass to end.
        const uint64_t even = (uint64_t(n) + parts - 1) / parts;
        size = uint32_t(std::max<uint64_t>({leastSize, 1, even, (uint64_t(n) + 255) / 256}));
    }
    const uint32_t count = uint32_t((uint64_t(n) + size - 1) / size);
    if (count > sv.chunkCapacity) {
        sv.chunks.reset(new Chunk[count]);
        sv.chunkCapacity = count;
    }
    sv.chunkSize = size;
    sv.chunkShift = shift;
    sv.chunkCount = count;
    sv.chunkWords = (count + 63) / 64;
    sv.chunkReads.assign(size_t(count) * sv.chunkWords, 0);
    sv.records = records.data();
    sv.recordCount = int(records.size());
}

void LinkSmoothChunks(KStrokeThreadData::SmoothValues& sv, int passes)
{
    const uint32_t count = sv.chunkCount, words = sv.chunkWords;
    // Both ways: the rows as they are, with every row's bits also set the
    // other way round (only the set bits are walked).
    std::vector<uint64_t> both(sv.chunkReads);
    for (uint32_t a = 0; a < count; ++a)
        for (uint32_t w = 0; w < words; ++w)
            for (uint64_t bits = sv.chunkReads[size_t(a) * words + w]; bits; bits &= bits - 1) {
                const uint32_t b = w * 64 + uint32_t(__builtin_ctzll(bits));
                both[size_t(b) * words + (a >> 6)] |= uint64_t(1) << (a & 63);
            }
    sv.chunkLinkStart.resize(size_t(count) + 1);
    sv.chunkLinks.clear();
    for (uint32_t a = 0; a < count; ++a) {
        sv.chunkLinkStart[a] = uint32_t(sv.chunkLinks.size());
        for (uint32_t w = 0; w < words; ++w)
            for (uint64_t bits = both[size_t(a) * words + w]; bits; bits &= bits - 1) {
                const uint32_t b = w * 64 + uint32_t(__builtin_ctzll(bits));
                if (b != a) sv.chunkLinks.push_back(b);
            }
        sv.chunks[a].done.store(0, std::memory_order_relaxed);
        sv.chunks[a].busy.store(0, std::memory_order_relaxed);
    }
    sv.chunkLinkStart[count] = uint32_t(sv.chunkLinks.size());
    sv.chunksFinished.store(0, std::memory_order_relaxed);
    sv.chunkPasses = passes;
    if (sv.wholePasses) {
        sv.passShares = std::max(sv.recordCount, 1);
        const size_t counts = size_t(passes) * size_t(sv.passShares + 1);
        if (sv.passCountCapacity < counts) {
            sv.passCounts.reset(new KStrokeThreadData::SmoothValues::PassCount[counts]);
            sv.passCountCapacity = counts;
        }
        for (size_t k = 0; k < counts; ++k) sv.passCounts[k].value.store(0, std::memory_order_relaxed);
    }
}

namespace {

// Waits until the count reaches n: watching it closely for the first
// `close` looks (a pass's last chunks end within microseconds), then
// letting other threads have the processor between looks (the chunk waited
// for may be held by a thread the system has put aside on this processor).
void WaitForCount(const std::atomic<uint32_t>& count, uint32_t n, unsigned close = 2048)
{
    unsigned looks = 0;
    while (count.load(std::memory_order_acquire) < n) {
        if (++looks < close) _mm_pause();
        else std::this_thread::yield();
    }
}

// The whole passes of a step: in each pass the worker runs the chunks of
// its share it can claim, then those left in the other shares, and waits
// for the pass's last chunk before the next pass. Worker w's share is the
// same chunks every pass (its processor's cache may hold them); a thread
// with no share of its own (or a worker that comes late) only takes what
// is left.
void RunWholePasses(KStrokeThreadData::SmoothValues& sv, int worker)
{
    using PassCount = KStrokeThreadData::SmoothValues::PassCount;
    const uint32_t count = sv.chunkCount;
    const int shares = std::max(std::min(sv.chunkWorkers, sv.passShares), 1);
    const int stride = sv.passShares + 1;
    for (int pass = 0; pass < sv.chunkPasses; ++pass) {
        PassCount* counts = sv.passCounts.get() + size_t(pass) * size_t(stride);
        std::atomic<uint32_t>& done = counts[0].value;
        const int first = worker % shares;
        for (int k = 0; k < shares; ++k) {
            const int share = first + k < shares ? first + k : first + k - shares;
            const uint32_t begin = uint32_t(uint64_t(count) * uint32_t(share) / uint32_t(shares));
            const uint32_t size = uint32_t(uint64_t(count) * uint32_t(share + 1) / uint32_t(shares)) - begin;
            std::atomic<uint32_t>& claimed = counts[1 + share].value;
            while (claimed.load(std::memory_order_relaxed) < size) {
                const uint32_t c = claimed.fetch_add(1, std::memory_order_relaxed);
                if (c >= size) break;
                RunChunk(sv, begin + c, pass);
                done.fetch_add(1, std::memory_order_release);
            }
        }
        WaitForCount(done, count);
    }
}

}  // namespace

int SmoothStepChunkPasses(void* arg)
{
    DORVANTA_WORKER_PHASE(kSmoothPasses);
    KStrokeThreadData* d = static_cast<KStrokeThreadData*>(arg);
    if (!d || !d->smoothValues) return 0;
    KStrokeThreadData::SmoothValues& sv = *d->smoothValues;
    const uint32_t count = sv.chunkCount;
    const int passes = sv.chunkPasses;
    if (count == 0 || !sv.records || passes <= 0) return 0;
    if (sv.wholePasses) {
        const int64_t index = d - sv.records;
        RunWholePasses(sv, index >= 0 && index < sv.recordCount ? int(index) : 0);
        return 0;
    }
    // The workers begin their looks spread over the chunks, each where it
    // ran chunks the pass before (its processor's cache may hold them).
    const int64_t index = d - sv.records;
    const int workers = std::max(sv.chunkWorkers, 1);
    const uint32_t home = index >= 0 && index < workers ? uint32_t(uint64_t(index) * count / uint32_t(workers)) : 0;
    unsigned idle = 0;
    while (sv.chunksFinished.load(std::memory_order_acquire) < count) {
        bool ran = false;
        for (uint32_t j = 0; j < count; ++j) {
            const uint32_t c = home + j < count ? home + j : home + j - count;
            Chunk& chunk = sv.chunks[c];
            const int done = chunk.done.load(std::memory_order_acquire);
            if (done >= passes || chunk.busy.load(std::memory_order_relaxed) || !ChunkReady(sv, c, done)) continue;
            if (chunk.busy.exchange(1, std::memory_order_acquire)) continue;
            // Another worker may have run the pass since the look above.
            if (chunk.done.load(std::memory_order_acquire) == done) {
                RunChunk(sv, c, done);
                chunk.done.store(done + 1, std::memory_order_release);
                if (done + 1 == passes) sv.chunksFinished.fetch_add(1, std::memory_order_acq_rel);
                ran = true;
            }
            chunk.busy.store(0, std::memory_order_release);
        }
        // Nothing could run: the chunks this one waits for are being run
        // (or their worker was put aside); let another thread have the
        // processor for a moment.
        if (ran) idle = 0;
        else if (++idle > 8) std::this_thread::yield();
    }
    return 0;
}

int SmoothStepPass(void* arg)
{
    DORVANTA_WORKER_PHASE(kSmoothPasses);
    KStrokeThreadData* d = static_cast<KStrokeThreadData*>(arg);
    if (ListTermsReady(d)) StepPass(d);
    return 0;
}

namespace {

// With positions by slot: the result (generation gen) into the other
// generation too, at the record's own slots.
void KeepSlotResult(KStrokeThreadData* d, int gen)
{
    if (!ListTermsReady(d) || !(d->smoothTermsKind & kSlotTerms)) return;
    KStrokeThreadData::SmoothValues& sv = *d->smoothValues;
    const KSmoothValue* from = sv.slotValues[gen].get();
    KSmoothValue* to = sv.slotValues[1 - gen].get();
    const int* self = d->smoothSelf.data();
    const uint32_t n = uint32_t(d->smoothStatus.size());
    for (uint32_t i = 0; i < n; ++i)
        if (d->smoothStatus[i] != kSmoothSkip) to[self[i]] = from[self[i]];
}

}  // namespace

namespace {

// The finish of a record whose result is generation gen.
int FinishRecord(KStrokeThreadData* d, int gen)
{
    if (ListTermsReady(d)) {
        StepResult(d, gen);
        // Every pass has ended on every record: no other record reads the
        // generation before any more.
        KeepSlotResult(d, gen);
    }
    return ApplySmoothWorker(d);
}

}  // namespace

int SmoothStepFinish(void* arg)
{
    KStrokeThreadData* d = static_cast<KStrokeThreadData*>(arg);
    return FinishRecord(d, d && d->smoothValues ? d->smoothValues->current : 0);
}

int SmoothStepLastPass(void* arg)
{
    DORVANTA_WORKER_PHASE(kSmoothPasses);
    KStrokeThreadData* d = static_cast<KStrokeThreadData*>(arg);
    if (ListTermsReady(d)) {
        // The pass writes only this range's entries of the other
        // generation, and the finish reads only those: no other record
        // has to be waited for in between.
        StepPass(d);
        StepResult(d, 1 - d->smoothValues->current);
    }
    return ApplySmoothWorker(arg);
}

int SmoothStepKeepResult(void* arg)
{
    KStrokeThreadData* d = static_cast<KStrokeThreadData*>(arg);
    if (d && d->smoothValues) KeepSlotResult(d, d->smoothValues->current);
    return 0;
}

namespace {

// Runs entry on every record with a range, each claimed by whichever
// thread comes first, and returns once all are done.
template <class Entry>
void RunStage(KStrokeThreadData::SmoothValues& sv, KStrokeThreadData::SmoothValues::Stage& stage, Entry entry)
{
    const uint32_t total = uint32_t(std::max(sv.recordCount, 0));
    while (stage.claimed.load(std::memory_order_relaxed) < total) {
        const uint32_t r = stage.claimed.fetch_add(1, std::memory_order_relaxed);
        if (r >= total) break;
        KStrokeThreadData* d = sv.records + r;
        if (d->vertCount > 0 || d->faceCount > 0) entry(d);
        stage.done.fetch_add(1, std::memory_order_release);
    }
    WaitForCount(stage.done, total);
}

}  // namespace

void BeginSmoothStepRun(KStrokeThreadData::SmoothValues& sv)
{
    for (KStrokeThreadData::SmoothValues::Stage& stage : sv.stages) {
        stage.claimed.store(0, std::memory_order_relaxed);
        stage.done.store(0, std::memory_order_relaxed);
    }
    sv.bookkept.store(0, std::memory_order_relaxed);
    sv.stepCaller = std::this_thread::get_id();
}

void EndSmoothStepBookkeeping(KStrokeThreadData::SmoothValues& sv) { sv.bookkept.store(1, std::memory_order_release); }

int SmoothStepSetUp(void* arg)
{
    KStrokeThreadData* d = static_cast<KStrokeThreadData*>(arg);
    if (!d || !d->smoothValues || !d->smoothValues->records) return 0;
    KStrokeThreadData::SmoothValues& sv = *d->smoothValues;
    // Every record starts before any finds its terms (they read the
    // others' list places); all terms are there before the first pass.
    RunStage(sv, sv.stages[0], SmoothStepStart);
    RunStage(sv, sv.stages[1], SmoothStepPrepare);
    return 0;
}

int SmoothStepRun(void* arg)
{
    KStrokeThreadData* d = static_cast<KStrokeThreadData*>(arg);
    if (!d || !d->smoothValues || !d->smoothValues->records) return 0;
    KStrokeThreadData::SmoothValues& sv = *d->smoothValues;
    const int64_t index = d - sv.records;
    const int worker = index >= 0 && index < sv.recordCount ? int(index) : 0;
    SmoothStepSetUp(arg);
    if (sv.chunkCount > 0 && sv.chunkPasses > 0) {
        DORVANTA_WORKER_PHASE(kSmoothPasses);
        RunWholePasses(sv, worker);
    }
    // The finish moves the delta's positions, which the undo records read
    // before the step: a worker that comes before the bookkeeping is done
    // waits for it. The run on the calling thread itself (a worker that
    // could not be made runs its jobs there, before the bookkeeping)
    // leaves the finish to the others and to the calling thread's own run
    // after the bookkeeping, which finishes what is left.
    if (std::this_thread::get_id() == sv.stepCaller) {
        if (!sv.bookkept.load(std::memory_order_acquire)) return 0;
    } else {
        // Yielding between looks: the bookkeeping's own passes run on the
        // pool's workers, which need the processors.
        WaitForCount(sv.bookkept, 1, 0);
    }
    const int gen = sv.chunkPasses % 2;
    RunStage(sv, sv.stages[2], [gen](KStrokeThreadData* r) { FinishRecord(r, gen); });
    return 0;
}

void KeepSmoothTerms(KStrokeThreadData::SmoothValues& sv, std::vector<KStrokeThreadData>& records)
{
    int kind = 0;
    const void* lists = nullptr;
    uint32_t meshVerts = 0;
    bool usable = sv.bySlot && !records.empty();
    for (const KStrokeThreadData& d : records) {
        if (!usable) break;
        if (d.vertCount == 0) continue;
        const int k = d.smoothTermsKind & (kFaceTerms | kNeighbourTerms);
        // Terms in the stroke's table stay there: nothing to keep.
        usable = ListTermsReady(&d) && (d.smoothTermsKind & kSlotTerms) && (kind == 0 || k == kind) &&
                 d.smoothStatus.size() == std::min(d.vertCount, d.meshVertCount) && !d.smoothTermBase;
        kind = k;
        lists = k == kFaceTerms ? static_cast<const void*>(d.vertFaces) : static_cast<const void*>(d.vertNeighbours);
        meshVerts = d.meshVertCount;
    }
    if (!usable || kind == 0) {
        sv.keptKind = 0;
        return;
    }
    sv.kept.resize(records.size());
    for (size_t r = 0; r < records.size(); ++r) {
        KStrokeThreadData& d = records[r];
        KStrokeThreadData::SmoothValues::KeptTerms& k = sv.kept[r];
        if (d.vertCount == 0) {
            k.start = 0;
            k.status.clear();
            continue;
        }
        k.start = d.vertStart;
        std::swap(k.status, d.smoothStatus);
        std::swap(k.starts, d.smoothStarts);
        std::swap(k.terms, d.smoothTerms);
        // The record's terms are now the kept ones: it has none of its own.
        d.smoothTermsKind = 0;
    }
    std::swap(sv.keptOrder, sv.order);
    sv.keptKind = kind;
    sv.keptLists = lists;
    sv.keptVerts = meshVerts;
}

int SmoothWriteBack(void* arg)
{
    KStrokeThreadData* d = static_cast<KStrokeThreadData*>(arg);
    WalkSmoothRange(d, [&](const SmoothBuffers& buf, uint32_t i, int v) {
        if (buf.ch == 0) buf.pos[v] = d->newPositions[i];
        if (buf.ch == 1) {
            buf.col[v] = d->newPositions[i];
            if (buf.alpha) buf.alpha[v] = d->newValues[i];
        }
        if (buf.ch == 2) buf.st[v] = d->newValues[i];
    });
    return 0;
}

// The single-call forms compute and write back in one go: other workers may
// see a neighbour's old or new value. Starters that want the plain
// simultaneous step use KNode::RunSmoothingPass with the compute entries.
int SmoothFacesWorker(void* data)
{
    SmoothFacesCompute(data);
    return SmoothWriteBack(data);
}

int SmoothNeighboursWorker(void* data)
{
    SmoothNeighboursCompute(data);
    return SmoothWriteBack(data);
}

int ApplySmoothWorker(void* arg)
{
    KStrokeThreadData* d = static_cast<KStrokeThreadData*>(arg);
    if (!d || !d->node || !d->vertList || !d->settings) return 0;
    KNode* node = d->node;
    const KStrokeSettings& s = *d->settings;
    KMeshObject* object = node->GetMeshObject();
    KMorphDelta* delta = node->GetMorphDelta();
    KColorDelta* colors = node->GetColorDelta();
    KDisplayCache* cache = node->GetDisplayCache();
    const int ch = Channel(*d);
    const KPoint3* pos = PositionBuffer(node);
    const KPoint3* col = ColorBuffer(node);
    const float* alpha = AlphaBuffer(node);
    const float* st = StencilBuffer(node);
    if (ch < 0 || !object) return 0;
    const KPoint3 centre = node->GetStrokePoint(1);
    // The selection flag, the object's vertex count and its mesh stay the
    // same through the pass: asked for once.
    const bool selection = object->HasSelection();
    const int objectVerts = object->GetVertCount();
    const KSubdivMeshI* base = object->GetSubdivMeshI();
    const int baseCount = base ? base->GetVertCount() : 0;
    const KSubdivMesh::LevelVerts baseVerts(base);
    const KSubdivMesh::LevelVerts deltaVerts(delta ? delta->GetMesh() : nullptr);
    for (uint32_t i = 0; i < d->vertCount; ++i) {
        const uint32_t p = d->vertStart + i;
        const int v = (*d->vertList)[p];
        if (selection && !object->IsVertSelected(v)) continue;
        if (v < 0 || v >= objectVerts) continue;
        KPoint3 c = v < baseCount ? baseVerts[v] : KPoint3();
        if (delta) c += deltaVerts[v];
        if (ch == 0) {
            if (!delta || !pos || uint32_t(v) >= d->meshVertCount) continue;
            float w = VertexWeight(*d, s, node, p, v, c, centre, true, true);
            if (!(w > 0.0f)) continue;
            *delta->GetVertex(v) += (pos[v] - c) * (d->strength * w);
        } else if (ch == 1) {
            if (!colors || !col || uint32_t(v) >= d->meshVertCount) continue;
            float w = ColorWeight(*d, s, node, p, v, c, centre, false);
            if (d->useStencil && !colors->IsStencilEmpty()) w *= 1.0f - colors->GetStencil(v);
            if (!(w > 0.0f)) continue;
            const float a = w * d->colorStrength;
            colors->AddColor(v, (col[v] - colors->GetColor(v)) * a);
            if (alpha) colors->AddAlpha(v, (alpha[v] - colors->GetAlpha(v)) * a);
            if (cache) cache->SetVertColor(v, colors->GetBlendedColor(v));
        } else {
            if (!colors || !st || uint32_t(v) >= d->meshVertCount) continue;
            float w = VertexWeight(*d, s, node, p, v, c, centre, false, true);
            if (!(w > 0.0f)) continue;
            colors->AddStencil(v, (st[v] - colors->GetStencil(v)) * w * d->colorStrength);
            if (cache) cache->SetVertValue(v, colors->GetStencil(v));
        }
    }
    return 0;
}

// --------------------------------------------------------------- push, pull

int PushPullWorker(void* arg)
{
    KStrokeThreadData* d = static_cast<KStrokeThreadData*>(arg);
    if (d) PushPullRange(*d, d->vertStart, d->vertStart + d->vertCount);
    return 0;
}

void PushPullRange(const KStrokeThreadData& record, uint32_t begin, uint32_t end)
{
    const KStrokeThreadData* d = &record;
    if (!d->node || !d->vertList || !d->settings) return;
    if (!d->affectGeometry && !d->affectVertColor && !d->affectStencil) return;
    KNode* node = d->node;
    const KStrokeSettings& s = *d->settings;
    KMeshObject* object = node->GetMeshObject();
    KMorphDelta* delta = node->GetMorphDelta();
    KColorDelta* colors = node->GetColorDelta();
    KDisplayCache* cache = node->GetDisplayCache();
    const KMesh* start = node->GetSculptCache();
    if (!start) return;
    const KPoint3 centre = node->GetStrokePoint(2);
    const bool paint = d->mode == eSculptPush;
    // The delta entries of the current level straight from their arrays
    // when the delta keeps them so (the same elements GetVertex answers).
    const KSubdivMesh::LevelVerts deltaVert(delta ? delta->GetMesh() : nullptr);
    // The stroke-start position is read only where something reads it: a
    // weight not stored, a pattern, or the side of a mirrored average
    // normal.
    const bool readsPosition = d->hasPattern || (d->alongAverageNormal && d->symmetric);
    for (uint32_t p = begin; p < end; ++p) {
        const int v = (*d->vertList)[p];
        if (v < 0 || v >= start->GetVertCount() || Skipped(*d, object, v)) continue;
        const KPoint3 P = readsPosition || !WeighedFromStore(*d, p) ? *start->GetVert(v) : KPoint3();
        if (d->affectVertColor) {
            if (!colors) continue;
            float w = ColorWeight(*d, s, node, p, v, P, centre, true);
            if (!(w > 0.0f)) continue;
            float a = w * d->colorStrength;
            if (paint) {
                KPoint3 c = d->paintColor;
                if (d->hasPattern) {
                    KPoint4 pc = d->projectedPattern ? node->GetPatternColorProjected(s, v, P, centre)
                                                     : node->GetPatternColor(s, P, centre);
                    c = KPoint3(c.x * pc.r, c.y * pc.g, c.z * pc.b);
                }
                colors->PaintColor(v, a, c);
            } else {
                if (d->hasPattern) {
                    KPoint4 pc = d->projectedPattern ? node->GetPatternColorProjected(s, v, P, centre)
                                                     : node->GetPatternColor(s, P, centre);
                    a *= (pc.r + pc.g + pc.b) * (1.0f / 3.0f);
                }
                // Fade: colour and alpha scaled by 1 - a.
                colors->AddColor(v, colors->GetColor(v) * -a);
                float alpha = colors->GetAlpha(v);
                colors->AddAlpha(v, std::min(alpha * (1.0f - a), 1.0f) - alpha);
            }
            if (cache) cache->SetVertColor(v, colors->GetBlendedColor(v));
        } else if (d->affectStencil) {
            if (!colors) continue;
            float w = VertexWeight(*d, s, node, p, v, P, centre, false, true);
            if (!(w > 0.0f)) continue;
            const float a = w * d->colorStrength;
            if (paint) {
                colors->PaintStencil(v, a);
            } else {
                float x = colors->GetStencil(v);
                colors->AddStencil(v, std::min(x * (1.0f - a), 1.0f) - x);
            }
            if (cache) cache->SetVertValue(v, colors->GetStencil(v));
        } else {
            if (!delta || !object || v >= object->GetWeightCount()) continue;
            float w = VertexWeight(*d, s, node, p, v, P, centre, true, true);
            if (!(w > 0.0f)) continue;
            float inc;
            if (d->accumulate) {
                inc = w * 0.5f;
            } else {
                inc = w - object->GetWeight(v);
                if (!(inc > 0.0f)) continue;
            }
            object->SetWeight(v, w);
            KPoint3 dir;
            if (d->alongVertexNormal) {
                const KPoint3* n = cache ? cache->GetSavedNormal(v) : nullptr;
                dir = n ? *n : KPoint3();
                if (!paint) dir = -dir;
            } else if (d->alongAverageNormal) {
                dir = d->averageNormal;
                if (d->symmetric && !((P - centre).LengthSquared() < (P - d->mirroredStrokePoint).LengthSquared()))
                    dir = d->mirroredAverageNormal;
                if (!paint) dir = -dir;
            } else {
                dir = paint ? -d->pushDirection : d->pushDirection;
            }
            deltaVert[v] += dir * (d->StrengthOf(v) * inc);
        }
    }
}

int RestoreWorker(void* arg)
{
    KStrokeThreadData* d = static_cast<KStrokeThreadData*>(arg);
    if (d) RestoreRange(*d, d->vertStart, d->vertStart + d->vertCount);
    return 0;
}

// How many listed vertices ahead RestoreRange asks for their positions.
const uint32_t kRestoreAhead = 16;

void RestoreRange(const KStrokeThreadData& record, uint32_t begin, uint32_t end)
{
    const KStrokeThreadData* d = &record;
    if (!d->node || !d->vertList || !d->settings) return;
    KNode* node = d->node;
    const KStrokeSettings& s = *d->settings;
    KMeshObject* object = node->GetMeshObject();
    KMorphDelta* delta = node->GetMorphDelta();
    const KMesh* start = node->GetSculptCache();
    const KSubdivMeshI* entry = node->GetEntryCache();
    if (!delta || !start) return;
    const KPoint3 centre = node->GetStrokePoint(2);
    // The delta and entry positions of the current level straight from
    // their arrays where they keep them so (the elements GetVert answers),
    // and the counts asked for once: the vertices are scattered over the
    // mesh, and a call per read cost more than the reads.
    const KSubdivMesh::LevelVerts deltaVert(delta->GetMesh());
    const KSubdivMesh::LevelVerts entryVert(entry);
    const int startCount = start->GetVertCount();
    const int entryCount = entry ? entry->GetVertCount() : 0;
    const std::vector<int>& list = *d->vertList;
    for (uint32_t p = begin; p < end; ++p) {
        // The positions of a vertex some places ahead are asked for early,
        // so that the loads of several vertices overlap.
        if (p + kRestoreAhead < end) {
            const int ahead = list[p + kRestoreAhead];
            if (ahead >= 0 && ahead < startCount && ahead < entryCount) {
                __builtin_prefetch(&deltaVert[ahead]);
                __builtin_prefetch(&entryVert[ahead]);
            }
        }
        const int v = list[p];
        if (v < 0 || v >= startCount || Skipped(*d, object, v)) continue;
        // A stored weight needs no position: the stroke-start position,
        // scattered over the mesh as the others, is read only to weigh.
        const KPoint3 P = WeighedFromStore(*d, p) ? KPoint3() : *start->GetVert(v);
        const float w = VertexWeight(*d, s, node, p, v, P, centre, true, false);
        if (!(w > 0.0f)) continue;
        const KPoint3 target = v < entryCount ? entryVert[v] : KPoint3();
        KPoint3* current = &deltaVert[v];
        KPoint3 diff = target - *current;
        if (diff.LengthSquared() < d->SnapOf(v)) {
            *current = target;
            continue;
        }
        const float length = diff.Length();
        const float step = d->StrengthOf(v) * w;
        if (!(length < step)) diff = diff * (step / length);
        *current += diff;
    }
}

// ------------------------------------------------------------ texture passes

namespace {

struct FaceTexture {
    KTexture* texture;
    const KUVSubdivChannel* channel;
};

// The paint texture of a face and its UV channel; false to skip the face.
bool TextureOf(const KNode* node, const KMeshFace* face, FaceTexture& out)
{
    const KMeshObject* object = node->GetMeshObject();
    const KMaterialSet* set = node->GetMaterialSet();
    if (!object || !set) return false;
    const int id = object->GetMtlId(face->id);
    if (id < 0 || id >= 500) return false;
    const KMaterial* m = set->GetMaterialForGroup(id);
    if (!m || m->GetTextureCount() == 0) return false;
    KTexture* t = m->GetTexture(0);
    if (!t || !t->GetWeights() || t->GetWidth() <= 0 || t->GetHeight() <= 0) return false;
    const KUVSubdivChannel* ch = object->GetUVChannel(t->GetUVChannel());
    if (!ch) return false;
    out.texture = t;
    out.channel = ch;
    return true;
}

// The dynamic mask at a point of a face: its corners' values blended.
inline float FaceMask(const KStrokeSettings& s, const KMeshFace* f, const KPoint3& b)
{
    if (!s.dynMaskActive) return 1.0f;
    return s.DynMaskAt(f->v[0]) * b.x + s.DynMaskAt(f->v[1]) * b.y + s.DynMaskAt(f->v[2]) * b.z;
}

inline bool PlanarST(const KStrokeSettings& s, const KPoint3& d, float& u, float& t)
{
    return PlanarPatternST(d, s.averagedNormal, s.brushAxisU, s.brushAxisV, s.brushRadius, u, t);
}

template <class Texel>
void WalkFaceTexels(KStrokeThreadData* d, bool stepPass, Texel texel)
{
    const KMesh* start = d->node->GetSculptCache();
    if (!start || !d->faceList) return;
    for (uint32_t i = 0; i < d->faceCount; ++i) {
        const KMeshFace* f = (*d->faceList)[d->faceStart + i];
        FaceTexture ft;
        if (!f || !TextureOf(d->node, f, ft)) continue;
        if (stepPass && (!ft.texture->GetPixels() || !ft.texture->GetStrokePixels())) continue;
        const uint32_t nv = uint32_t(start->GetVertCount());
        if (uint32_t(f->v[0]) >= nv || uint32_t(f->v[1]) >= nv || uint32_t(f->v[2]) >= nv) continue;
        KPoint2 uv[3];
        ft.channel->GetFaceUVs(f->id, uv[0], uv[1], uv[2]);
        if (stepPass) {
            for (KPoint2& c : uv) {
                for (int k = 0; k < 2; ++k) {
                    float& x = k == 0 ? c.x : c.y;
                    if (x > 1.0f) x = 1.0f - x;
                    if (x < 0.0f) x += 1.0f;
                }
            }
        }
        const KPoint3 P0 = *start->GetVert(f->v[0]), P1 = *start->GetVert(f->v[1]), P2 = *start->GetVert(f->v[2]);
        const int W = ft.texture->GetWidth(), H = ft.texture->GetHeight();
        const float umin = std::min({uv[0].x, uv[1].x, uv[2].x}), umax = std::max({uv[0].x, uv[1].x, uv[2].x});
        const float vmin = std::min({uv[0].y, uv[1].y, uv[2].y}), vmax = std::max({uv[0].y, uv[1].y, uv[2].y});
        const float sw = stepPass ? float(W) : float(W - 1), sh = stepPass ? float(H) : float(H - 1);
        const int r0 = std::max(0, int(sh * vmin)), r1 = std::min(H - 1, int(sh * vmax));
        const int c0 = std::max(0, int(sw * umin)), c1 = std::min(W - 1, int(sw * umax));
        for (int y = r0; y <= r1; ++y) {
            for (int x = c0; x <= c1; ++x) {
                KPoint2 t = stepPass ? KPoint2((x + 0.5f) / float(W), (y + 0.5f) / float(H))
                                     : KPoint2(W > 1 ? float(x) / float(W - 1) : 0.0f,
                                               H > 1 ? float(y) / float(H - 1) : 0.0f);
                KPoint3 b = GetBarycentric2D(uv[0], uv[1], uv[2], t);
                // Texels on an edge or a corner are left to no face.
                if (!(b.x > 0.0f && b.x < 1.0f && b.y > 0.0f && b.y < 1.0f && b.z > 0.0f && b.z < 1.0f)) continue;
                const KPoint3 P = P0 * b.x + P1 * b.y + P2 * b.z;
                texel(ft.texture, f, b, t, P, y * W + x, y, x);
            }
        }
    }
}

}  // namespace

int PaintTextureStartWorker(void* arg)
{
    KStrokeThreadData* d = static_cast<KStrokeThreadData*>(arg);
    if (!d || !d->node || !d->settings || !d->affectTexture) return 0;
    const KMaterialSet* set = d->node->GetMaterialSet();
    if (!set || set->GetMaterialCount() == 0) return 0;
    const KStrokeSettings& s = *d->settings;
    const KPoint3 centre = d->node->GetStrokePoint(0);
    const float R = s.brushRadius, R2 = R * R;
    WalkFaceTexels(d, false, [&](KTexture* tex, const KMeshFace* f, const KPoint3& b, const KPoint2& uv,
                                 const KPoint3& P, int index, int row, int col) {
        const float d2 = (P - centre).LengthSquared();
        if (!(d2 < R2)) return;
        float w = s.useFalloff && s.falloff ? s.falloff->GetValue(std::sqrt(d2), R) : 1.0f;
        if (w > 0.0f) w *= FaceMask(s, f, b);
        if (s.pattern) {
            if (s.patternMode == ePatternUVSet) {
                w *= s.pattern->SampleMap(uv.x, uv.y);
            } else if (s.isProjectivePattern) {
                KPoint2 st;
                if (s.stencilPointMap && s.stencilPointMap->Project(P, st)) {
                    if (s.hasScreenOffset) {
                        st.x -= s.screenOffsetX;
                        st.y += s.screenOffsetY;
                    }
                    if (st.x > 0.0f && st.x < 1.0f && st.y > 0.0f && st.y < 1.0f) {
                        st.y = 1.0f - st.y;
                        if (s.tilesX != 1) st.x = st.x * s.tilesX - std::floor(st.x * s.tilesX);
                        if (s.tilesY != 1) st.y = st.y * s.tilesY - std::floor(st.y * s.tilesY);
                        w *= s.pattern->SampleMap(st.x, st.y);
                    }
                }
            } else {
                float u, t;
                w *= PlanarST(s, P - centre, u, t) ? s.pattern->SampleSwatch(u, t) : 0.0f;
            }
        }
        StoreTexel(tex->GetWeights() + index, w);
        d->GrowRect(tex, row, col);
    });
    return 0;
}

int PaintTextureStepWorker(void* arg)
{
    KStrokeThreadData* d = static_cast<KStrokeThreadData*>(arg);
    if (!d || !d->node || !d->settings) return 0;
    const KStrokeSettings& s = *d->settings;
    const KPoint3 centre = d->node->GetStrokePoint(2);
    const float R = s.brushRadius, R2 = R * R;
    WalkFaceTexels(d, true, [&](KTexture* tex, const KMeshFace* f, const KPoint3& b, const KPoint2&,
                                const KPoint3& P, int index, int row, int col) {
        float w;
        const float d2 = (P - centre).LengthSquared();
        if (d->brushVolume) {
            w = d->brushVolume->GetWeight(P);
        } else {
            if (!(d2 < R2)) return;
            w = s.useFalloff2 && s.falloff2 ? s.falloff2->GetValue(std::sqrt(d2), R) : 1.0f;
        }
        if (!(w > 0.0f)) return;
        w *= FaceMask(s, f, b);
        if (s.pattern && s.patternMode != ePatternUVSet) {
            KPoint2 st;
            if (s.isProjectivePattern && s.stencilPointMap && s.stencilPointMap->Project(P, st)) {
                if (s.hasScreenOffset) {
                    st.x -= s.screenOffsetX;
                    st.y += s.screenOffsetY;
                }
                if (st.x > 0.0f && st.x < 1.0f && st.y > 0.0f && st.y < 1.0f) w *= 0.5f;
            } else if (!d->brushVolume) {
                float u, t;
                w *= PlanarST(s, P - centre, u, t) ? s.pattern->SampleSwatch(u, t) : 0.0f;
            }
        }
        float* slot = tex->GetWeights() + index;
        const float c = LoadTexel(slot);
        if (!(w - c >= 0.0f)) return;
        StoreTexel(slot, w - c);
        d->GrowRect(tex, row, col);
    });
    return 0;
}

}  // namespace DorvantaSDK
