#pragma once

#include <cstdint>

#include "core/foundation/KEdgeListFlagged.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/int_array.h"
#include "core/subdiv/KChildRecord.h"
#include "core/subdiv/KQuad.h"

namespace DorvantaSDK {

class KChunkStream;
class ISubdivLayer;

// The triangle pairing of a quad subdivision step. Two triangles of the
// source level that share a suitable edge form a pair (one quad-shaped
// region, split into four quads); every other triangle stays lone (split
// into three quads). Pairs are found in three passes in face order: across
// edges that both triangles flag as the diagonal of a source quad, then
// across edges that neither marks as a source-polygon edge; the rest is
// lone.
//
// The variants of the level (positions, UVs, vertex colours) share the
// pairing, the quad corner rule (ComposeQuad, parameterised by how corners,
// edge midpoints and centroids are numbered) and the child-face rule.
class KQuadTriSubdivLevelBase {
public:
    enum : uint16_t {
        kTag = 1814,
        kTagMesh = 1815,
        kTagOwnsMesh = 1816,
        kTagPairs = 1817,
        kTagLone = 1818,
        kTagEdges = 1819,
        kTagOwnsEdges = 1820,
        kTagPairIndex = 1821,
        kTagLoneIndex = 1822,
    };

    KQuadTriSubdivLevelBase();
    virtual ~KQuadTriSubdivLevelBase();

    // Recomputes pairs and lone from the mesh; false without a mesh or when
    // the work buffer cannot be had (pairs and lone then stay empty).
    bool sortTriFacesForCoupling();
    virtual int Write(KChunkStream& stream) const;
    // Reads chunk 1814. Pairs or lone faces out of range, an odd pair list,
    // index maps pointing past the lists, or an edge list that does not fit
    // the mesh are a stored-block error (8) and leave the level empty.
    virtual int Read(KChunkStream& stream);

    static bool IsEdgeMarked(const KMeshFace& face, int k) { return (face.flags & (1 << k)) != 0; }
    void BuildPairIndex();
    void BuildLoneIndex();

    int GetPairCount() const { return (int)(pairs.count / 2); }
    // Corners (A[s+1], A[s+2], A[s], B's corner opposite the shared edge s of
    // A) and both faces of pair i; false when the faces share no edge.
    bool GetPairQuad(int i, KQuad& quad) const;
    int GetLoneCount() const { return (int)lone.count; }
    bool GetLoneFace(int i, KMeshFace& face) const;

    // Takes the pairing of a quad layer (each quad's two triangles, first
    // triangle first; the lone triangles). False, and nothing taken, when the
    // layer is not a quad layer or holds neither.
    bool CopyPairingFromLayer(const ISubdivLayer* layer);

    // Quads first .. first + count - 1 of this pairing into out[0 ..] in
    // another numbering of the same faces (N as for ComposeQuad below): a UV
    // set's level paired as the positions were, without pairing again.
    template <class N>
    bool ComposeQuadsNumbered(int first, int count, KQuad* out, const N& numbering) const
    {
        return ComposeQuads(first, count, out, numbering);
    }

    KMesh* GetMesh() const { return mesh; }
    KEdgeListFlagged* GetEdges() const { return edges; }
    const int_array& GetPairs() const { return pairs; }
    const int_array& GetLone() const { return lone; }
    const int_array& GetPairIndex() const { return pairIndex; }
    const int_array& GetLoneIndex() const { return loneIndex; }
    bool GetOwnsMesh() const { return ownsMesh; }
    bool GetOwnsEdges() const { return ownsEdges; }

protected:
    // The child faces of source face f when the level's faces start at global
    // face first: four for a paired face, six for a lone one (the unused
    // entries -1), else 0 and nothing written.
    int ChildFaces(int first, int f, int32_t out[6]);
    // The records of source faces 0 .. count - 1 as ChildFaces gives them
    // (KChildRecord::None where it gives none) into out[0 ..]. A level
    // without index maps is read from its pairs and lone faces directly and
    // builds none.
    void ChildRecords(int first, int count, KChildRecord* out);

    // Fills quad q. N supplies the numbering of the level being built:
    //   const int32_t* Corners(int face)  the corner triple of a source face
    //   int Mid(int face, int k)          the new index of the midpoint of its edge k
    //   int Centroid(int k)               the new index of lone face k's centroid
    //   bool SharedEdge(int a, int b, int& s, int& t)
    //                                      edge s of a and edge t of b are the same
    // Edge marks always come from the mesh's faces. False for q out of range,
    // faces out of range, or a pair whose faces share no edge.
    template <class N>
    bool ComposeQuad(int q, KQuad& quad, const N& numbering) const;
    // Quads first .. first + count - 1 into out[0 ..], as ComposeQuad makes
    // them; the shared edge of a pair is found once for its quads. False
    // when any quad fails (the others are still written).
    template <class N>
    bool ComposeQuads(int first, int count, KQuad* out, const N& numbering) const;

    // Position numbering: V + edge for midpoints, V + E + k for centroids.
    bool PositionSharedEdge(int a, int b, int& s, int& t) const;
    // The numbering of ComposeQuad for levels numbered like the mesh's
    // vertices (positions and vertex colours); needs a mesh and an edge list.
    // The vertex count is read once, not for every midpoint.
    struct PositionNumbering {
        explicit PositionNumbering(const KQuadTriSubdivLevelBase* l) : level(l), vertCount(l->mesh->GetVertCount()) {}
        const KQuadTriSubdivLevelBase* level;
        int vertCount;
        const int32_t* Corners(int f) const { return level->mesh->GetFace(f)->v; }
        int Mid(int f, int k) const { return vertCount + level->edges->GetFaceEdges(f)[k]; }
        int Centroid(int k) const { return level->mesh->GetVertCount() + level->edges->GetEdgeCount() + k; }
        bool SharedEdge(int a, int b, int& s, int& t) const { return level->PositionSharedEdge(a, b, s, t); }
    };
    struct PairEdge;
    template <class N>
    bool ComposeQuadIn(int q, KQuad& quad, const N& numbering, PairEdge& last) const;
    // Quads 4 p .. 4 p + 3 of pair p into out[0 .. 3], as ComposeQuadIn
    // makes them; false, and nothing written, when it would fail.
    template <class N>
    bool ComposePair(int p, KQuad* out, const N& numbering) const;
    // Quads q .. q + 2 of lone face k (q its first quad) into out[0 .. 2],
    // likewise.
    template <class N>
    bool ComposeLone(int k, int q, KQuad* out, const N& numbering) const;

    // The quad count for the pairing (4 per pair, 3 per lone face).
    int PairingQuadCount() const { return 4 * GetPairCount() + 3 * (int)lone.count; }

    void SetMesh(KMesh* m, bool owns);
    void SetEdges(KEdgeListFlagged* e, bool owns);
    void ResetAll();
    // Reads the members of chunk 1814 (the loop of the base reader).
    int ReadBase(KChunkStream& stream);
    bool ValidateBase() const;

    KMesh* mesh;
    bool ownsMesh;
    int_array pairs;
    int_array lone;
    KEdgeListFlagged* edges;
    bool ownsEdges;
    int_array pairIndex;
    int_array loneIndex;

private:
    KQuadTriSubdivLevelBase(const KQuadTriSubdivLevelBase&) = delete;
    KQuadTriSubdivLevelBase& operator=(const KQuadTriSubdivLevelBase&) = delete;

    // A mesh or edge list made by Read belongs to the level whatever the
    // stored owner flag says (the flag is kept for writing back).
    bool meshFromStream;
    bool edgesFromStream;
};

// The shared edge of the pair ComposeQuadIn looked at last.
struct KQuadTriSubdivLevelBase::PairEdge {
    int pair = -1;
    bool shared = false;
    int s = -1, t = -1;
};

template <class N>
bool KQuadTriSubdivLevelBase::ComposeQuad(int q, KQuad& quad, const N& n) const
{
    PairEdge last;
    return ComposeQuadIn(q, quad, n, last);
}

template <class N>
bool KQuadTriSubdivLevelBase::ComposeQuads(int first, int count, KQuad* out, const N& n) const
{
    PairEdge last;
    bool ok = true;
    const bool ready = mesh && edges;
    const int pairQuads = ready ? 4 * GetPairCount() : 0;
    for (int i = 0; i < count;) {
        const int q = first + i;
        // A whole pair at once: its faces, midpoints and marks are looked
        // up once for its four quads.
        if (q >= 0 && q % 4 == 0 && q + 4 <= pairQuads && i + 4 <= count && ComposePair(q / 4, out + i, n)) {
            i += 4;
            continue;
        }
        // A whole lone face at once, likewise.
        if (ready && q >= pairQuads && pairQuads + 3 * (int)lone.count >= q + 3 && (q - pairQuads) % 3 == 0 &&
            i + 3 <= count && ComposeLone((q - pairQuads) / 3, q, out + i, n)) {
            i += 3;
            continue;
        }
        if (!ComposeQuadIn(q, out[i], n, last)) ok = false;
        ++i;
    }
    return ok;
}

template <class N>
bool KQuadTriSubdivLevelBase::ComposeLone(int k, int q, KQuad* out, const N& n) const
{
    const int f = lone.data[k];
    if (f < 0 || f >= mesh->GetFaceCount()) return false;
    const KMeshFace& face = *mesh->GetFace(f);
    const int32_t* corners = n.Corners(f);
    const int mid[3] = {n.Mid(f, 0), n.Mid(f, 1), n.Mid(f, 2)};
    const int centroid = n.Centroid(k);
    // The corners and marks ComposeQuadIn gives quads q .. q + 2: each
    // starts at the source corner its own index picks.
    for (int i = 0; i < 3; ++i) {
        const int d = (q + i) % 3, e = (d + 2) % 3;
        KQuad& quad = out[i];
        quad.corner[0] = corners[d], quad.corner[1] = mid[d], quad.corner[2] = centroid, quad.corner[3] = mid[e];
        quad.flags = (uint8_t)((IsEdgeMarked(face, d) ? KQuad::kEdge0 : 0) | (IsEdgeMarked(face, e) ? KQuad::kEdge3 : 0) |
                               KQuad::kSplit02);
        quad.pad[0] = quad.pad[1] = quad.pad[2] = 0;
        quad.faceA = quad.faceB = f;
    }
    return true;
}

template <class N>
bool KQuadTriSubdivLevelBase::ComposePair(int p, KQuad* out, const N& n) const
{
    const int F = mesh->GetFaceCount();
    const int A = pairs.data[2 * p], B = pairs.data[2 * p + 1];
    if (A < 0 || A >= F || B < 0 || B >= F) return false;
    int s = -1, t = -1;
    if (!n.SharedEdge(A, B, s, t)) return false;
    const KMeshFace& fa = *mesh->GetFace(A);
    const KMeshFace& fb = *mesh->GetFace(B);
    const int32_t* a = n.Corners(A);
    const int32_t* b = n.Corners(B);
    const int s1 = (s + 1) % 3, s2 = (s + 2) % 3, t1 = (t + 1) % 3, t2 = (t + 2) % 3;
    const int centreA = n.Mid(A, s), centreB = n.Mid(B, t);
    const int mA1 = n.Mid(A, s1), mA2 = n.Mid(A, s2), mB1 = n.Mid(B, t1), mB2 = n.Mid(B, t2);
    const bool eA1 = IsEdgeMarked(fa, s1), eA2 = IsEdgeMarked(fa, s2);
    const bool eB1 = IsEdgeMarked(fb, t1), eB2 = IsEdgeMarked(fb, t2);
    // The corners and marks ComposeQuadIn gives quads 4 p .. 4 p + 3.
    auto set = [A, B](KQuad& quad, int c0, int c1, int c2, int c3, bool e0, bool e3) {
        quad.corner[0] = c0, quad.corner[1] = c1, quad.corner[2] = c2, quad.corner[3] = c3;
        quad.flags = (uint8_t)((e0 ? KQuad::kEdge0 : 0) | (e3 ? KQuad::kEdge3 : 0) | KQuad::kSplit02);
        quad.pad[0] = quad.pad[1] = quad.pad[2] = 0;
        quad.faceA = A;
        quad.faceB = B;
    };
    set(out[0], a[s2], mA2, centreA, mA1, eA2, eA1);
    set(out[1], a[s], mB1, centreA, mA2, eB1, eA2);
    set(out[2], b[t2], mB2, centreB, mB1, eB2, eB1);
    set(out[3], a[s1], mA1, centreA, mB2, eA1, eB2);
    return true;
}

template <class N>
bool KQuadTriSubdivLevelBase::ComposeQuadIn(int q, KQuad& quad, const N& n, PairEdge& last) const
{
    if (!mesh || !edges || q < 0 || q >= PairingQuadCount()) return false;
    const int P = GetPairCount();
    const int F = mesh->GetFaceCount();
    auto marked = [this](int face, int k) { return IsEdgeMarked(*mesh->GetFace(face), k % 3); };
    int c[4];
    bool e0, e3;
    if (q < 4 * P) {
        const int p = q / 4;
        const int A = pairs.data[2 * p], B = pairs.data[2 * p + 1];
        if (A < 0 || A >= F || B < 0 || B >= F) return false;
        if (last.pair != p) {
            last.pair = p;
            last.s = last.t = -1;
            last.shared = n.SharedEdge(A, B, last.s, last.t);
        }
        if (!last.shared) return false;
        const int s = last.s, t = last.t;
        const int32_t* a = n.Corners(A);
        const int32_t* b = n.Corners(B);
        const int centreA = n.Mid(A, s), centreB = n.Mid(B, t);
        switch (q % 4) {
        case 0:
            c[0] = a[(s + 2) % 3], c[1] = n.Mid(A, (s + 2) % 3), c[2] = centreA, c[3] = n.Mid(A, (s + 1) % 3);
            e0 = marked(A, s + 2), e3 = marked(A, s + 1);
            break;
        case 1:
            c[0] = a[s], c[1] = n.Mid(B, (t + 1) % 3), c[2] = centreA, c[3] = n.Mid(A, (s + 2) % 3);
            e0 = marked(B, t + 1), e3 = marked(A, s + 2);
            break;
        case 2:
            c[0] = b[(t + 2) % 3], c[1] = n.Mid(B, (t + 2) % 3), c[2] = centreB, c[3] = n.Mid(B, (t + 1) % 3);
            e0 = marked(B, t + 2), e3 = marked(B, t + 1);
            break;
        default:
            c[0] = a[(s + 1) % 3], c[1] = n.Mid(A, (s + 1) % 3), c[2] = centreA, c[3] = n.Mid(B, (t + 2) % 3);
            e0 = marked(A, s + 1), e3 = marked(B, t + 2);
            break;
        }
        quad.faceA = A;
        quad.faceB = B;
    } else {
        const int k = (q - 4 * P) / 3;
        const int f = lone.data[k];
        if (f < 0 || f >= F) return false;
        // The source corner follows the quad index itself, so a lone face's
        // first child starts at a corner that depends on the pairs before it.
        const int d = q % 3;
        const int32_t* corners = n.Corners(f);
        c[0] = corners[d], c[1] = n.Mid(f, d), c[2] = n.Centroid(k), c[3] = n.Mid(f, (d + 2) % 3);
        e0 = marked(f, d), e3 = marked(f, d + 2);
        quad.faceA = quad.faceB = f;
    }
    for (int i = 0; i < 4; ++i) quad.corner[i] = c[i];
    quad.flags = (uint8_t)((e0 ? KQuad::kEdge0 : 0) | (e3 ? KQuad::kEdge3 : 0) | KQuad::kSplit02);
    quad.pad[0] = quad.pad[1] = quad.pad[2] = 0;
    return true;
}

}  // namespace DorvantaSDK
