/*
 * Builds the quads and vertices of a subdivided UV set, using the triangle pairing of the position
 * mesh so that both levels split the same faces. The pairing is either computed from the mesh or
 * copied from a cached level. New vertices are numbered in three runs: the source UVs, one
 * midpoint per UV edge, one centroid per lone face. The accessors check Fits first and report
 * nothing when the UV faces and mesh faces disagree.
 */
#include "core/subdiv/KQuadTriUVSubdivLevel.h"

#include "core/foundation/KEdgeList.h"
#include "core/foundation/KEdgeListFlagged.h"
#include "core/foundation/KMesh.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KQuadTriSubdivLevel.h"
#include "core/subdiv/KUVChannel.h"
#include "core/subdiv/KUVSubdivChannel.h"

namespace DorvantaSDK {

namespace {
void CopyInts(int_array& to, const int_array& from)
{
    to.Clear();
    for (unsigned i = 0; i < from.count; ++i) to.Append(from.data[i]);
}
}  // namespace

// The numbering that ComposeQuad is given. Its indices must agree with the runs GetVertex decodes:
// with 4 UVs and 5 UV edges, the centroid of lone face 0 is 9. Nothing is checked here, so Fits
// has to hold beforehand.
struct KQuadTriUVSubdivLevel::UVNumbering {
    const KQuadTriUVSubdivLevel* level;
    const int32_t* Corners(int f) const { return level->uvs->GetFaceUVIndices(f); }
    int Mid(int f, int k) const { return level->UVMid(f, k); }
    int Centroid(int k) const { return (int)level->uvs->GetUVCount() + level->uvEdges->GetEdgeCount() + k; }
    bool SharedEdge(int a, int b, int& s, int& t) const { return level->UVSharedEdge(a, b, s, t); }
};

void KQuadTriUVSubdivLevel::TakeUVs(const KUVSubdivChannel* uvSet)
{
    if (!uvSet) return;
    uvs = uvSet->ExtractTopLevel();
    ownsUVs = true;
    if (uvs) uvEdges = new KEdgeList(uvs, nullptr, nullptr);
}

// The mesh must be set before the sort, which reads its faces. The pairing depends on positions
// and flags alone, not on the UVs.
KQuadTriUVSubdivLevel::KQuadTriUVSubdivLevel(const KUVSubdivChannel* uvSet, KMesh* m)
    : uvs(nullptr), ownsUVs(true), uvEdges(nullptr)
{
    SetMesh(m, false);
    if (m) SetEdges(new KEdgeListFlagged(m), true);
    TakeUVs(uvSet);
    sortTriFacesForCoupling();
}

// Mesh and edge list are borrowed from the cached level and must stay alive while this level is
// used; the lists and maps are copied.
KQuadTriUVSubdivLevel::KQuadTriUVSubdivLevel(const KUVSubdivChannel* uvSet, const KQuadLevelTopoCache* cache)
    : uvs(nullptr), ownsUVs(true), uvEdges(nullptr)
{
    TakeUVs(uvSet);
    const KQuadTriSubdivLevel* level = cache ? cache->GetLevel() : nullptr;
    if (!level) return;
    SetMesh(level->GetMesh(), false);
    SetEdges(level->GetEdges(), false);
    if (level->GetPairs().count) CopyInts(pairs, level->GetPairs());
    if (level->GetLone().count) CopyInts(lone, level->GetLone());
    if (level->GetPairIndex().count) CopyInts(pairIndex, level->GetPairIndex());
    if (level->GetLoneIndex().count) CopyInts(loneIndex, level->GetLoneIndex());
}

KQuadTriUVSubdivLevel::~KQuadTriUVSubdivLevel()
{
    delete uvEdges;
    if (ownsUVs) delete uvs;
}

// The UV faces must be the mesh's faces, one for one, or the pairing would
// read UV triples that do not exist.
bool KQuadTriUVSubdivLevel::Fits() const
{
    // The position edge list is required too, because ComposeQuadIn refuses to work without it.
    return mesh && edges && uvs && uvEdges && (int)uvs->GetFaceCount() == mesh->GetFaceCount() &&
           uvEdges->GetFaceCount() == mesh->GetFaceCount();
}

int KQuadTriUVSubdivLevel::GetVertCount() const
{
    if (!Fits()) return 0;
    return (int)uvs->GetUVCount() + uvEdges->GetEdgeCount() + (int)lone.count;
}

int KQuadTriUVSubdivLevel::GetAddedVertCount() const
{
    if (!Fits()) return 0;
    return uvEdges->GetEdgeCount() + (int)lone.count;
}

int KQuadTriUVSubdivLevel::GetQuadCount() const
{
    if (!Fits()) return 0;
    return PairingQuadCount();
}

// With 4 UVs, 5 UV edges and 2 lone faces, index 3 is a source UV, index 6 the midpoint of edge 2
// and index 10 the centroid of lone face 1. Bits are only added to flags, so the caller sets its
// starting value.
bool KQuadTriUVSubdivLevel::GetVertex(int i, KPoint3& value, uint8_t& flags) const
{
    if (!Fits() || i < 0 || i >= GetVertCount()) return false;
    const int U = (int)uvs->GetUVCount(), E = uvEdges->GetEdgeCount();
    auto uvOf = [this](int u, KPoint2& out) {
        if (u < 0) return false;
        out = uvs->GetUV(u);
        return true;
    };
    if (i < U) {
        const KPoint2& uv = uvs->GetUV(i);
        value = KPoint3(uv.x, uv.y, 1.0f);
        flags |= KQuadTriSubdivLevel::kSourceVertex;
    } else if (i < U + E) {
        const KEdgeList::KEdge* e = uvEdges->GetEdge(i - U);
        KPoint2 a, b;
        if (uvOf(e->a, a) && uvOf(e->b, b)) {
            const KPoint2 m = (a + b) * 0.5f;
            value = KPoint3(m.x, m.y, 1.0f);
        } else {
            // A missing UV, marked by a negative index, yields all zeros, while real points have 1
            // as third component. The call still returns true.
            value = KPoint3(0, 0, 0);
        }
    } else {
        const int32_t* t = uvs->GetFaceUVIndices(lone.data[i - U - E]);
        KPoint2 a, b, c;
        if (uvOf(t[0], a) && uvOf(t[1], b) && uvOf(t[2], c)) {
            value = KPoint3((a.x + b.x + c.x) / 3.0f, (a.y + b.y + c.y) / 3.0f, 1.0f);
        } else {
            value = KPoint3(0, 0, 0);
        }
        flags |= KQuadTriSubdivLevel::kQuadCentre;
    }
    return true;
}

// Looked up through the face's own edges, so the two faces of a pair can have different midpoints
// on their shared edge.
int KQuadTriUVSubdivLevel::UVMid(int f, int k) const
{
    return (int)uvs->GetUVCount() + uvEdges->GetFaceEdges(f)[k];
}

bool KQuadTriUVSubdivLevel::UVSharedEdge(int a, int b, int& s, int& t) const
{
    return KUVSharedEdge(
        a, b, [this](int f) { return uvs->GetFaceUVIndices(f); },
        [this](int u) -> const KPoint2& { return uvs->GetUV(u); }, s, t);
}

// With two pairs, quads 0 to 7 come from the pairs and quads 8 to 10 from lone face 0; ComposeQuad
// rejects a q out of range.
bool KQuadTriUVSubdivLevel::GetQuad(int q, KQuad& quad) const
{
    if (!Fits()) return false;
    return ComposeQuad(q, quad, UVNumbering{this});
}

}  // namespace DorvantaSDK
