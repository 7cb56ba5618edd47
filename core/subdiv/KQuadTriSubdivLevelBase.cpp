/*
 * Pairs the triangles of a mesh across shared edges and works out which child faces each source
 * triangle gets when the level is split. The pairing comes from sorting the mesh, from a quad
 * layer or from a stream, and lives in two flat lists: pairs, with two entries per pair, and lone.
 * The index maps invert these lists and are built on first use. A non-empty map is not rebuilt, so
 * code that replaces the lists must clear the maps too.
 */
#include "core/subdiv/KQuadTriSubdivLevelBase.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/foundation/KFlatVertAdjacency.h"
#include "core/foundation/KChunkStream.h"
#include "core/foundation/KCoreSettings.h"
#include "core/foundation/KLog.h"
#include "core/foundation/KParallelFor.h"
#include "core/subdiv/EntireQuadSubdivLayer.h"
#include "core/subdiv/ISubdivLayer.h"

namespace DorvantaSDK {

namespace {

const unsigned kGrowth = 4000;

// Makes the array hold exactly n entries copied from src (or -1 when src is
// null); false when the memory cannot be had (the array is then empty).
bool AssignArray(int_array& a, const int* src, unsigned n)
{
    // Clearing first means a failed allocation leaves an empty array, not stale entries. An n of 0
    // counts as success.
    a.Clear();
    if (n == 0) return true;
    int* p = static_cast<int*>(std::malloc((size_t)n * sizeof(int)));
    if (!p) return false;
    if (src)
        std::memcpy(p, src, (size_t)n * sizeof(int));
    else
        for (unsigned i = 0; i < n; ++i) p[i] = -1;
    a.data = p;
    a.count = a.capacity = n;
    return true;
}

// Edge k runs from corner k to corner (k + 1) % 3. Both directions are compared, since neighbours
// with the same winding run along their common edge in opposite senses: edge 0 of (5, 6, 7) equals
// edge 0 of (6, 5, 8).
bool SameEdge(const int32_t* a, int s, const int32_t* b, int t)
{
    const int a0 = a[s], a1 = a[(s + 1) % 3], b0 = b[t], b1 = b[(t + 1) % 3];
    return (a0 == b0 && a1 == b1) || (a0 == b1 && a1 == b0);
}

}  // namespace

KQuadTriSubdivLevelBase::KQuadTriSubdivLevelBase()
    : mesh(nullptr),
      ownsMesh(false),
      pairs(kGrowth),
      lone(kGrowth),
      edges(nullptr),
      ownsEdges(false),
      pairIndex(kGrowth),
      loneIndex(kGrowth),
      meshFromStream(false),
      edgesFromStream(false)
{
}

KQuadTriSubdivLevelBase::~KQuadTriSubdivLevelBase() { ResetAll(); }

void KQuadTriSubdivLevelBase::SetMesh(KMesh* m, bool owns)
{
    // The old mesh is deleted if the level owns it or made it while reading. Passing the pointer
    // already held deletes nothing and only resets the flags. The from-stream flag is cleared
    // below, so a reader has to set it after this call.
    if (mesh && mesh != m && (ownsMesh || meshFromStream)) delete mesh;
    mesh = m;
    ownsMesh = owns;
    meshFromStream = false;
}

void KQuadTriSubdivLevelBase::SetEdges(KEdgeListFlagged* e, bool owns)
{
    if (edges && edges != e && (ownsEdges || edgesFromStream)) delete edges;
    edges = e;
    ownsEdges = owns;
    edgesFromStream = false;
}

void KQuadTriSubdivLevelBase::ResetAll()
{
    pairs.Clear();
    lone.Clear();
    pairIndex.Clear();
    loneIndex.Clear();
    SetEdges(nullptr, false);
    SetMesh(nullptr, false);
}

bool KQuadTriSubdivLevelBase::sortTriFacesForCoupling()
{
    LogStepIfOpen("KQuadTriSubdivLevelBase::sortTriFacesForCoupling()\n");
    if (!mesh) return false;
    pairs.Clear();
    lone.Clear();
    pairIndex.Clear();
    loneIndex.Clear();
    const int n = mesh->GetFaceCount();
    // One byte per face, zeroed by the trailing parentheses. It marks faces that already have a
    // partner and carries over from the first pass to the second.
    std::unique_ptr<unsigned char[]> taken(new (std::nothrow) unsigned char[n > 0 ? (size_t)n : 1]());
    if (!taken) return false;
    // The faces of every vertex in flat lists; the face across edge k of a
    // face is the lowest other face that holds both its ends.
    const int nv = mesh->GetVertCount();
    auto corner = [this](int f, int c) { return (int)mesh->GetFace(f)->v[c]; };
    const KFlatVertAdjacency adj(nv, n, corner, n < GetQuadLevelParallelItems());
    const bool haveAdj = n > 0 && nv > 0;
    auto across = [&](const KMeshFace& f, int i, int k) {
        const int a = f.v[k], b = f.v[(k + 1) % 3];
        if (a < 0 || a >= nv || b < 0 || b >= nv) return -1;
        return adj.CommonFace(a, b, i);
    };

    // Pass 1 pairs across flagged diagonals, pass 2 across unmarked edges.
    for (int pass = 0; pass < 2 && haveAdj; ++pass) {
        auto qualifies = [pass](const KMeshFace& f, int k) {
            return pass == 0 ? (f.flags & (KMeshFace::kDiag0 << k)) != 0 : !IsEdgeMarked(f, k);
        };
        for (int i = 0; i < n; ++i) {
            if (taken[i]) continue;
            const KMeshFace& A = *mesh->GetFace(i);
            int k = 0, j = -1;
            for (; k < 3; ++k) {
                if (!qualifies(A, k)) continue;
                j = across(A, i, k);
                // An edge whose neighbour is absent or already taken is passed over and the next
                // one tried. j can keep the number of such a rejected neighbour, which is why the
                // test below looks at k.
                if (j >= 0 && j < n && j != i && !taken[j]) break;
            }
            if (k == 3) continue;
            // Only the first qualifying edge is tried; the partner must
            // qualify on the same edge.
            const KMeshFace& B = *mesh->GetFace(j);
            // For a quad cut into faces 0 = (0, 1, 2) and 1 = (0, 2, 3), with the diagonal flagged
            // on both, face 0 reaches face 1 over its edge 2 and matches edge 0 there, so pairs
            // gets 0, 1. If no edge of B qualifies, A stays free for the next pass or for a later
            // face that picks it.
            for (int e = 0; e < 3; ++e) {
                if (!qualifies(B, e) || !SameEdge(A.v, k, B.v, e)) continue;
                taken[i] = taken[j] = 1;
                // The order counts: the even entry is triangle A and the odd one triangle B, both
                // in ChildFaces and in the quad rules.
                pairs.Append(i);
                pairs.Append(j);
                break;
            }
        }
    }
    for (int i = 0; i < n; ++i)
        if (!taken[i]) lone.Append(i);
    LogStepIfOpen("KQuadTriSubdivLevelBase::sortTriFacesForCoupling() -- done\n");
    return true;
}

bool KQuadTriSubdivLevelBase::CopyPairingFromLayer(const ISubdivLayer* layer)
{
    if (!layer || layer->GetType() != eLayerQuad) return false;
    const EntireQuadSubdivLayer* q = static_cast<const EntireQuadSubdivLayer*>(layer);
    if (q->GetPairs().empty() && q->GetExtra().empty()) return false;
    pairs.Clear();
    lone.Clear();
    pairIndex.Clear();
    loneIndex.Clear();
    // Sized once and filled on the worker pool (appending one by one grows
    // the list thousands of times on a fine level).
    const EntireQuadSubdivLayer::PairList& from = q->GetPairs();
    const EntireQuadSubdivLayer::ExtraList& extra = q->GetExtra();
    if (!AssignArray(pairs, nullptr, 2 * (unsigned)from.size()) ||
        !AssignArray(lone, extra.empty() ? nullptr : extra.data(), (unsigned)extra.size())) {
        pairs.Clear();
        lone.Clear();
        return false;
    }
    int* to = pairs.data;
    const bool consecutive = from.IsConsecutive();
    KParallelFor((int)from.size(), 4096, [&](int b, int e) {
        if (consecutive) {
            // Quad i's faces are 2i and 2i + 1: the list counts up from 2b.
            for (int k = 2 * b; k < 2 * e; ++k) to[k] = k;
            return;
        }
        for (int i = b; i < e; ++i) {
            const std::pair<int, int> p = from[i];
            to[2 * (size_t)i] = p.first;
            to[2 * (size_t)i + 1] = p.second;
        }
    });
    return true;
}

// Inverts pairs: entry f is the position of face f in the list, or -1. With pairs 0, 3 and lone 1,
// 2 the map is 0, -1, -1, 1. Its length is the number of listed faces, which covers the whole mesh
// when each face is listed once; larger face numbers are skipped. If memory runs out the map stays
// empty.
void KQuadTriSubdivLevelBase::BuildPairIndex()
{
    if (pairs.count == 0 || pairIndex.count != 0) return;
    const unsigned n = pairs.count + lone.count;
    if (!AssignArray(pairIndex, nullptr, n)) return;
    for (unsigned i = 0; i < pairs.count; ++i)
        if (pairs.data[i] >= 0 && (unsigned)pairs.data[i] < n) pairIndex.data[pairs.data[i]] = (int)i;
}

// The same inversion for lone; the lists above give -1, 0, 1, -1. The length again counts both
// lists, because a lone face's number can exceed lone.count.
void KQuadTriSubdivLevelBase::BuildLoneIndex()
{
    if (lone.count == 0 || loneIndex.count != 0) return;
    const unsigned n = pairs.count + lone.count;
    if (!AssignArray(loneIndex, nullptr, n)) return;
    for (unsigned k = 0; k < lone.count; ++k)
        if (lone.data[k] >= 0 && (unsigned)lone.data[k] < n) loneIndex.data[lone.data[k]] = (int)k;
}

// Children of pairs come first, eight to a pair, then six to each lone face. With first = 100 and
// two pairs, the face at list position 3 is the B of pair 1: base 108, children 110, 112, 113 and
// 115. Lone face 1 has base 100 + 2 * (8 + 3) = 122 and children 122 to 127.
int KQuadTriSubdivLevelBase::ChildFaces(int first, int f, int32_t out[6])
{
    BuildPairIndex();
    BuildLoneIndex();
    if (f < 0) return 0;
    const int P = GetPairCount();
    if ((unsigned)f < pairIndex.count) {
        const int b = pairIndex.data[f];
        if (b >= 0 && b < 2 * P) {
            const int base = first + 8 * (b / 2);
            // Quad 0 of a pair lies wholly in A and quad 2 wholly in B, giving them children 0, 1
            // and 4, 5. Quads 1 and 3 straddle the shared edge and give one child to each
            // triangle: 3 and 6 to A, 2 and 7 to B.
            static const int kA[4] = {0, 1, 3, 6}, kB[4] = {2, 4, 5, 7};
            const int* pick = (b % 2 == 0) ? kA : kB;
            for (int i = 0; i < 4; ++i) out[i] = base + pick[i];
            out[4] = out[5] = -1;
            return 4;
        }
    }
    if ((unsigned)f < loneIndex.count) {
        const int k = loneIndex.data[f];
        if (k >= 0 && (unsigned)k < lone.count) {
            const int base = first + 2 * (4 * P + 3 * k);
            for (int i = 0; i < 6; ++i) out[i] = base + i;
            return 6;
        }
    }
    return 0;
}

void KQuadTriSubdivLevelBase::ChildRecords(int first, int count, KChildRecord* out)
{
    if (count <= 0) return;
    if (pairIndex.count || loneIndex.count) {
        // Maps a stream brought: ChildFaces reads them (the first call builds
        // a missing one; the later calls only read).
        out[0] = KChildRecord::None();
        // Face 0 is done alone because ChildFaces may allocate a map, which must not happen on
        // several threads at once. The loop then covers count - 1 faces, shifted by one.
        ChildFaces(first, 0, out[0].child);
        KParallelFor(count - 1, 16384, [&](int b, int e) {
            for (int f = b + 1; f < e + 1; ++f) {
                out[f] = KChildRecord::None();
                ChildFaces(first, f, out[f].child);
            }
        });
        return;
    }
    KParallelFor(count, 16384, [&](int b, int e) {
        for (int f = b; f < e; ++f) out[f] = KChildRecord::None();
    });
    // What the maps would say: a face below the lists' total length is
    // found in them, a paired face before a lone one, and of a face listed
    // twice the later entry.
    const unsigned n = pairs.count + lone.count;
    const unsigned limit = std::min(n, (unsigned)count);
    // Lone faces are written first so that the pair loop can overwrite them, including the last
    // two children, which it sets back to -1.
    for (unsigned k = 0; k < lone.count; ++k) {
        const int f = lone.data[k];
        if (f < 0 || (unsigned)f >= limit) continue;
        const int base = first + 2 * (4 * GetPairCount() + 3 * (int)k);
        for (int i = 0; i < 6; ++i) out[f].child[i] = base + i;
    }
    static const int kA[4] = {0, 1, 3, 6}, kB[4] = {2, 4, 5, 7};
    for (unsigned i = 0; i < pairs.count; ++i) {
        const int f = pairs.data[i];
        if (f < 0 || (unsigned)f >= limit) continue;
        const int base = first + 8 * (int)(i / 2);
        const int* pick = (i % 2 == 0) ? kA : kB;
        int32_t* c = out[f].child;
        for (int j = 0; j < 4; ++j) c[j] = base + pick[j];
        c[4] = c[5] = -1;
    }
}

// s and t are left untouched when nothing matches. Two faces over the same three vertices match on
// every edge, and s then ends up as 2. The face numbers must be in range already.
bool KQuadTriSubdivLevelBase::PositionSharedEdge(int a, int b, int& s, int& t) const
{
    const int32_t* fa = mesh->GetFace(a)->v;
    const int32_t* fb = mesh->GetFace(b)->v;
    bool found = false;
    // Every match is looked at and the last one kept.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (SameEdge(fa, i, fb, j)) {
                s = i;
                t = j;
                found = true;
            }
    return found;
}

bool KQuadTriSubdivLevelBase::GetPairQuad(int i, KQuad& quad) const
{
    if (!mesh || i < 0 || i >= GetPairCount()) return false;
    const int A = pairs.data[2 * i], B = pairs.data[2 * i + 1];
    if (A < 0 || A >= mesh->GetFaceCount() || B < 0 || B >= mesh->GetFaceCount()) return false;
    int s = -1, t = -1;
    if (!PositionSharedEdge(A, B, s, t)) return false;
    const int32_t* a = mesh->GetFace(A)->v;
    const int32_t* b = mesh->GetFace(B)->v;
    // The corners run round the outline, and the shared edge becomes the diagonal from corner 0 to
    // corner 2. With A = (10, 11, 12), B = (11, 10, 13) and both s and t 0, this gives 11, 12, 10,
    // 13.
    quad.corner[0] = a[(s + 1) % 3];
    quad.corner[1] = a[(s + 2) % 3];
    quad.corner[2] = a[s];
    quad.corner[3] = b[(t + 2) % 3];
    quad.flags = 0;
    quad.pad[0] = quad.pad[1] = quad.pad[2] = 0;
    quad.faceA = A;
    quad.faceB = B;
    return true;
}

bool KQuadTriSubdivLevelBase::GetLoneFace(int i, KMeshFace& face) const
{
    if (!mesh || i < 0 || (unsigned)i >= lone.count) return false;
    const int f = lone.data[i];
    if (f < 0 || f >= mesh->GetFaceCount()) return false;
    face = *mesh->GetFace(f);
    return true;
}

// ---------------------------------------------------------------- streams

int KQuadTriSubdivLevelBase::Write(KChunkStream& s) const
{
    int rc;
    auto block = [&s](uint16_t tag, const int_array& a) -> int {
        if (a.count == 0) return 0;
        return s.WriteMemberData(tag, a.data, a.count * 4, 4);
    };
    if ((rc = s.BeginChunk(kTag))) return rc;
    if (mesh) {
        if ((rc = s.BeginChunk(kTagMesh))) return rc;
        if ((rc = mesh->Write(s))) return rc;
        if ((rc = s.EndChunk())) return rc;
    }
    if ((rc = s.WriteMemberInt(kTagOwnsMesh, ownsMesh ? 1 : 0))) return rc;
    if ((rc = block(kTagPairs, pairs))) return rc;
    if ((rc = block(kTagLone, lone))) return rc;
    if (edges) {
        if ((rc = s.BeginChunk(kTagEdges))) return rc;
        if ((rc = edges->Write(s))) return rc;
        if ((rc = s.EndChunk())) return rc;
    }
    if ((rc = s.WriteMemberInt(kTagOwnsEdges, ownsEdges ? 1 : 0))) return rc;
    if ((rc = block(kTagPairIndex, pairIndex))) return rc;
    if ((rc = block(kTagLoneIndex, loneIndex))) return rc;
    return s.EndChunk();
}

int KQuadTriSubdivLevelBase::ReadBase(KChunkStream& s)
{
    auto readArray = [&s](int_array& a) -> int {
        void* block = nullptr;
        uint32_t bytes = 0;
        int rc = s.ReadData(block, bytes, 4);
        if (rc) return rc;
        bool ok = bytes < 4 || AssignArray(a, static_cast<const int*>(block), bytes / 4);
        std::free(block);
        return ok ? 0 : KChunkStream::kErrNoMemory;
    };
    int rc = s.ReadObject(kTag, [&](uint16_t tag) -> int {
        switch (tag) {
        case kTagMesh: {
            KMesh* m = new KMesh();
            // Attached before it is read, so ResetAll frees the half-filled mesh if Read returns
            // an error. The from-stream mark follows SetMesh, which clears it, and makes the level
            // delete this mesh even when the stored owner flag is 0.
            SetMesh(m, ownsMesh);
            meshFromStream = true;
            return m->Read(s);
        }
        case kTagOwnsMesh: {
            int32_t v = 0;
            int r = s.ReadInt(v);
            ownsMesh = v == 1;
            return r;
        }
        case kTagPairs: return readArray(pairs);
        case kTagLone: return readArray(lone);
        case kTagEdges: {
            KEdgeListFlagged* e = new KEdgeListFlagged();
            SetEdges(e, ownsEdges);
            edgesFromStream = true;
            return e->Read(s);
        }
        case kTagOwnsEdges: {
            int32_t v = 0;
            int r = s.ReadInt(v);
            ownsEdges = v == 1;
            return r;
        }
        case kTagPairIndex: return readArray(pairIndex);
        case kTagLoneIndex: return readArray(loneIndex);
        default: return KChunkStream::kUnknownMember;
        }
    });
    // A level read half-way is of no use: nothing of it is kept.
    if (rc) {
        ResetAll();
        return rc;
    }
    // Older streams: the index maps are rebuilt on demand.
    if (s.GetVersion() < 5) {
        pairIndex.Clear();
        loneIndex.Clear();
    }
    if (!ValidateBase()) {
        ResetAll();
        return KChunkStream::kErrValue;
    }
    return 0;
}

int KQuadTriSubdivLevelBase::Read(KChunkStream& s) { return ReadBase(s); }

bool KQuadTriSubdivLevelBase::ValidateBase() const
{
    if (pairs.count % 2 != 0) return false;
    // Without a mesh both limits are 0, so a stream that lists faces but brings no mesh is
    // rejected. The map checks further down allow -1, the mark for a face that is not in that
    // list.
    const int F = mesh ? mesh->GetFaceCount() : 0;
    const int V = mesh ? mesh->GetVertCount() : 0;
    for (unsigned i = 0; i < pairs.count; ++i)
        if (pairs.data[i] < 0 || pairs.data[i] >= F) return false;
    for (unsigned i = 0; i < lone.count; ++i)
        if (lone.data[i] < 0 || lone.data[i] >= F) return false;
    for (unsigned i = 0; i < pairIndex.count; ++i)
        if (pairIndex.data[i] < -1 || pairIndex.data[i] >= (int)pairs.count) return false;
    for (unsigned i = 0; i < loneIndex.count; ++i)
        if (loneIndex.data[i] < -1 || loneIndex.data[i] >= (int)lone.count) return false;
    if (mesh && edges) {
        if (edges->GetFaceCount() != F) return false;
        for (int e = 0; e < edges->GetEdgeCount(); ++e) {
            const KEdgeListFlagged::KEdgeRecord* r = edges->GetEdge(e);
            if (r->a < 0 || r->a >= V || r->b < 0 || r->b >= V) return false;
        }
    }
    return true;
}

}  // namespace DorvantaSDK
