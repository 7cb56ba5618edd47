#include "core/subdiv/KQuadSubdivision.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "core/foundation/KAdjQuadList.h"
#include "core/foundation/KCoreSettings.h"
#include "core/foundation/KEdgeListFlagged.h"
#include "core/foundation/KFlatVertAdjacency.h"
#include "core/foundation/KFreshPages.h"
#include "core/foundation/KLog.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KParallelFor.h"
#include "core/subdiv/KColorDelta.h"
#include "core/subdiv/EntireQuadSubdivLayer.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KQuadNeighbours.h"
#include "core/subdiv/KQuadScratch.h"
#include "core/subdiv/KQuadTriSubdivLevel.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KQuadTriUVSubdivLevel.h"
#include "core/subdiv/KQuadTriVCSubdivLevel.h"
#include "core/subdiv/KUVSubdivChannel.h"

namespace DorvantaSDK {

namespace {

const int kGrain = 16384;
// How many vertices ahead the smoothing fetches the quads a vertex lists.
const int kQuadsAhead = 4;
// From this size of a level's quad array on (where it no longer stays in a
// processor's own caches); below, fetching ahead measured slower.
const size_t kFetchAheadBytes = size_t(4) << 20;

void Log(const char* text)
{
    if (KTextFile* log = GetLogFile()) TimeLogStep(text, log);
}

template <class T>
T* Alloc(int n)
{
    if (n <= 0) return nullptr;
    return static_cast<T*>(std::malloc(sizeof(T) * (size_t)n));
}

// New arrays of one export, freed unless installed.
struct PendingBlocks {
    std::vector<void*> blocks;
    template <class T>
    T* Take(int n, bool& ok)
    {
        T* p = Alloc<T>(n);
        if (n > 0 && !p) ok = false;
        if (p) blocks.push_back(p);
        return p;
    }
    void Keep() { blocks.clear(); }
    ~PendingBlocks()
    {
        for (void* p : blocks) std::free(p);
    }
};

// Grows a store's array to n entries keeping what it holds (realloc: the
// kept entries are neither copied nor touched again when the block can
// grow where it is, or is moved by remapping its pages). The store takes
// the grown block at once, so it stays whole if a later step fails; the
// entries past the old ones are left for the caller to fill.
//
// The grown part's pages are made ready on the pool first (KPrefault): a
// level's face array is tens of megabytes, and faulting it in a page at a
// time as the fill writes it took longer than the fill.
template <class T>
T* GrowInPlace(T*& slot, int kept, int n, bool& ok)
{
    if (n <= 0) return nullptr;
    T* p = static_cast<T*>(std::realloc(slot, sizeof(T) * (size_t)n));
    if (!p) {
        ok = false;
        return nullptr;
    }
    slot = p;
    kept = std::max(0, std::min(kept, n));
    KPrefault(p + kept, sizeof(T) * (size_t)(n - kept));
    return p;
}

// The quads around every vertex of a quad mesh, each quad once, in
// increasing order: what KAdjQuadList holds, in flat arrays (the per-vertex
// lists cost one allocation per vertex), built on the worker pool from
// GetQuadLevelParallelItems() quads on and in quad order on the calling
// thread below. The arrays come from the step's scratch block when it has
// room.
class FlatQuadAdjacency {
public:
    FlatQuadAdjacency(int nv, int nq, const KQuad* quads, KQuadScratch* scratch)
    {
        if (nv <= 0 || nq <= 0 || !quads) return;
        start = Room(scratch, (size_t)nv + 1, ownedStart);
        count = Room(scratch, (size_t)nv, ownedCount);
        if (nq < GetQuadLevelParallelItems() || KParallelRangeCount(nq, kGrain) <= 1) {
            ListInOrder(nv, nq, quads, scratch);
            return;
        }
        // Every entry below is written before it is read: no zero-fills.
        std::atomic<int>* slots = reinterpret_cast<std::atomic<int>*>(Room(scratch, (size_t)nv, ownedSlots));
        static_assert(sizeof(std::atomic<int>) == sizeof(int), "slots share the lists' storage");
        KParallelFor(nv, kGrain, [&](int b, int e) {
            for (int v = b; v < e; ++v) new (&slots[v]) std::atomic<int>(0);
        });
        KParallelFor(nq, kGrain, [&](int b, int e) {
            for (int q = b; q < e; ++q)
                for (int c = 0; c < 4; ++c) {
                    const int v = quads[q].corner[c];
                    if (v >= 0 && v < nv) slots[v].fetch_add(1, std::memory_order_relaxed);
                }
        });
        int sum = 0;
        for (int v = 0; v < nv; ++v) {
            start[v] = sum;
            sum += slots[v].load(std::memory_order_relaxed);
            slots[v].store(start[v], std::memory_order_relaxed);
        }
        start[nv] = sum;
        list = Room(scratch, sum > 0 ? (size_t)sum : 1, ownedList);
        int* const out = list;
        KParallelFor(nq, kGrain, [&](int b, int e) {
            for (int q = b; q < e; ++q)
                for (int c = 0; c < 4; ++c) {
                    const int v = quads[q].corner[c];
                    if (v >= 0 && v < nv) out[slots[v].fetch_add(1, std::memory_order_relaxed)] = q;
                }
        });
        KParallelFor(nv, kGrain, [&](int b, int e) {
            for (int v = b; v < e; ++v) {
                int* first = out + start[v];
                int* last = out + start[v + 1];
                std::sort(first, last);
                count[v] = (int)(std::unique(first, last) - first);
            }
        });
    }
    const int* Quads(int v, int& n) const
    {
        n = count ? count[v] : 0;
        return list ? list + start[v] : nullptr;
    }
    // Whether building the lists found every quad corner in range.
    bool CornersInRange() const { return cornersInRange; }

private:
    // On the calling thread the lists come in order as the quads come.
    // When every quad has four distinct corners in range (a level as a step
    // builds it) no entry needs a test; else KFlatVertAdjacency's listing
    // tests each.
    void ListInOrder(int nv, int nq, const KQuad* quads, KQuadScratch* scratch)
    {
        std::fill(count, count + nv, 0);
        bool plain = true;
        for (int q = 0; q < nq; ++q) {
            const int32_t* c = quads[q].corner;
            const int a = c[0], b = c[1], d = c[2], e = c[3];
            if ((unsigned)a >= (unsigned)nv || (unsigned)b >= (unsigned)nv || (unsigned)d >= (unsigned)nv ||
                (unsigned)e >= (unsigned)nv || a == b || a == d || a == e || b == d || b == e || d == e) {
                plain = false;
                break;
            }
            ++count[a], ++count[b], ++count[d], ++count[e];
        }
        if (!plain) {
            KFlatVertAdjacency::ListInOrder<4>(
                nv, nq, [quads](int q, int c) { return quads[q].corner[c]; }, count, start, [&](int sum) {
                    list = Room(scratch, sum > 0 ? (size_t)sum : 1, ownedList);
                    return list;
                });
            return;
        }
        int sum = 0;
        for (int v = 0; v < nv; ++v) {
            start[v] = sum;
            sum += count[v];
        }
        start[nv] = sum;
        list = Room(scratch, sum > 0 ? (size_t)sum : 1, ownedList);
        // The counts serve as each list's next free entry while it fills.
        int* const next = count;
        for (int v = 0; v < nv; ++v) next[v] = start[v];
        for (int q = 0; q < nq; ++q) {
            const int32_t* c = quads[q].corner;
            list[next[c[0]]++] = q;
            list[next[c[1]]++] = q;
            list[next[c[2]]++] = q;
            list[next[c[3]]++] = q;
        }
        for (int v = 0; v < nv; ++v) count[v] = start[v + 1] - start[v];
        cornersInRange = true;
    }

    // n ints from the scratch block, else from owned.
    static int* Room(KQuadScratch* scratch, size_t n, std::unique_ptr<int[]>& owned)
    {
        if (int* p = scratch ? scratch->Take<int>(n) : nullptr) return p;
        owned.reset(new int[n]);
        return owned.get();
    }
    int* start = nullptr;
    int* count = nullptr;
    int* list = nullptr;
    std::unique_ptr<int[]> ownedStart, ownedCount, ownedList, ownedSlots;
    bool cornersInRange = false;
};

// The quads of a vertex from a KAdjQuadList.
struct ListQuads {
    const KAdjQuadList* adj;
    const int* Quads(int v, int& n) const
    {
        const KAdjQuadList::QuadVector* item = adj->GetItem(v);
        n = item ? (int)item->size() : 0;
        return item && !item->empty() ? item->data() : nullptr;
    }
    bool CornersInRange() const { return false; }
};

// The smoothing pass over every vertex of a quad level. A vertex with fewer
// than three quads (a border edge midpoint, a corner) keeps its value. With
// the three-quad test, a vertex with exactly three quads keeps its value when
// more than three of its neighbours are edge midpoints (a border source
// vertex; an interior vertex of valence three has three). Every other vertex
// becomes the mean of itself and its distinct neighbours. write(v, nb, m)
// does the averaging for the channels at hand, reading only values of the
// quad subdivision, so vertices are independent and run on the worker pool.
template <class Adjacency, class Write>
void SmoothQuadLevel(int nv, int nq, const KQuad* quads, const uint8_t* flags, bool threeQuadTest,
                     const Adjacency& adj, Write write)
{
    // Whether every corner of every quad is a vertex of the level (always,
    // but for a damaged level): then the listing tests no corner's range.
    // The adjacency may have found it already.
    std::atomic<bool> outOfRange(false);
    if (!adj.CornersInRange())
        KParallelFor(nq, 4 * kGrain, [&](int b, int e) {
            unsigned bad = 0;
            for (int q = b; q < e; ++q)
                for (int j = 0; j < 4; ++j) bad |= (unsigned)((unsigned)quads[q].corner[j] >= (unsigned)nv);
            if (bad) outOfRange.store(true, std::memory_order_relaxed);
        });
    const bool inRange = !outOfRange.load();
    const bool fetchAhead = (size_t)nq * sizeof(KQuad) > kFetchAheadBytes;
    const bool conflicts = HasQuadConflictListing();
    KParallelFor(nv, 4096, [&](int b, int e) {
        std::vector<int> nb((size_t)kQuadNeighbourLimit);
        for (int v = b; v < e; ++v) {
            // On a level whose quads outgrow the caches, the quads of a
            // vertex a few ahead are fetched while this one lists: the quads
            // around consecutive vertices lie far apart.
            if (fetchAhead && v + kQuadsAhead < e) {
                int ahead = 0;
                const int* next = adj.Quads(v + kQuadsAhead, ahead);
                for (int k = 0; k < ahead; ++k) __builtin_prefetch(quads + next[k]);
            }
            int n = 0;
            const int* around = adj.Quads(v, n);
            if (n < 3) continue;
            // Below 4 n the list cannot reach its limit.
            const int m = inRange && n <= 4 && conflicts ? ListQuadNeighboursOfFour(v, around, n, quads, nb.data())
                          : inRange && 4 * n <= kQuadNeighbourLimit
                              ? ListQuadNeighbours<false>(v, nv, around, n, quads, nb.data())
                              : ListQuadNeighbours<true>(v, nv, around, n, quads, nb.data());
            if (n == 3 && threeQuadTest && flags) {
                int midpoints = 0;
                for (int i = 0; i < m; ++i)
                    if (flags[nb[i]] & KQuadSubdivision::kEdgeMidpoint) ++midpoints;
                if (midpoints > 3) continue;
            }
            write(v, nb.data(), m);
        }
    });
}

// Vertices b .. e - 1 of a level with their flags into out[0 ..]; false
// when any fails.
template <class Level>
bool FillVertices(const Level& level, int b, int e, KPoint3* out, uint8_t* flags)
{
    bool ok = true;
    for (int i = b; i < e; ++i)
        if (!level.GetVertex(i, out[i - b], flags[i - b])) ok = false;
    return ok;
}
bool FillVertices(const KQuadTriSubdivLevel& level, int b, int e, KPoint3* out, uint8_t* flags)
{
    return level.GetVertices(b, e - b, out, flags);
}

// Quads b .. e - 1 of a level into out[0 ..]; false when any fails.
template <class Level>
bool FillQuads(const Level& level, int b, int e, KQuad* out)
{
    bool ok = true;
    for (int q = b; q < e; ++q)
        if (!level.GetQuad(q, out[q - b])) ok = false;
    return ok;
}
// The position level finds a pair's shared edge once for its four quads.
bool FillQuads(const KQuadTriSubdivLevel& level, int b, int e, KQuad* out)
{
    return level.GetQuads(b, e - b, out);
}

// (value(v) + sum of the neighbours) / (m + 1).
template <class T>
T MeanWith(const T* values, int v, const int* nb, int m)
{
    T sum = T();
    for (int i = 0; i < m; ++i) sum += values[nb[i]];
    return (values[v] + sum) / (float)(m + 1);
}

}  // namespace

// ------------------------------------------------------------ construction

KQuadSubdivision::KQuadSubdivision()
    : sourceVertCount(0),
      sourceFaceCount(0),
      addedVertCount(0),
      vertFlags(nullptr),
      childFaces(nullptr),
      baseColors(nullptr),
      colors(nullptr),
      alphas(nullptr),
      stencil(nullptr)
{
}

KQuadSubdivision::~KQuadSubdivision()
{
    std::free(baseColors);
    std::free(colors);
    std::free(alphas);
    std::free(stencil);
    FreeTemporary(childFaces);
    FreeTemporary(vertFlags);
    FreeTemporary(positions);
    FreeTemporary(quads);
    // The base frees nothing more.
    positions = nullptr;
    quads = nullptr;
}

template <class T>
T* KQuadSubdivision::TakeTemporary(int n)
{
    if (n <= 0) return nullptr;
    if (T* p = scratch ? scratch->Take<T>((size_t)n) : nullptr) return p;
    return Alloc<T>(n);
}

void KQuadSubdivision::FreeTemporary(void* p)
{
    if (!scratch || !scratch->Holds(p)) std::free(p);
}

void KQuadSubdivision::MakeEmpty()
{
    vertCount = 0;
    quadCount = 0;
    addedVertCount = 0;
}

// Vertices with their flags, from a level with GetVertex(i, KPoint3&, flags).
template <bool withChildren, class Level>
void KQuadSubdivision::BuildPositions(Level& level)
{
    vertCount = level.GetVertCount();
    quadCount = level.GetQuadCount();
    if (vertCount <= 0 || quadCount <= 0) {
        MakeEmpty();
        return;
    }
    // One block for the step's temporaries, the smoothing's lists included.
    const size_t nv = (size_t)vertCount, nq = (size_t)quadCount;
    scratch.reset(new KQuadScratch(
        KQuadScratch::Room<KPoint3>(nv) + KQuadScratch::Room<uint8_t>(nv) + KQuadScratch::Room<KQuad>(nq) +
        (withChildren && !childLevel ? KQuadScratch::Room<KChildRecord>(sourceFaceCount > 0 ? (size_t)sourceFaceCount : 0)
                                     : 0) +
        KQuadScratch::Room<int>(nv + 1) + 2 * KQuadScratch::Room<int>(nv) + KQuadScratch::Room<int>(4 * nq)));
    positions = TakeTemporary<KPoint3>(vertCount);
    vertFlags = TakeTemporary<uint8_t>(vertCount);
    if (!positions || !vertFlags) {
        MakeEmpty();
        return;
    }
    std::atomic<bool> failed(false);
    const Level& lv = level;
    KParallelFor(vertCount, kGrain, [&](int b, int e) {
        std::memset(vertFlags + b, 0, (size_t)(e - b));
        if (!FillVertices(lv, b, e, positions + b, vertFlags + b)) failed.store(true, std::memory_order_relaxed);
    });
    if (failed.load() || !BuildQuadsAndChildren<withChildren>(level)) MakeEmpty();
}

// Quads and child records; false (the level then counts as empty) when an
// array cannot be had or the level refuses a quad, so no quad is ever built
// from a pair whose faces share no edge.
template <bool withChildren, class Level>
bool KQuadSubdivision::BuildQuadsAndChildren(Level& level)
{
    quads = TakeTemporary<KQuad>(quadCount);
    if (!quads) return false;
    std::atomic<bool> failed(false);
    const Level& lv = level;
    KParallelFor(quadCount, kGrain, [&](int b, int e) {
        if (!FillQuads(lv, b, e, quads + b)) failed.store(true, std::memory_order_relaxed);
    });
    if (failed.load()) return false;
    if constexpr (withChildren) {
        if (sourceFaceCount > 0 && !childLevel) {
            childFaces = TakeTemporary<KChildRecord>(sourceFaceCount);
            if (!childFaces) return false;
            // The first call builds the level's index maps; after it the
            // calls only read, so the rest may run on the worker pool.
            childFaces[0] = KChildRecord::None();
            level.GetChildFaces(0, childFaces[0]);
            KParallelFor(sourceFaceCount - 1, kGrain, [&](int b, int e) {
                for (int f = b + 1; f < e + 1; ++f) {
                    childFaces[f] = KChildRecord::None();
                    level.GetChildFaces(f, childFaces[f]);
                }
            });
        }
    }
    addedVertCount = level.GetAddedVertCount();
    return true;
}

KQuadSubdivision::KQuadSubdivision(KMesh* mesh, KEdgeListFlagged* edges) : KQuadSubdivision()
{
    if (!mesh) return;
    KQuadTriSubdivLevel level(mesh, edges);
    sourceVertCount = mesh->GetVertCount();
    sourceFaceCount = mesh->GetFaceCount();
    BuildPositions<false>(level);
}

namespace {
void FinestCounts(const KSubdivMesh* mesh, int& verts, int& faces)
{
    const int top = mesh->GetLevelCount() - 1;
    verts = mesh->GetLevelVertCount(top);
    faces = mesh->GetLevelFaceCount(top);
}
}  // namespace

KQuadSubdivision::KQuadSubdivision(KSubdivMesh* mesh, KEdgeListFlagged* edges) : KQuadSubdivision()
{
    if (!mesh) return;
    KQuadTriSubdivLevel level(mesh, edges);
    FinestCounts(mesh, sourceVertCount, sourceFaceCount);
    BuildPositions<true>(level);
}

KQuadSubdivision::KQuadSubdivision(KSubdivMesh* mesh, KQuadLevelTopoCache* cache) : KQuadSubdivision()
{
    if (!mesh || !cache) return;
    KQuadTriSubdivLevel* level = new KQuadTriSubdivLevel(mesh, (KEdgeListFlagged*)nullptr);
    // The cache owns its level; one it held before is replaced.
    KQuadTriSubdivLevel* old = cache->GetLevel();
    cache->SetLevel(level);
    if (old != level) delete old;
    FinestCounts(mesh, sourceVertCount, sourceFaceCount);
    childLevel = level;
    BuildPositions<true>(*level);
}

KQuadSubdivision::KQuadSubdivision(KQuadLevelTopoCache* cache) : KQuadSubdivision()
{
    KQuadTriSubdivLevel* level = cache ? cache->GetLevel() : nullptr;
    if (!level || !level->GetMesh()) return;
    sourceVertCount = level->GetMesh()->GetVertCount();
    sourceFaceCount = level->GetMesh()->GetFaceCount();
    childLevel = level;
    BuildPositions<true>(*level);
}

// Colours with their flags, from a level with GetVertexColor.
template <class Level>
void KQuadSubdivision::BuildColors(Level& level)
{
    vertCount = level.GetVertCount();
    quadCount = level.GetQuadCount();
    if (vertCount <= 0 || quadCount <= 0) {
        MakeEmpty();
        return;
    }
    baseColors = Alloc<KPoint3>(vertCount);
    colors = Alloc<KPoint3>(vertCount);
    alphas = Alloc<float>(vertCount);
    stencil = Alloc<float>(vertCount);
    vertFlags = static_cast<uint8_t*>(std::calloc((size_t)vertCount, 1));
    if (!baseColors || !colors || !alphas || !stencil || !vertFlags) {
        MakeEmpty();
        return;
    }
    std::atomic<bool> failed(false);
    const Level& lv = level;
    KParallelFor(vertCount, kGrain, [&](int b, int e) {
        for (int i = b; i < e; ++i)
            if (!lv.GetVertexColor(i, baseColors[i], colors[i], alphas[i], stencil[i], vertFlags[i]))
                failed.store(true, std::memory_order_relaxed);
    });
    if (failed.load() || !BuildQuadsAndChildren<true>(level)) MakeEmpty();
}

namespace {
void FinestUVCounts(const KUVSubdivChannel* u, int& uvCount, int& faceCount)
{
    const int top = u->GetLevelCount() - 1;
    uvCount = u->GetLevelUVCount(top);
    faceCount = u->GetLevelFaceCount(top);
}
}  // namespace

KQuadSubdivision::KQuadSubdivision(KUVSubdivChannel* u, KMesh* mesh) : KQuadSubdivision()
{
    if (!u || !mesh) return;
    KQuadTriUVSubdivLevel level(u, mesh);
    FinestUVCounts(u, sourceVertCount, sourceFaceCount);
    BuildPositions<false>(level);
}

KQuadSubdivision::KQuadSubdivision(KUVSubdivChannel* u, KQuadLevelTopoCache* cache) : KQuadSubdivision()
{
    if (!u || !cache || !cache->GetLevel()) return;
    KQuadTriUVSubdivLevel level(u, cache);
    FinestUVCounts(u, sourceVertCount, sourceFaceCount);
    BuildPositions<false>(level);
}

KQuadSubdivision::KQuadSubdivision(KUVSubdivChannel* u, KSubdivMesh* mesh, KQuadLevelTopoCache* cache)
    : KQuadSubdivision()
{
    if (!u || !mesh || !cache || !cache->GetLevel()) return;
    KQuadTriUVSubdivLevel level(u, cache);
    FinestUVCounts(u, sourceVertCount, sourceFaceCount);
    vertCount = level.GetVertCount();
    quadCount = level.GetQuadCount();
    if (vertCount <= 0 || quadCount <= 0) {
        MakeEmpty();
        return;
    }
    positions = static_cast<KPoint3*>(std::calloc((size_t)vertCount, sizeof(KPoint3)));
    if (!positions || !BuildQuadsAndChildren<false>(level)) MakeEmpty();
}

KQuadSubdivision::KQuadSubdivision(KColorDelta* c, KMesh* mesh, KEdgeListFlagged* edges) : KQuadSubdivision()
{
    if (!c || !mesh) return;
    KQuadTriVCSubdivLevel level(c, mesh, edges);
    sourceVertCount = mesh->GetVertCount();
    sourceFaceCount = mesh->GetFaceCount();
    BuildColors(level);
}

KQuadSubdivision::KQuadSubdivision(KColorDelta* c, KQuadLevelTopoCache* cache) : KQuadSubdivision()
{
    const KQuadTriSubdivLevel* cached = cache ? cache->GetLevel() : nullptr;
    if (!c || !cached || !cached->GetMesh()) return;
    KQuadTriVCSubdivLevel level(c, cache);
    sourceVertCount = cached->GetMesh()->GetVertCount();
    sourceFaceCount = cached->GetMesh()->GetFaceCount();
    BuildColors(level);
}

KQuadSubdivision::KQuadSubdivision(KColorDelta* c) : KQuadSubdivision()
{
    if (!c) return;
    KQuadTriVCSubdivLevel level(c);
    sourceVertCount = c->GetVertCount(-2);
    const KSubdivCollection* levels = c->GetSubdivCollection();
    sourceFaceCount = levels && levels->GetLast() ? levels->GetLast()->GetFaceCount() : (int)c->GetBaseFaceCount();
    BuildColors(level);
}

// ------------------------------------------------------------ export to a subdivided mesh

namespace {
enum ExportMode { kExportPlain, kExportCached, kReExport };
const char* const kExportStart[] = {"KQuadSubdivision::Export(1)\n", "KQuadSubdivision::Export(2)\n",
                                    "KQuadSubdivision::ReExport(1)\n"};
const char* const kExportDone[] = {"KQuadSubdivision::Export(1) -- done\n", "KQuadSubdivision::Export(2) -- done\n",
                                   "KQuadSubdivision::ReExport(1) -- done \n"};
}  // namespace

bool KQuadSubdivision::Export(KSubdivMesh* S, bool smooth, bool, bool keepBarycentric)
{
    return ExportMesh(S, nullptr, smooth, keepBarycentric, kExportPlain);
}

bool KQuadSubdivision::Export(KSubdivMesh* S, KQuadLevelTopoCache* cache, bool smooth, bool, bool keepBarycentric)
{
    return ExportMesh(S, cache, smooth, keepBarycentric, kExportCached);
}

bool KQuadSubdivision::ReExport(KSubdivMesh* S, KQuadLevelTopoCache* cache, bool noSmooth)
{
    if (!S || !cache) return false;
    const bool smooth = cache->GetSmooth() && !noSmooth;
    return ExportMesh(S, cache, smooth, S->HasBarycentric(), kReExport);
}

// The face and child tables of a new level, allocated and filled before the
// store changes. Quad q becomes faces nF + 2q and nF + 2q + 1 (global ids
// F0 + those); the source faces' child records go to the base table (the
// source is the base) or to positions d .. nF - 1 of a new level table.
struct KQuadSubdivision::FaceTables {
    KMeshFace* faces = nullptr;
    KChildRecord* baseChildren = nullptr;
    KChildRecord* levelChildren = nullptr;
    EntireQuadSubdivLayer::PairList pairs;
};

bool KQuadSubdivision::CheckSource(const ISubdivLayer* finest, int V0, int F0) const
{
    if (vertCount <= 0 || quadCount <= 0 || !quads) return false;
    // The step must have been built from the store's finest level (or one
    // of the same shape): anything else would index past the store's arrays.
    const int finestVerts = finest ? finest->GetVertCount() : V0;
    const int finestFaces = finest ? finest->GetFaceCount() : F0;
    if (sourceVertCount != finestVerts || vertCount != sourceVertCount + addedVertCount) return false;
    return !HasChildRecords() || sourceFaceCount == finestFaces;
}

bool KQuadSubdivision::PrepareFaces(const ISubdivLayer* finest, int F0, KMeshFace*& storeFaces,
                                    KChildRecord*& storeBaseChildren, KChildRecord*& storeLevelChildren,
                                    FaceTables& out) const
{
    const int nF = finest ? finest->GetSubFaceCount() : 0;
    const int d = finest ? finest->GetFirstFace() - F0 : 0;
    bool ok = true;
    out.faces = GrowInPlace(storeFaces, nF, nF + 2 * quadCount, ok);
    if (HasChildRecords()) {
        if (!finest) {
            out.baseChildren = GrowInPlace(storeBaseChildren, 0, F0, ok);
        } else {
            // The source level's parents keep their records; without any,
            // they have no children.
            const bool noneBefore = storeLevelChildren == nullptr;
            out.levelChildren = GrowInPlace(storeLevelChildren, noneBefore ? 0 : d, nF, ok);
            if (out.levelChildren && noneBefore)
                for (int i = 0; i < d; ++i) out.levelChildren[i] = KChildRecord::None();
        }
    }
    if (!ok) return false;
    // Quad q is faces 2q and 2q + 1 of the level: the list is its count.
    out.pairs = EntireQuadSubdivLayer::PairList::Consecutive((size_t)quadCount);
    KMeshFace* const newFaces = out.faces;
    const KQuad* const newQuads = quads;
    KParallelFor(quadCount, kGrain, [&](int b, int e) {
        // What the loop reads is held in locals: the faces' flag bytes may
        // alias any memory, so values read through the capture would be
        // loaded again after every face.
        KMeshFace* const faces = newFaces;
        const KQuad* const qs = newQuads;
        const int first = nF, ids = F0;
        for (int q = b; q < e; ++q) {
            const int v = first + 2 * q;
            // Made whole here and stored once.
            KMeshFace f0, f1;
            SplitQuad(qs[q], f0, f1);
            f0.id = ids + v;
            f1.id = ids + v + 1;
            faces[v] = f0;
            faces[v + 1] = f1;
        }
    });
    KChildRecord* const children = out.baseChildren ? out.baseChildren : out.levelChildren ? out.levelChildren + d : nullptr;
    if (children && childLevel)
        childLevel->GetChildRecords(children);
    else if (children)
        KParallelCopy(children, childFaces, sizeof(KChildRecord) * (size_t)sourceFaceCount);
    return true;
}

namespace {
// Installs a new array in place of an old one.
template <class T>
void Replace(T*& slot, T* fresh)
{
    std::free(slot);
    slot = fresh;
}
}  // namespace

bool KQuadSubdivision::ExportMesh(KSubdivMesh* S, KQuadLevelTopoCache* cache, bool smooth, bool keepBarycentric,
                                  int mode)
{
    Log(kExportStart[mode]);
    if (!S || !positions || !S->m_collection) return false;
    KSubdivCollection* collection = S->m_collection;
    const ISubdivLayer* finest = collection->GetLast();
    const int V0 = S->m_vertCount, F0 = S->m_faceCount;
    const int nV = finest ? finest->GetSubVertCount() : 0;
    if (!CheckSource(finest, V0, F0)) return false;

    const int count = addedVertCount + nV;
    bool ok = true;
    const bool baryBefore = S->m_levelBary != nullptr;
    KPoint3* verts = GrowInPlace(S->m_levelVerts, nV, count, ok);
    KPoint3* bary = keepBarycentric ? GrowInPlace(S->m_levelBary, baryBefore ? nV : 0, count, ok) : nullptr;
    FaceTables tables;
    ok = ok && S->OwnLevelFaces();
    if (!ok || !PrepareFaces(finest, F0, S->m_levelFaces, S->m_baseChildren, S->m_levelChildren, tables))
        return false;
    std::unique_ptr<KAdjQuadList> cacheAdjacency;
    if (smooth && mode == kExportCached) {
        cacheAdjacency.reset(new KAdjQuadList(this));
        if (cacheAdjacency->GetVertCount() != vertCount) return false;
    }
    KParallelFor(count, kGrain, [&](int b, int e) {
        std::memcpy(static_cast<void*>(verts + b), positions + V0 + b, sizeof(KPoint3) * (size_t)(e - b));
    });
    if (bary) {
        // The source level's vertices keep their coordinates; new ones start at zero.
        const int kept = baryBefore ? nV : 0;
        if (count > kept) KParallelZero(static_cast<void*>(bary + kept), sizeof(KPoint3) * (size_t)(count - kept));
    }
    if (!collection->PushQuadLayer(vertCount - sourceVertCount, 2 * quadCount, std::move(tables.pairs),
                                   EntireQuadSubdivLayer::ExtraList()))
        return false;

    // The arrays are in place; a re-export without child records drops the old ones.
    if (!tables.levelChildren && mode == kReExport && finest) Replace(S->m_levelChildren, (KChildRecord*)nullptr);
    S->m_cacheLevel = -1;
    S->m_vertFaceCache.clear();
    S->m_faceAncestorCache.clear();

    if (smooth) {
        KPoint3* base = S->m_verts;
        auto write = [&](int v, const int* nb, int m) {
            const KPoint3 p = MeanWith(positions, v, nb, m);
            if (v < V0)
                base[v] = p;
            else
                verts[v - V0] = p;
        };
        const KAdjQuadList* stored = mode == kExportCached ? cacheAdjacency.get()
                                     : mode == kReExport   ? cache->GetAdjacency()
                                                           : nullptr;
        if (stored && stored->GetVertCount() == vertCount)
            SmoothQuadLevel(vertCount, quadCount, quads, vertFlags, true, ListQuads{stored}, write);
        else
            SmoothQuadLevel(vertCount, quadCount, quads, vertFlags, true,
                            FlatQuadAdjacency(vertCount, quadCount, quads, scratch.get()), write);
        S->m_dirty = true;
    }
    if (cacheAdjacency) {
        KAdjQuadList* old = cache->GetAdjacency();
        cache->SetAdjacency(cacheAdjacency.release());
        delete old;
    }
    Log(kExportDone[mode]);
    return true;
}

// ------------------------------------------------------------ export to a colour delta

bool KQuadSubdivision::Export(KColorDelta* C, bool smooth)
{
    Log("KQuadSubdivision::Export(color)\n");
    if (!C || !C->levels || !baseColors || !colors || !alphas || !stencil) return false;
    KSubdivCollection* collection = C->levels;
    const ISubdivLayer* finest = collection->GetLast();
    const int V0 = (int)C->baseVertexCount, F0 = (int)C->baseFaceCount;
    const int nV = finest ? finest->GetSubVertCount() : 0;
    if (!CheckSource(finest, V0, F0)) return false;

    const int count = addedVertCount + nV;
    bool ok = true;
    PendingBlocks pending;
    KPoint3* lBase = pending.Take<KPoint3>(count, ok);
    KPoint3* lColors = pending.Take<KPoint3>(count, ok);
    float* lAlphas = pending.Take<float>(count, ok);
    float* lStencil = pending.Take<float>(count, ok);
    FaceTables tables;
    if (!ok || !C->OwnLevelFaces() ||
        !PrepareFaces(finest, F0, C->levelFaces, C->baseChildren, C->levelChildren, tables))
        return false;
    KParallelFor(count, kGrain, [&](int b, int e) {
        for (int i = b; i < e; ++i) {
            lBase[i] = baseColors[V0 + i];
            lColors[i] = colors[V0 + i];
            lAlphas[i] = alphas[V0 + i];
            lStencil[i] = stencil[V0 + i];
        }
    });
    if (!collection->PushQuadLayer(vertCount - sourceVertCount, 2 * quadCount, std::move(tables.pairs),
                                   EntireQuadSubdivLayer::ExtraList()))
        return false;

    pending.Keep();
    Replace(C->levelBaseColors, lBase);
    Replace(C->levelColors, lColors);
    Replace(C->levelAlphas, lAlphas);
    Replace(C->levelStencil, lStencil);

    if (smooth) {
        KPoint3 *bBase = C->baseColors, *bColors = C->colors;
        float *bAlphas = C->alphas, *bStencil = C->stencil;
        SmoothQuadLevel(vertCount, quadCount, quads, vertFlags, true,
                        FlatQuadAdjacency(vertCount, quadCount, quads, scratch.get()),
                        [&](int v, const int* nb, int m) {
                            const KPoint3 b = MeanWith(baseColors, v, nb, m), c = MeanWith(colors, v, nb, m);
                            const float a = MeanWith(alphas, v, nb, m), s = MeanWith(stencil, v, nb, m);
                            if (v >= V0) {
                                const int j = v - V0;
                                lBase[j] = b, lColors[j] = c, lAlphas[j] = a, lStencil[j] = s;
                            } else {
                                if (bBase) bBase[v] = b;
                                if (bColors) bColors[v] = c;
                                if (bAlphas) bAlphas[v] = a;
                                if (bStencil) bStencil[v] = s;
                            }
                        });
        // What the setters of the current level would have marked.
        C->SetColorsEmpty(false);
        C->SetStencilEmpty(false);
        C->SetEdited(true);
    }
    Log("KQuadSubdivision::Export(color) -- done\n");
    return true;
}

// ------------------------------------------------------------ export to a UV set

namespace {
enum UVMode { kUVPlain, kUVCached, kUVBlended };
const char* const kUVStart[] = {"KQuadSubdivision::Export(uvs)\n", "KQuadSubdivision::Export(uvs 2)\n",
                                "KQuadSubdivision::ReExport(uvs)\n"};
const char* const kUVDone[] = {"KQuadSubdivision::Export(uvs) -- done\n", "KQuadSubdivision::Export(uvs 2) - done\n",
                               "KQuadSubdivision::ReExport(uvs) -- done\n"};
}  // namespace

bool KQuadSubdivision::Export(KUVSubdivChannel* U, bool smooth) { return ExportUVs(U, nullptr, smooth, kUVPlain); }

bool KQuadSubdivision::Export(KUVSubdivChannel* U, KQuadLevelTopoCache*, bool smooth)
{
    return ExportUVs(U, nullptr, smooth, kUVCached);
}

bool KQuadSubdivision::ReExport(KUVSubdivChannel* U, KSubdivMesh* S, bool smooth)
{
    return S ? ExportUVs(U, S, smooth, kUVBlended) : false;
}

bool KQuadSubdivision::ExportUVs(KUVSubdivChannel* U, KSubdivMesh* S, bool smooth, int mode)
{
    Log(kUVStart[mode]);
    if (!U || !U->levels || !positions) return false;
    KSubdivCollection* collection = U->levels;
    const ISubdivLayer* finest = collection->GetLast();
    const int V0 = (int)U->uvCount, F0 = (int)U->faceCount;
    const int nV = finest ? finest->GetSubVertCount() : 0;
    const int nF = finest ? finest->GetSubFaceCount() : 0;
    if (!CheckSource(finest, V0, F0)) return false;
    // Blending needs the mesh one level ahead of this set, with coordinates,
    // and the same faces on that level.
    const int T = collection->GetLevelCount();
    if (S && (!S->HasBarycentric() || S->GetLevelCount() != T + 1 || S->GetLevelFaceCount(T) != 2 * quadCount ||
              S->m_faceCount != F0))
        return false;

    const int count = addedVertCount + nV;
    bool ok = true;
    PendingBlocks pending;
    KPoint2* uvs = pending.Take<KPoint2>(count, ok);
    int32_t* triples = pending.Take<int32_t>(3 * (nF + 2 * quadCount), ok);
    if (!ok) return false;
    if (nF > 0 && U->levelFaceUVs) KParallelCopy(triples, U->levelFaceUVs, sizeof(int32_t) * 3 * (size_t)nF);
    const KQuad* qs = quads;
    KParallelFor(quadCount, kGrain, [&](int b, int e) {
        for (int q = b; q < e; ++q) {
            int32_t* t = triples + 3 * (size_t)(nF + 2 * q);
            SplitQuadIndices(qs[q], t, t + 3);
        }
    });
    if (S) {
        // UVs the blend does not reach keep their values.
        std::memset(static_cast<void*>(uvs), 0, sizeof(KPoint2) * (size_t)count);
        if (nV > 0 && U->levelUVs) std::memcpy(static_cast<void*>(uvs), U->levelUVs, sizeof(KPoint2) * (size_t)nV);
    } else {
        KParallelFor(count, kGrain, [&](int b, int e) {
            for (int i = b; i < e; ++i) uvs[i] = KPoint2(positions[V0 + i].x, positions[V0 + i].y);
        });
    }
    if (!collection->PushQuadLayer(vertCount - sourceVertCount, 2 * quadCount)) return false;

    pending.Keep();
    Replace(U->levelUVs, uvs);
    Replace(U->levelFaceUVs, triples);

    if (S) {
        // Each UV of the new level once: from the UVs of the base face it
        // lies in, weighted by its vertex's barycentric coordinates.
        const ISubdivLayer* layer = S->GetCollection()->GetLayer(T);
        std::vector<unsigned char> done((size_t)vertCount, 0);
        std::fill(done.begin(), done.begin() + std::min(V0, vertCount), 1);
        std::vector<int> below;
        for (int f = 0; f < F0; ++f) {
            const int32_t* b = U->GetLevelFaceUVIndices(f, 0);
            const KPoint2 b0 = U->GetGlobalUV(b[0]), b1 = U->GetGlobalUV(b[1]), b2 = U->GetGlobalUV(b[2]);
            below.clear();
            S->GetLevelFacesOfFace(f, below, layer);
            for (int g : below) {
                const int32_t* t = U->GetLevelFaceUVIndices(g, T);
                const KMeshFace* face = S->GetLevelFace(g, T);
                for (int k = 0; k < 3; ++k) {
                    const int u = t[k];
                    if (u < 0 || u >= vertCount || done[u]) continue;
                    const KPoint3& w = S->GetGlobalBary(face->v[k]);
                    U->SetGlobalUV(u, b0 * w.x + b1 * w.y + b2 * w.z);
                    done[u] = 1;
                }
            }
        }
        // The smoothing below reads the blended values.
        KParallelFor(vertCount, kGrain, [&](int b, int e) {
            for (int i = b; i < e; ++i) {
                const KPoint2& uv = U->GetGlobalUV(i);
                positions[i] = KPoint3(uv.x, uv.y, 1.0f);
            }
        });
    }

    if (smooth) {
        // Quads repeated around a UV (the same corners, or corners at the
        // same place) count once; every UV with three or more quads moves.
        KAdjQuadList adjacency(this, true);
        KPoint2* base = U->uvs;
        auto write = [&](int v, const int* nb, int m) {
            const KPoint3 p = MeanWith(positions, v, nb, m);
            if (v >= V0)
                uvs[v - V0] = KPoint2(p.x, p.y);
            else if (base)
                base[v] = KPoint2(p.x, p.y);
        };
        SmoothQuadLevel(vertCount, quadCount, quads, nullptr, false, ListQuads{&adjacency}, write);
    }
    Log(kUVDone[mode]);
    return true;
}

KMesh* KQuadSubdivision::ToMesh() const
{
    if (vertCount <= 0 || quadCount <= 0 || !positions || !quads) return nullptr;
    KMesh* m = new KMesh(vertCount, 2 * quadCount);
    for (int i = 0; i < vertCount; ++i) m->SetVert(i, positions[i]);
    for (int q = 0; q < quadCount; ++q) {
        KMeshFace f0, f1;
        SplitQuad(quads[q], f0, f1);
        f0.id = 2 * q;
        f1.id = 2 * q + 1;
        m->SetFace(2 * q, f0);
        m->SetFace(2 * q + 1, f1);
    }
    return m;
}

}  // namespace DorvantaSDK
