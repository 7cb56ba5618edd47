/*
 * Turns the pairing kept in a quad subdivision level into the tables a store needs for its next
 * level. The constructor takes the level's counts, Fits tells whether they match the store's
 * finest level, and Append or AppendRecords then grow the tables and fill them through Fill. Faces
 * are composed in parallel, each quad writing its own two slots, while the child records come from
 * the level in one call. A level that can't be used is dropped at construction, which makes Fits
 * and both appends return false.
 */
#include "core/subdiv/KQuadLevelTables.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "core/foundation/KEdgeListFlagged.h"
#include "core/foundation/KFreshPages.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KParallelFor.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KChildRecord.h"
#include "core/subdiv/KQuadMesh.h"
#include "core/subdiv/KQuadTriSubdivLevel.h"

namespace DorvantaSDK {

namespace {
// Items handed to a worker at a time: vertices or quads in ParallelFn, 32-bit words in AllZero.
const int kTablesGrain = 16384;
// Quads composed at a time into a buffer on the stack.
const int kTablesQuadBatch = 256;
}  // namespace

KQuadLevelTables::KQuadLevelTables(KQuadTriSubdivLevel* l) : level(l)
{
    const KMesh* mesh = level ? level->GetMesh() : nullptr;
    const KEdgeListFlagged* edges = level ? level->GetEdges() : nullptr;
    // The edge list has to describe the same faces as the mesh. When it doesn't, level is cleared
    // and every count stays 0.
    if (!mesh || !edges || edges->GetFaceCount() != mesh->GetFaceCount()) {
        level = nullptr;
        return;
    }
    sourceVerts = mesh->GetVertCount();
    sourceFaces = mesh->GetFaceCount();
    edgeCount = edges->GetEdgeCount();
    // These counts are asked for here, before workers share the level, so that its indices are
    // already built when the parallel reads start.
    loneCount = level->GetLoneCount();
    addedVerts = level->GetAddedVertCount();
    quadCount = level->GetQuadCount();
}

bool KQuadLevelTables::Fits(int verts, int faces, int firstChildFace) const
{
    // The first child face is compared too, because face numbers depend on where the store's new
    // level starts, not only on the size of its finest level.
    return level && quadCount > 0 && verts == sourceVerts && faces == sourceFaces &&
           firstChildFace == level->GetFirstChildFace();
}

void KQuadLevelTables::EdgeEnds(int e, int& a, int& b) const
{
    const KEdgeListFlagged::KEdgeRecord* r = level->GetEdges()->GetEdge(e);
    a = r->a;
    b = r->b;
}

const int32_t* KQuadLevelTables::LoneCorners(int k) const
{
    // Entry k of the lone list is a face index in the source mesh. The result points into that
    // face, so it is valid only while the mesh's faces stay in place.
    return level->GetMesh()->GetFace(level->GetLone().data[k])->v;
}

// The body comes as a plain function and a context pointer, which lets the Parallel template in
// the header run any callable without knowing KParallelFor.
void KQuadLevelTables::ParallelFn(int n, void (*body)(const void*, int, int), const void* context)
{
    if (n <= 0) return;
    KParallelFor(n, kTablesGrain, [&](int b, int e) { body(context, b, e); });
}

bool KQuadLevelTables::AllZero(const void* base, size_t baseBytes, const void* level, size_t levelBytes)
{
    if ((baseBytes && !base) || (levelBytes && !level)) return false;
    std::atomic<bool> nonZero(false);
    auto scan = [&](const void* block, size_t bytes) {
        // Whole words: the channels are floats.
        const uint32_t* words = static_cast<const uint32_t*>(block);
        const size_t n = bytes / sizeof(uint32_t);
        // Rounds up so that a short last chunk is scanned too: 40000 words give 3 chunks, the last
        // from 32768 to 40000.
        const int chunks = (int)((n + kTablesGrain - 1) / kTablesGrain);
        KParallelFor(chunks, 1, [&](int b, int e) {
            // Once a worker has found a set bit, the others stop at their next chunk. The words
            // are compared as bits, so a float of -0.0 counts as not zero.
            for (int c = b; c < e && !nonZero.load(std::memory_order_relaxed); ++c) {
                const size_t from = (size_t)c * kTablesGrain, to = std::min(n, from + kTablesGrain);
                uint32_t any = 0;
                for (size_t i = from; i < to; ++i) any |= words[i];
                if (any) nonZero.store(true, std::memory_order_relaxed);
            }
        });
    };
    if (baseBytes) scan(base, baseBytes);
    if (levelBytes && !nonZero.load()) scan(level, levelBytes);
    return !nonZero.load();
}

void* KQuadLevelTables::GrowBytes(void* slot, size_t oldBytes, size_t newBytes, bool zeroSource)
{
    if (zeroSource) {
        // Every old entry is zero too: a zeroed block holds them all.
        void* fresh = std::calloc(newBytes, 1);
        if (!fresh) return nullptr;
        std::free(slot);
        return fresh;
    }
    // realloc leaves the old block valid when it fails, so the store's pointer still holds after a
    // null return.
    void* p = std::realloc(slot, newBytes);
    if (!p) return nullptr;
    // The test also keeps the unsigned difference from wrapping when the block doesn't grow.
    if (newBytes > oldBytes) KPrefault(static_cast<char*>(p) + oldBytes, newBytes - oldBytes);
    return p;
}

bool KQuadLevelTables::Append(const ISubdivLayer* finest, int F0, KMeshFace*& storeFaces,
                              KChildRecord*& storeBaseChildren, KChildRecord*& storeLevelChildren,
                              EntireQuadSubdivLayer::PairList& pairs) const
{
    return Fill(finest, F0, &storeFaces, storeBaseChildren, storeLevelChildren, pairs);
}

bool KQuadLevelTables::AppendRecords(const ISubdivLayer* finest, int F0, KChildRecord*& storeBaseChildren,
                                     KChildRecord*& storeLevelChildren, EntireQuadSubdivLayer::PairList& pairs) const
{
    return Fill(finest, F0, nullptr, storeBaseChildren, storeLevelChildren, pairs);
}

bool KQuadLevelTables::Fill(const ISubdivLayer* finest, int F0, KMeshFace** storeFaces,
                            KChildRecord*& storeBaseChildren, KChildRecord*& storeLevelChildren,
                            EntireQuadSubdivLayer::PairList& pairs) const
{
    if (!level || quadCount <= 0) return false;
    const int nF = finest ? finest->GetSubFaceCount() : 0;
    // d is where the finest level starts in the table of faces of levels 1 and up. With F0 = 100,
    // 200 faces in level 1 and 400 in level 2, nF is 600, the first face is 300 and d is 200, so
    // nF - d gives the 400 source faces.
    const int d = finest ? finest->GetFirstFace() - F0 : 0;
    if (storeFaces && !GrowChannel(*storeFaces, nF, nF + 2 * quadCount, false)) return false;
    KChildRecord* children = nullptr;
    if (!finest) {
        if (!GrowChannel(storeBaseChildren, 0, F0, false)) return false;
        children = storeBaseChildren;
    } else {
        // The source level's parents keep their records; without any, they have no children.
        const bool noneBefore = storeLevelChildren == nullptr;
        // Without earlier records the old count is 0, not d, since there are no entries to keep
        // and the whole block is new.
        if (!GrowChannel(storeLevelChildren, noneBefore ? 0 : d, nF, false)) return false;
        if (noneBefore)
            for (int i = 0; i < d; ++i) storeLevelChildren[i] = KChildRecord::None();
        children = storeLevelChildren + d;
    }
    const int childCount = finest ? nF - d : F0;
    // GetChildRecords writes through a bare pointer, so the room made for the records must match
    // the level's source faces exactly.
    if (childCount != sourceFaces) return false;

    // Quad q is faces 2q and 2q + 1 of the level: the list is its count.
    pairs = EntireQuadSubdivLayer::PairList::Consecutive((size_t)quadCount);
    KMeshFace* const faces = storeFaces ? *storeFaces : nullptr;
    const KQuadTriSubdivLevel* const lv = level;
    std::atomic<bool> failed(false);
    if (faces) Parallel(quadCount, [&](int b, int e) {
        // The buffer lives on each worker's stack: 256 quads of 28 bytes are about 7 KB.
        KQuad batch[kTablesQuadBatch];
        for (int q0 = b; q0 < e; q0 += kTablesQuadBatch) {
            const int n = std::min(kTablesQuadBatch, e - q0);
            // Whole pairs stay together when the batch starts on one.
            if (!lv->GetQuads(q0, n, batch)) failed.store(true, std::memory_order_relaxed);
            for (int i = 0; i < n; ++i) {
                const int q = q0 + i, v = nF + 2 * q;
                KMeshFace f0, f1;
                KQuadMesh::SplitQuad(batch[i], f0, f1);
                // v indexes the table, which leaves out the base faces, while the id counts them.
                // With F0 = 100, nF = 200 and q = 3, the faces go to entries 206 and 207 with ids
                // 306 and 307.
                f0.id = F0 + v;
                f1.id = F0 + v + 1;
                faces[v] = f0;
                faces[v + 1] = f1;
            }
        }
    });
    // A failed batch ends the call before any child record is written. The faces written so far
    // lie at nF and beyond, past the store's existing ones.
    if (failed.load()) return false;
    level->GetChildRecords(children);
    return true;
}

}  // namespace DorvantaSDK
