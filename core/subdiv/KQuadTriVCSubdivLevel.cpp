/*
 * Computes the vertices and quads of a colour delta's quad level on demand, keeping only copies of
 * the finest level's channels, a triangle mesh, its edge list and the face pairing. Each
 * constructor sets mesh and edges first, then copies the channels, then pairs the faces. The
 * vertex and quad getters depend on Fits, so an object whose construction stopped early reports
 * zero counts and returns false.
 */
#include "core/subdiv/KQuadTriVCSubdivLevel.h"

#include <cstdlib>

#include "core/foundation/KEdgeListFlagged.h"
#include "core/foundation/KMesh.h"
#include "core/subdiv/KColorDelta.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KQuadTriSubdivLevel.h"
#include "core/subdiv/KSubdivCollection.h"

namespace DorvantaSDK {

void KQuadTriVCSubdivLevel::TakeChannels(const KColorDelta* c, int meshFaceCount)
{
    const KSubdivCollection* levels = c->GetSubdivCollection();
    const ISubdivLayer* finest = levels ? levels->GetLast() : nullptr;
    // New faces are numbered after those of all existing levels, so the start is the total over
    // the levels; without layers, the mesh's own face count is that total.
    firstChildFace = finest ? finest->GetTotalFaceCount() : meshFaceCount;
    channelCount = c->GetVertCount(-2);
    colors = c->CopyColors();
    alphas = c->CopyAlphas();
    baseColors = c->CopyBaseColors();
    stencil = c->CopyStencil();
}

void KQuadTriVCSubdivLevel::Pair(const KColorDelta* c)
{
    const KSubdivCollection* levels = c->GetSubdivCollection();
    if (!CopyPairingFromLayer(levels ? levels->GetLast() : nullptr)) sortTriFacesForCoupling();
}

KQuadTriVCSubdivLevel::KQuadTriVCSubdivLevel(const KColorDelta* c, KMesh* m, KEdgeListFlagged* e)
    : colors(nullptr), alphas(nullptr), baseColors(nullptr), stencil(nullptr), channelCount(0), firstChildFace(0)
{
    // Returning here leaves the channel pointers null, which makes Fits fail from then on.
    if (!c || !m) return;
    SetMesh(m, false);
    TakeChannels(c, m->GetFaceCount());
    if (e)
        SetEdges(e, false);
    else
        SetEdges(new KEdgeListFlagged(m), true);
    Pair(c);
}

KQuadTriVCSubdivLevel::KQuadTriVCSubdivLevel(const KColorDelta* c, const KQuadLevelTopoCache* cache)
    : colors(nullptr), alphas(nullptr), baseColors(nullptr), stencil(nullptr), channelCount(0), firstChildFace(0)
{
    const KQuadTriSubdivLevel* level = cache ? cache->GetLevel() : nullptr;
    // A cache without a complete level gives an empty object. Mesh and edge list are borrowed
    // below, so both must outlive this object.
    if (!c || !level || !level->GetMesh() || !level->GetEdges()) return;
    SetMesh(level->GetMesh(), false);
    SetEdges(level->GetEdges(), false);
    TakeChannels(c, mesh->GetFaceCount());
    Pair(c);
}

KQuadTriVCSubdivLevel::KQuadTriVCSubdivLevel(const KColorDelta* c)
    : colors(nullptr), alphas(nullptr), baseColors(nullptr), stencil(nullptr), channelCount(0), firstChildFace(0)
{
    if (!c) return;
    const KSubdivCollection* levels = c->GetSubdivCollection();
    const ISubdivLayer* finest = levels ? levels->GetLast() : nullptr;
    const int nv = c->GetVertCount(-2);
    const int nf = finest ? finest->GetFaceCount() : (int)c->GetBaseFaceCount();
    KMesh* m = new KMesh(nv, nf);
    // The mesh receives faces only, no positions. The store numbers faces across all levels, so a
    // face of the finest layer is converted to its global number first.
    for (int f = 0; f < nf; ++f) m->SetFace(f, c->GetStoreFace(finest ? finest->LevelToGlobalFace(f) : f));
    SetMesh(m, true);
    SetEdges(new KEdgeListFlagged(m), true);
    TakeChannels(c, nf);
    Pair(c);
}

KQuadTriVCSubdivLevel::~KQuadTriVCSubdivLevel()
{
    // The copies belong to this object and are released with free, so whatever fills these
    // pointers must allocate to match.
    std::free(colors);
    std::free(alphas);
    std::free(baseColors);
    std::free(stencil);
}

bool KQuadTriVCSubdivLevel::Fits() const
{
    // More channel entries than mesh vertices are accepted, fewer are not, since face corners
    // index the channels directly. The face count test catches an edge list made for another mesh.
    return mesh && edges && colors && alphas && baseColors && stencil && channelCount >= mesh->GetVertCount() &&
           edges->GetFaceCount() == mesh->GetFaceCount();
}

int KQuadTriVCSubdivLevel::GetVertCount() const
{
    return Fits() ? mesh->GetVertCount() + edges->GetEdgeCount() + (int)lone.count : 0;
}

int KQuadTriVCSubdivLevel::GetAddedVertCount() const { return Fits() ? edges->GetEdgeCount() + (int)lone.count : 0; }

int KQuadTriVCSubdivLevel::GetQuadCount() const { return Fits() ? PairingQuadCount() : 0; }

bool KQuadTriVCSubdivLevel::GetVertexColor(int i, KPoint3& base, KPoint3& color, float& alpha, float& st,
                                           uint8_t& flags) const
{
    if (!Fits() || i < 0 || i >= GetVertCount()) return false;
    // With V = 100, E = 250 and 10 lone faces, indices 0 to 99 are source vertices, 100 to 349
    // edge midpoints and 350 to 359 centroids; index 352 reads lone.data[2].
    const int V = mesh->GetVertCount(), E = edges->GetEdgeCount();
    if (i < V) {
        base = baseColors[i], color = colors[i], alpha = alphas[i], st = stencil[i];
        // Flags are added to what the caller passed in, never cleared, so the caller must start
        // from a known value.
        flags |= KQuadTriSubdivLevel::kSourceVertex;
    } else if (i < V + E) {
        const KEdgeListFlagged::KEdgeRecord* r = edges->GetEdge(i - V);
        const int a = r->a, b = r->b;
        base = (baseColors[a] + baseColors[b]) * 0.5f;
        color = (colors[a] + colors[b]) * 0.5f;
        alpha = (alphas[a] + alphas[b]) * 0.5f;
        st = (stencil[a] + stencil[b]) * 0.5f;
        // An edge with either bit of 0x06 set reports its midpoint as a quad centre, the same flag
        // a lone face's centroid gets.
        flags |= (r->flags & 0x06) ? KQuadTriSubdivLevel::kQuadCentre : KQuadTriSubdivLevel::kEdgeMidpoint;
    } else {
        const int32_t* c = mesh->GetFace(lone.data[i - V - E])->v;
        const float third = 0.33333334f;
        base = (baseColors[c[0]] + baseColors[c[1]] + baseColors[c[2]]) * third;
        color = (colors[c[0]] + colors[c[1]] + colors[c[2]]) * third;
        alpha = (alphas[c[0]] + alphas[c[1]] + alphas[c[2]]) * third;
        st = (stencil[c[0]] + stencil[c[1]] + stencil[c[2]]) * third;
        flags |= KQuadTriSubdivLevel::kQuadCentre;
    }
    return true;
}

bool KQuadTriVCSubdivLevel::GetVertex(int i, KPoint3& base, KPoint3& color, float& alpha) const
{
    float st;
    // Must start at zero because GetVertexColor only sets bits; the stencil and flags are then
    // dropped.
    uint8_t flags = 0;
    return GetVertexColor(i, base, color, alpha, st, flags);
}

bool KQuadTriVCSubdivLevel::GetQuad(int q, KQuad& quad) const
{
    if (!Fits()) return false;
    return ComposeQuad(q, quad, PositionNumbering{this});
}

}  // namespace DorvantaSDK
