// The colour delta's levels: growing them with the mesh's subdivision steps,
// switching the painted level and pushing coarse paint to the finer levels.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/foundation/KBlockArray.h"
#include "core/foundation/KColorAlphaSmoother.h"
#include "core/foundation/KColorStencilArraySmoother.h"
#include "core/foundation/KEdgeList.h"
#include "core/foundation/KEdgeListFlagged.h"
#include "core/foundation/KLog.h"
#include "core/foundation/KMesh.h"
#include "core/subdiv/KColorDelta.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KQuadLevelTables.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KQuadSubdivision.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KSubdivLevelColor.h"
#include "core/subdiv/KSubdivLevelFloatVert.h"
#include "core/subdiv/KSubdivLevelTopo.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {

namespace {
// The single-precision third of the centroid rule.
const float kThird = 0.33333334f;

// The finer levels lie one after another in a flat array, so a new level is a tail of add elements
// behind the oldCount already held.
template <class T>
bool GrowBy(T*& arr, int oldCount, int add)
{
    return KBlockArray::Resize(arr, oldCount + add);
}
}  // namespace

// Work buffers of one push, indexed by store vertex over the finest level.
struct KColorDelta::PushBuffers {
    explicit PushBuffers(int n) : visited((size_t)n, 0), color((size_t)n), alpha((size_t)n, 0.0f), stencil((size_t)n, 0.0f) {}
    // Nonzero once a vertex is settled, so that other faces sharing it leave it alone. It also
    // serves SmoothLevels as the mask.
    std::vector<unsigned char> visited;
    // Colour and alpha hold changes against the snapshot, while the stencil buffer holds the value
    // itself.
    std::vector<KPoint3> color;
    std::vector<float> alpha;
    std::vector<float> stencil;
};

// ------------------------------------------------------------ growing levels

bool KColorDelta::Subdivide(const KSubdivLevelTopo* topo, bool smooth)
{
    // Adds a triangle level: each finest face is split in four, and each edge gets one new vertex
    // with the mean of its ends. This call comes before the checks, so it takes effect even when
    // the step is then refused.
    ClearUndo();
    if (!levels || !topo || topo->GetNewFaceCount() <= 0 || !topo->GetEdgeList()) return false;
    const ISubdivLayer* T = levels->GetLast();
    const int V0 = (int)baseVertexCount, F0 = (int)baseFaceCount;
    // The split must be of this store's finest level, every face in order.
    const int finestVerts = T ? T->GetVertCount() : V0, finestFaces = T ? T->GetFaceCount() : F0;
    const KMesh* src = topo->GetSource();
    if (!topo->SplitsEveryFace() || !src || src->GetVertCount() != finestVerts || src->GetFaceCount() != finestFaces)
        return false;
    const int F = topo->GetNewFaceCount();
    // Both totals are read before anything grows; they are the offsets at which the new level's
    // faces and vertices start.
    const int oldF = LevelFaceTotal(), oldV = NewVertTotal();
    const KEdgeList* edges = topo->GetEdgeList();
    const int N = edges->GetEdgeCount();

    // Edge means of the finest level's four channels.
    std::unique_ptr<KPoint3, decltype(&std::free)> fb(CopyBaseColors(), &std::free), fc(CopyColors(), &std::free);
    // The copies are released with std::free, and the means are computed from them before the
    // level arrays grow.
    std::unique_ptr<float, decltype(&std::free)> fa(CopyAlphas(), &std::free), fs(CopyStencil(), &std::free);
    KSubdivLevelColor mb(edges, fb.get(), finestVerts), mc(edges, fc.get(), finestVerts);
    KSubdivLevelFloatVert ma(edges, fa.get(), finestVerts), ms(edges, fs.get(), finestVerts);

    // After the step every face except those of the new level needs a child record, so the table
    // must cover all level faces up to and including T's.
    const int childRecords = T ? T->GetSubFaceCount() : F0;
    // OwnLevelFaces has to come first: levelFaces may point into a block shared with a mesh, which
    // must not be resized here.
    if (!OwnLevelFaces() || !GrowBy(levelFaces, oldF, F) || !GrowBy(levelBaseColors, oldV, N) || !GrowBy(levelColors, oldV, N) ||
        !GrowBy(levelAlphas, oldV, N) || !GrowBy(levelStencil, oldV, N))
        return false;
    KChildRecord* table = nullptr;
    if (T) {
        if (!KBlockArray::Resize(levelChildren, childRecords)) return false;
        table = levelChildren;
    } else {
        // At least one record is requested, because malloc(0) may return null and would look like
        // a failed allocation.
        table = static_cast<KChildRecord*>(std::malloc(sizeof(KChildRecord) * (size_t)std::max(F0, 1)));
        if (!table) return false;
    }
    for (int a = 0; a < F; ++a) {
        KMeshFace f;
        topo->GetNewFace(a, f);
        // A face's id is its store index: base faces first, then level faces. With F0 = 2 and oldF
        // = 8 the first new face gets id 10.
        f.id = F0 + oldF + a;
        levelFaces[oldF + a] = f;
    }
    // New vertex e belongs to edge e and has the store index V0 + oldV + e. PushEdits finds the
    // edge again from this order, so it must not change. Missing means count as zero.
    for (int e = 0; e < N; ++e) {
        levelBaseColors[oldV + e] = mb.GetMeans() ? mb.GetMeans()[e] : KPoint3();
        levelColors[oldV + e] = mc.GetMeans() ? mc.GetMeans()[e] : KPoint3();
        levelAlphas[oldV + e] = ma.GetMeans() ? ma.GetMeans()[e] : 0.0f;
        levelStencil[oldV + e] = ms.GetMeans() ? ms.GetMeans()[e] : 0.0f;
    }
    if (T) {
        // The children of T's k-th face are the four faces from last + 1 + 4 * k on. With F0 = 2
        // and one level of 8 faces, first is 2 and last is 9: face 2 gets 10 to 13, face 3 gets 14
        // to 17. The last two slots stay unused at -1.
        const int first = T->GetFirstFace(), last = T->GetLastFace();
        for (int k = 0; first + k <= last; ++k)
            levelChildren[first + k - F0] = {{last + 1 + 4 * k, last + 2 + 4 * k, last + 3 + 4 * k, last + 4 + 4 * k, -1, -1}};
    } else {
        // With no level yet the parents are the base faces: for F0 = 2, face 0 gets 2 to 5 and
        // face 1 gets 6 to 9. The old table is freed after the new one is complete.
        for (int k = 0; k < F0; ++k) table[k] = {{F0 + 4 * k, F0 + 4 * k + 1, F0 + 4 * k + 2, F0 + 4 * k + 3, -1, -1}};
        std::free(baseChildren);
        baseChildren = table;
    }
    const bool pushed = levels->PushLayer(N);
    // Smoothing needs the layer in place, because GetVertCount(-1) counts the current level, which
    // is now the new one. The results go back through the setters, vertex by vertex.
    if (pushed && smooth) {
        KColorAlphaSmoother smoother(this);
        smoother.Smooth(2, true);
        const int n = GetVertCount(-1);
        for (int i = 0; i < n && i < smoother.GetVertCount(); ++i) {
            const KPoint4& c = smoother.GetColorAlpha(i);
            SetColor(i, KPoint3(c.x, c.y, c.z));
            SetAlpha(i, c.w);
            SetStencil(i, smoother.GetStencilValue(i));
        }
    }
    FreeSnapshot();
    SetEdited(false);
    return pushed;
}

bool KColorDelta::SubdivideQuads(KQuadLevelTopoCache* cache, bool smooth, const KSubdivMesh* sameLevels)
{
    ClearUndo();
    if (!levels || !cache) return false;
    if (!smooth) {
        // Just -1 falls through to the general step below. A 0 is a real failure and is reported
        // without a second try, and smoothing goes straight to the general step.
        const int added = AddCachedQuadLevel(cache, sameLevels);
        if (added >= 0) return FinishQuadStep(added == 1);
    }
    KQuadSubdivision step(this, cache);
    return FinishQuadStep(step.Export(this, smooth));
}

// The unsmoothed quad level straight from the cache's pairing: every new
// vertex is the mean of its edge's ends or of its lone triangle's corners,
// read where the store holds them. A channel that holds only zeros (nothing
// painted, no stencil) stays zero: its level array comes zeroed and is not
// written. The faces are the mesh's (sameLevels) when it lends them. 1 added,
// 0 failed (the levels as they were), -1 when the cache does not describe
// this store's finest level as the step expects it.
int KColorDelta::AddCachedQuadLevel(KQuadLevelTopoCache* cache, const KSubdivMesh* sameLevels)
{
    const ISubdivLayer* finest = levels->GetLast();
    const int V0 = (int)baseVertexCount, F0 = (int)baseFaceCount;
    // Level vertices held so far, without the base ones; the new vertices are written from this
    // offset on.
    const int nV = finest ? finest->GetSubVertCount() : 0;
    const int finestVerts = finest ? finest->GetVertCount() : V0;
    const int finestFaces = finest ? finest->GetFaceCount() : F0;
    // Store index that the first new face will get; the cache's tables must have been made for the
    // same numbering.
    const int firstChild = finest ? finest->GetTotalFaceCount() : F0;
    // The -1 answers come before anything is changed, so the caller can still run the general step
    // on the same store.
    if (!cache->GetLevel() || !baseColors || !colors || !alphas || !stencil) return -1;
    if (nV > 0 && (!levelBaseColors || !levelColors || !levelAlphas || !levelStencil)) return -1;
    KQuadLevelTables tables(cache->GetLevel());
    if (!tables.Fits(finestVerts, finestFaces, firstChild)) return -1;
    LogStepIfOpen("KQuadSubdivision::Export(color)\n");

    const int count = nV + tables.GetAddedVertCount();
    auto zero = [&](const void* base, const void* level, size_t size) {
        return KQuadLevelTables::AllZero(base, size * (size_t)V0, level, size * (size_t)nV);
    };
    // Tested at the old count nV, before GrowChannel changes the level arrays. Both the base part
    // and the level part must be zero for a channel to be skipped.
    const bool zeroBase = zero(baseColors, levelBaseColors, sizeof(KPoint3));
    const bool zeroColors = zero(colors, levelColors, sizeof(KPoint3));
    const bool zeroAlphas = zero(alphas, levelAlphas, sizeof(float));
    const bool zeroStencil = zero(stencil, levelStencil, sizeof(float));
    EntireQuadSubdivLayer::PairList pairs;
    if (!KQuadLevelTables::GrowChannel(levelBaseColors, nV, count, zeroBase) ||
        !KQuadLevelTables::GrowChannel(levelColors, nV, count, zeroColors) ||
        !KQuadLevelTables::GrowChannel(levelAlphas, nV, count, zeroAlphas) ||
        !KQuadLevelTables::GrowChannel(levelStencil, nV, count, zeroStencil))
        return 0;
    // Each quad is stored as two triangles, hence 2 * GetQuadCount() new faces.
    const int nF = finest ? finest->GetSubFaceCount() : 0, faceTotal = nF + 2 * tables.GetQuadCount();
    std::shared_ptr<KMeshFace> lent =
        sameLevels ? sameLevels->LendLevelFaces(F0, GetLevelCount() + 1, levelFaces, nF, faceTotal) : nullptr;
    // With lent faces just the child records are appended here; otherwise the store writes faces
    // and records into its own arrays.
    if (lent) {
        if (!tables.AppendRecords(finest, F0, baseChildren, levelChildren, pairs)) return 0;
        // The old faces must go before levelFaces is redirected, or their pointer would be lost.
        // levelFaceShare then keeps the lent block alive while levelFaces points into it.
        ReleaseLevelFaces();
        levelFaceShare = std::move(lent);
        levelFaces = levelFaceShare.get();
    } else if (!OwnLevelFaces() || !tables.Append(finest, F0, levelFaces, baseChildren, levelChildren, pairs)) {
        return 0;
    }

    // One generic lambda serves colours and floats, with T taken from the pointer. Vertices below
    // V0 are read from the base array, others from the level array: with V0 = 100, vertex 130 is
    // level[30].
    auto fill = [&](auto* base, auto* level, bool zeroed) {
        if (zeroed) return;
        typedef typename std::remove_pointer<decltype(base)>::type T;
        tables.FillAdded(
            level + nV, [&](int v) -> const T& { return v < V0 ? base[v] : level[v - V0]; },
            [](const T& a, const T& b) { return (a + b) * 0.5f; },
            [](const T& a, const T& b, const T& c) { return (a + b + c) * kThird; });
    };
    // The level pointers are passed after the growth, since GrowChannel may have moved the arrays.
    fill(baseColors, levelBaseColors, zeroBase);
    fill(colors, levelColors, zeroColors);
    fill(alphas, levelAlphas, zeroAlphas);
    fill(stencil, levelStencil, zeroStencil);
    // The layer is pushed last, when faces, records and channels are complete, so a failure
    // further up leaves no layer without data.
    if (!levels->PushQuadLayer(tables.GetAddedVertCount(), 2 * tables.GetQuadCount(), std::move(pairs),
                               EntireQuadSubdivLayer::ExtraList()))
        return 0;
    LogStepIfOpen("KQuadSubdivision::Export(color) -- done\n");
    return 1;
}

bool KColorDelta::SubdivideQuads(bool smooth)
{
    ClearUndo();
    if (!levels) return false;
    KQuadSubdivision step(this);
    return FinishQuadStep(step.Export(this, smooth));
}

bool KColorDelta::SubdivideQuads(KMesh* mesh, KEdgeListFlagged* edges, bool smooth)
{
    // For a caller that brings its own mesh and edge list; the mesh is required, and the edge list
    // is handed on as it is.
    ClearUndo();
    if (!levels || !mesh) return false;
    KQuadSubdivision step(this, mesh, edges);
    return FinishQuadStep(step.Export(this, smooth));
}

// The new level is the finest and current one: no snapshot, no edits.
bool KColorDelta::FinishQuadStep(bool added)
{
    // A failed step keeps the snapshot and the edited flag, so paint not yet pushed can still be
    // pushed later.
    if (!added) return false;
    FreeSnapshot();
    SetEdited(false);
    return true;
}

// Cuts the finest level off the end of the flat arrays. Coarser levels keep their indices, because
// a level's data comes after that of the levels below it.
bool KColorDelta::RemoveTopLevel()
{
    if (!levels || !levels->GetLast()) return false;
    ClearUndo();
    const ISubdivLayer* last = levels->GetLast();
    const ISubdivLayer* below = last->GetPrev();
    // The last layer is also the first one, so nothing of the level arrays has to remain.
    if (!below) {
        FreeLevelData();
    } else {
        const int F0 = (int)baseFaceCount;
        // A lent face block must become the store's own before it is shortened.
        if (!OwnLevelFaces()) return false;
        // The Sub counts run over all levels up to and including below. With F0 = 2 and levels of
        // 8 and 32 faces, 40 level faces shrink to 8 and the 8 level child records to 0, since
        // below's first face is 2.
        KBlockArray::Resize(levelFaces, below->GetSubFaceCount());
        const int nv = below->GetSubVertCount();
        KBlockArray::Resize(levelBaseColors, nv);
        KBlockArray::Resize(levelColors, nv);
        KBlockArray::Resize(levelAlphas, nv);
        KBlockArray::Resize(levelStencil, nv);
        // Records remain for the faces that still have a finer level.
        KBlockArray::Resize(levelChildren, below->GetFirstFace() - F0);
    }
    // The layer goes last, because below and its counts are read from the layers until here.
    return levels->PopLayer();
}

// ------------------------------------------------------------ snapshots

void KColorDelta::FreeSnapshot()
{
    // Null pointers mean that there is no snapshot. Resetting both makes a repeated call harmless,
    // as free accepts null.
    std::free(snapshotColors);
    std::free(snapshotAlphas);
    snapshotColors = nullptr;
    snapshotAlphas = nullptr;
}

// Keeps the current level's colours and alphas as the reference that CollectEdits later subtracts.
void KColorDelta::TakeSnapshot()
{
    FreeSnapshot();
    // On the finest level there is nothing finer to push to, so no snapshot is held.
    if (!levels || levels->GetCurrent() == levels->GetLast()) return;
    const int n = GetVertCount(-1);
    if (n <= 0) return;
    snapshotColors = static_cast<KPoint3*>(std::malloc(sizeof(KPoint3) * (size_t)n));
    snapshotAlphas = static_cast<float*>(std::malloc(sizeof(float) * (size_t)n));
    // Both arrays or neither: a lone one is freed at once.
    if (!snapshotColors || !snapshotAlphas) {
        FreeSnapshot();
        return;
    }
    // Values are fetched by vertex because base and level vertices lie in separate arrays; a
    // missing channel reads as zero.
    for (int i = 0; i < n; ++i) {
        const KPoint3* c = ColorPtr(i);
        const float* a = AlphaPtr(i);
        snapshotColors[i] = c ? *c : KPoint3();
        snapshotAlphas[i] = a ? *a : 0.0f;
    }
}

// ------------------------------------------------------------ pushing edits

namespace {
// The store faces of one level: the base faces, or a layer's own faces.
struct LevelFaces {
    // Null stands for level 0, where the level's face index is already the store index.
    const ISubdivLayer* layer;
    int baseFaces;
    int Count() const { return layer ? layer->GetFaceCount() : baseFaces; }
    int Store(int i) const { return layer ? layer->LevelToGlobalFace(i) : i; }
};
}  // namespace

// Fills work with the current level's changes and tells whether a colour or alpha differs from the
// snapshot. A change to the stencil alone does not count. With markAll the unchanged vertices are
// marked as settled too.
bool KColorDelta::CollectEdits(PushBuffers& work, bool markAll) const
{
    if (!snapshotColors || !snapshotAlphas) return false;
    const int snapCount = GetVertCount(-1);
    const LevelFaces own{levels->GetCurrent(), (int)baseFaceCount};
    bool needed = false;
    for (int i = 0; i < own.Count(); ++i) {
        const KMeshFace& f = GetStoreFace(own.Store(i));
        for (int k = 0; k < 3; ++k) {
            const int v = f.v[k];
            if (v < 0 || v >= snapCount || work.visited[v]) continue;
            const KPoint3* c = ColorPtr(v);
            const float* a = AlphaPtr(v);
            const float* s = StencilPtr(v);
            // Current value minus snapshot: an alpha painted from 0.25 to 0.75 gives 0.5.
            // Unchanged vertices get zero, which PushEdits needs when they are the other end of an
            // edge.
            work.color[v] = (c ? *c : KPoint3()) - snapshotColors[v];
            work.alpha[v] = (a ? *a : 0.0f) - snapshotAlphas[v];
            work.stencil[v] = s ? *s : 0.0f;
            const bool changed = !(work.color[v] == KPoint3()) || work.alpha[v] != 0.0f;
            if (changed || markAll) work.visited[v] = 1;
            needed = needed || changed;
        }
    }
    return needed;
}

// Walks the levels from the current one down: the children of every face of
// level j get the edits of level j. A vertex of level j + 1 that level j has
// too is done; the new vertex of an edge takes the mean of its ends; the
// centroid of a lone triangle of a quad level takes the mean of the
// triangle's corners. Colours and alphas add the pushed change; the stencil
// takes the pushed value (it has no snapshot), kept at most 1. The edge
// order is the one that made level j + 1: a flagged edge list for a quad
// level, a plain one for a triangle level.
void KColorDelta::PushEdits(PushBuffers& work)
{
    const int V0 = (int)baseVertexCount, F0 = (int)baseFaceCount;
    const int n = GetLevelCount();
    const int total = StoreVertTotal(), faceTotal = LevelFaceTotal();
    // Level 0 is the base and n - 1 the finest, so the last pass goes from n - 2 to n - 1. The
    // passes must run from coarse to fine, since each reads the changes the one before left in
    // work.
    for (int j = levels->GetCurrentLevel(); j <= n - 2; ++j) {
        const ISubdivLayer* layer = j == 0 ? nullptr : levels->GetLayer(j);
        const ISubdivLayer* next = levels->GetLayer(j + 1);
        if (!next || (j > 0 && !layer)) return;
        // Level j + 1 starts with the m vertices of level j; its new ones follow, first one per
        // edge, then one per lone triangle.
        const int m = GetVertCount(j);
        int faceCount = 0;
        std::unique_ptr<KMeshFace, decltype(&std::free)> faces(CopyLevelFaces(j, faceCount), &std::free);
        if (!faces || faceCount <= 0) return;
        // The end points are copied out because the two edge list types differ and live just
        // inside their branch.
        std::vector<int> ends;  // two per edge
        if (next->GetType() == eLayerQuad) {
            KMesh mesh(m, faceCount);
            for (int i = 0; i < faceCount; ++i) mesh.SetFace(i, faces.get()[i]);
            KEdgeListFlagged edges(&mesh);
            ends.resize(2 * (size_t)edges.GetEdgeCount());
            for (int e = 0; e < edges.GetEdgeCount(); ++e) ends[2 * e] = edges.GetEdge(e)->a, ends[2 * e + 1] = edges.GetEdge(e)->b;
        } else {
            KEdgeList edges(faces.get(), faceCount, m, nullptr, nullptr);
            ends.resize(2 * (size_t)edges.GetEdgeCount());
            for (int e = 0; e < edges.GetEdgeCount(); ++e) ends[2 * e] = edges.GetEdge(e)->a, ends[2 * e + 1] = edges.GetEdge(e)->b;
        }
        const int edgeCount = (int)ends.size() / 2;
        const LevelFaces own{layer, F0};
        for (int i = 0; i < own.Count(); ++i) {
            const int g = own.Store(i);
            // Base faces and level faces keep their child records in separate tables, the second
            // indexed from F0.
            const KChildRecord* rec = g < F0 ? (baseChildren ? baseChildren + g : nullptr)
                                             : (levelChildren ? levelChildren + (g - F0) : nullptr);
            if (!rec) continue;
            const KMeshFace& parent = faces.get()[i];
            for (int slot = 0; slot < KChildRecord::kSize; ++slot) {
                const int child = (*rec)[slot];
                // Children are level faces, so an unused slot with -1 is dropped by the same test
                // as an index out of range.
                if (child < F0 || child - F0 >= faceTotal) continue;
                const KMeshFace& cf = levelFaces[child - F0];
                for (int k = 0; k < 3; ++k) {
                    const int v = cf.v[k];
                    if (v < 0 || v >= total || work.visited[v]) continue;
                    // A vertex that level j has too keeps its value in the store; its entry in
                    // work is already what the edge means below read.
                    if (v < V0 || v < m) {
                        work.visited[v] = 1;
                        continue;
                    }
                    // With m = 6 and 9 edges, vertices 6 to 14 belong to edges 0 to 8 and vertex
                    // 15 is the first centroid.
                    const int e = v - m;
                    if (e < edgeCount) {
                        const int p = ends[2 * e], q = ends[2 * e + 1];
                        if (p < 0 || q < 0 || p >= total || q >= total) continue;
                        // Ends changed by 0.5 and 0 give the midpoint a change of 0.25. It stays
                        // in work, where the next pass reads it as an edge end.
                        work.color[v] = (work.color[p] + work.color[q]) * 0.5f;
                        work.alpha[v] = (work.alpha[p] + work.alpha[q]) * 0.5f;
                        work.stencil[v] = (work.stencil[p] + work.stencil[q]) * 0.5f;
                    } else {
                        // A centroid lies in the parent face itself, so the parent's corners are
                        // the three sources.
                        const int32_t* c = parent.v;
                        if (c[0] < 0 || c[1] < 0 || c[2] < 0 || c[0] >= total || c[1] >= total || c[2] >= total) continue;
                        work.color[v] = (work.color[c[0]] + work.color[c[1]] + work.color[c[2]]) * kThird;
                        work.alpha[v] = (work.alpha[c[0]] + work.alpha[c[1]] + work.alpha[c[2]]) * kThird;
                        work.stencil[v] = (work.stencil[c[0]] + work.stencil[c[1]] + work.stencil[c[2]]) * kThird;
                    }
                    // The test above has sent vertices below V0 away, so this index is not
                    // negative. Adding the change keeps detail painted on the finer level, whereas
                    // the stencil is replaced.
                    const int j2 = v - V0;
                    if (levelColors) levelColors[j2] += work.color[v];
                    if (levelAlphas) levelAlphas[j2] += work.alpha[v];
                    if (levelStencil) levelStencil[j2] = std::min(work.stencil[v], 1.0f);
                    // Neighbouring children share this vertex; without the mark the change would
                    // be added once per face.
                    work.visited[v] = 1;
                }
            }
        }
    }
}

// Smooths the levels from the given one to the finest, coarse to fine. Each level is copied after
// the coarser one was written back, so it starts from the smoothed values. One mask fits all
// levels because a level's vertices are the first ones of the store; it may be null.
void KColorDelta::SmoothLevels(int from, const unsigned char* visited)
{
    const int n = GetLevelCount();
    for (int s = from; s < n; ++s) {
        int vc = 0, ac = 0, sc = 0, fc = 0;
        std::unique_ptr<KPoint3, decltype(&std::free)> c(CopyLevelColors(s, vc), &std::free);
        std::unique_ptr<float, decltype(&std::free)> a(CopyLevelAlphas(s, ac), &std::free);
        std::unique_ptr<float, decltype(&std::free)> st(CopyLevelStencil(s, sc), &std::free);
        std::unique_ptr<KMeshFace, decltype(&std::free)> f(CopyLevelFaces(s, fc), &std::free);
        // A level that cannot be copied ends the loop; coarser levels already written keep their
        // smoothed values.
        if (!c || !a || !st || !f) return;
        KColorStencilArraySmoother smoother(fc, vc, f.get(), c.get(), a.get(), st.get());
        smoother.SmoothMasked(3, visited, true);
        for (int i = 0; i < vc && i < smoother.GetVertCount(); ++i) {
            const KPoint4& ca = smoother.GetColorAlpha(i);
            SetColorAt(i, s, KPoint3(ca.x, ca.y, ca.z));
            SetAlphaAt(i, s, ca.w);
            SetStencilAt(i, s, smoother.GetStencilValue(i));
        }
    }
}

// Switches the current level. Paint on the old level is first pushed to all finer levels,
// whichever way the switch goes, and then a new reference is taken for the level that is current.
bool KColorDelta::SetLevel(int a)
{
    if (!levels || !levels->GetFirst()) return false;
    ClearUndo();
    // Read before the switch: the old level decides where the smoothing starts, and the flag is
    // cleared at the end.
    const int c = levels->GetCurrentLevel();
    const bool wasEdited = IsEdited();
    std::unique_ptr<PushBuffers> work;
    if (snapshotColors && snapshotAlphas && wasEdited) {
        work.reset(new PushBuffers(StoreVertTotal()));
        // The push must come before SetCurrentLevel, because both calls start from the current
        // level.
        if (CollectEdits(*work, false)) PushEdits(*work);
    }
    const bool ok = levels->SetCurrentLevel(a);
    // Smoothing follows just a switch to a finer level: from 1 to 3 smooths level 1 and all above
    // it, from 3 to 1 smooths nothing. Without a snapshot there is no work buffer, and the mask is
    // null.
    if (ok && c < a && wasEdited) SmoothLevels(c, work ? work->visited.data() : nullptr);
    // This also runs when the switch failed. The edits are already in the finer levels, and a
    // fresh reference keeps the next push from adding them again.
    TakeSnapshot();
    SetEdited(false);
    return ok;
}

// Pushes the paint without leaving the level. With no finer level there is nothing to do, which
// counts as success.
bool KColorDelta::Propagate()
{
    if (!levels || levels->GetCurrent() == levels->GetLast()) return true;
    ClearUndo();
    if (snapshotColors && snapshotAlphas && IsEdited()) {
        PushBuffers work(StoreVertTotal());
        // The result is ignored on purpose of markAll: the push runs even if no colour or alpha
        // changed, so a stencil painted alone still reaches the finer levels.
        CollectEdits(work, true);
        PushEdits(work);
        SmoothLevels(levels->GetCurrentLevel(), work.visited.data());
    }
    // A second push pushes only what was painted after this one.
    TakeSnapshot();
    SetEdited(false);
    return true;
}

// Records the state for a later PutBackLevel: the flag and counts in any case, and on request
// every store vertex and the snapshot. A missing channel is recorded as zero.
KColorDelta::LevelRecord KColorDelta::KeepLevel(bool withValues) const
{
    LevelRecord r;
    r.edited = IsEdited();
    r.withValues = withValues;
    r.levelCount = GetLevelCount();
    r.storeVerts = StoreVertTotal();
    if (!withValues) return r;
    r.verts.reserve((size_t)r.storeVerts);
    for (int v = 0; v < r.storeVerts; ++v) {
        const KPoint3* c = ColorPtr(v);
        const float* a = AlphaPtr(v);
        const float* s = StencilPtr(v);
        const KPoint3 colour = c ? *c : KPoint3();
        r.verts.push_back({v, colour.x, colour.y, colour.z, a ? *a : 0.0f, s ? *s : 0.0f});
    }
    // The snapshot is as long as the current level's vertex count, because each level switch takes
    // a new one.
    if (snapshotColors && snapshotAlphas) {
        const int n = GetVertCount(-1);
        r.snapshotColors.assign(snapshotColors, snapshotColors + n);
        r.snapshotAlphas.assign(snapshotAlphas, snapshotAlphas + n);
    }
    return r;
}

// Thins a pair of records to the vertices that differ between them. Entry k must mean the same
// vertex in both, which holds for two full records of equal size from KeepLevel.
void KColorDelta::KeepAltered(LevelRecord& before, LevelRecord& after)
{
    if (!before.withValues || !after.withValues || before.verts.size() != after.verts.size()) return;
    size_t kept = 0;
    for (size_t k = 0; k < before.verts.size(); ++k)
        if (std::memcmp(&before.verts[k], &after.verts[k], sizeof(UndoVert)) != 0) {
            // Compacts in place: kept is never ahead of k, so no unread entry is overwritten. With
            // changes at 1 and 4 of five vertices, they end up in slots 0 and 1 of both records.
            // The comparison is by bytes, so 0.0 against -0.0 counts as a change.
            before.verts[kept] = before.verts[k];
            after.verts[kept] = after.verts[k];
            ++kept;
        }
    before.verts.resize(kept);
    after.verts.resize(kept);
    before.verts.shrink_to_fit();
    after.verts.shrink_to_fit();
}

// Writes a record back into the store. The record may have been thinned by KeepAltered, so entries
// are placed by their stored index and other vertices keep their values.
bool KColorDelta::PutBackLevel(const LevelRecord& r)
{
    if (!Fits(r)) return false;
    if (r.withValues) {
        const size_t n = (size_t)std::max(GetVertCount(-1), 0);
        const bool snapshot = !r.snapshotColors.empty();
        // Sizes are checked before the first write, so a refused record leaves the store
        // unchanged.
        if (snapshot && (r.snapshotColors.size() != n || r.snapshotAlphas.size() != n)) return false;
        for (const UndoVert& e : r.verts) {
            if (KPoint3* c = ColorPtr(e.index)) *c = KPoint3(e.r, e.g, e.b);
            if (float* a = AlphaPtr(e.index)) *a = e.alpha;
            if (float* s = StencilPtr(e.index)) *s = e.stencil;
        }
        // The present snapshot goes in either case: a record without one restores the state of
        // having none.
        FreeSnapshot();
        if (snapshot) {
            snapshotColors = static_cast<KPoint3*>(std::malloc(sizeof(KPoint3) * n));
            snapshotAlphas = static_cast<float*>(std::malloc(sizeof(float) * n));
            if (snapshotColors && snapshotAlphas) {
                std::copy(r.snapshotColors.begin(), r.snapshotColors.end(), snapshotColors);
                std::copy(r.snapshotAlphas.begin(), r.snapshotAlphas.end(), snapshotAlphas);
            } else {
                // If memory runs out, the values are still restored, but there is no reference for
                // a later push.
                FreeSnapshot();
            }
        }
    }
    // The flag is restored for records without values too.
    SetEdited(r.edited);
    return true;
}

}  // namespace DorvantaSDK
