/*
 * Derives one finer quad level from a paired triangle level, computing vertices, quads and
 * replacement faces on request from the mesh, edge list and pairing instead of storing them.
 * Construction sets the mesh, then the edges, then the first child face number, and settles the
 * pairing last; the queries then read that shared state. Vertex, quad and count queries give false
 * or 0 while the mesh or edge list is absent. Writing and reading nest the base class's data in a
 * chunk of its own beside the first child face number.
 */
#include "core/subdiv/KQuadTriSubdivLevel.h"

#include <typeinfo>

#include "core/foundation/KChunkStream.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {

KQuadTriSubdivLevel::KQuadTriSubdivLevel() : firstChildFace(0) {}

KQuadTriSubdivLevel::KQuadTriSubdivLevel(KMesh* m, KEdgeListFlagged* e) : firstChildFace(0)
{
    SetMesh(m, false);
    if (e)
        SetEdges(e, false);
    else if (m)
        SetEdges(new KEdgeListFlagged(m), true);
    // Replacement faces are numbered straight after the source faces: with 10 source faces, quad 0
    // becomes faces 10 and 11.
    firstChildFace = m ? m->GetFaceCount() : 0;
    sortTriFacesForCoupling();
}

KQuadTriSubdivLevel::KQuadTriSubdivLevel(const KSubdivMesh* sm, KEdgeListFlagged* e) : firstChildFace(0)
{
    if (!sm) return;
    KMesh* m = sm->GetTopLevelMesh();
    SetMesh(m, true);
    if (e)
        SetEdges(e, false);
    else if (m)
        SetEdges(new KEdgeListFlagged(m), true);
    const KSubdivCollection* c = sm->GetCollection();
    const ISubdivLayer* finest = c ? c->GetLast() : nullptr;
    // With a layer present, numbering continues from that layer's total face count; the extracted
    // mesh's own count serves only when there is no layer.
    firstChildFace = finest ? finest->GetTotalFaceCount() : (m ? m->GetFaceCount() : 0);
    // The layer may be null here; a false result falls back to pairing afresh.
    if (!CopyPairingFromLayer(finest)) sortTriFacesForCoupling();
}

int KQuadTriSubdivLevel::GetVertCount() const
{
    if (!mesh || !edges) return 0;
    // A single lone triangle gives 3 + 3 + 1 = 7 vertices.
    return mesh->GetVertCount() + edges->GetEdgeCount() + (int)lone.count;
}

int KQuadTriSubdivLevel::GetAddedVertCount() const
{
    if (!mesh || !edges) return 0;
    return edges->GetEdgeCount() + (int)lone.count;
}

int KQuadTriSubdivLevel::GetQuadCount() const
{
    if (!mesh || !edges) return 0;
    return PairingQuadCount();
}

// An index out of range leaves the position untouched and sets the flags to 0.
bool KQuadTriSubdivLevel::GetVertex(int i, KPoint3& position, uint8_t& flags) const
{
    return GetVertices(i, 1, &position, &flags);
}

bool KQuadTriSubdivLevel::GetVertices(int first, int count, KPoint3* position, uint8_t* flags) const
{
    if (!mesh || !edges) return false;
    const int V = mesh->GetVertCount(), E = edges->GetEdgeCount();
    const int total = V + E + (int)lone.count;
    // A plain mesh's arrays are read where they are; a derived mesh maps
    // every access.
    const bool plain = typeid(*mesh) == typeid(KMesh);
    const KPoint3* const verts = plain ? mesh->GetVerts() : nullptr;
    const KMeshFace* const faces = plain ? mesh->GetFaces() : nullptr;
    auto vert = [&](int v) -> const KPoint3& { return verts ? verts[v] : *mesh->GetVert(v); };
    bool ok = true;
    for (int n = 0; n < count; ++n) {
        const int i = first + n;
        flags[n] = 0;
        // Range is checked per entry, so a batch running past the end still fills its valid
        // entries and then returns false.
        if (i < 0 || i >= total) {
            ok = false;
            continue;
        }
        // With V = 3 and E = 3, index 4 is the midpoint of edge 1 and index 6 the centroid of the
        // first lone triangle.
        if (i < V) {
            position[n] = vert(i);
            flags[n] |= kSourceVertex;
        } else if (i < V + E) {
            const KEdgeListFlagged::KEdgeRecord* r = edges->GetEdge(i - V);
            position[n] = (vert(r->a) + vert(r->b)) * 0.5f;
            // Either bit of the mask is enough to make the midpoint a quad centre.
            flags[n] |= (r->flags & 0x06) ? kQuadCentre : kEdgeMidpoint;
        } else {
            const int face = lone.data[i - V - E];
            const KMeshFace* f = faces ? faces + face : mesh->GetFace(face);
            position[n] = (vert(f->v[0]) + vert(f->v[1]) + vert(f->v[2])) / 3.0f;
            flags[n] |= kQuadCentre;
        }
    }
    return ok;
}

bool KQuadTriSubdivLevel::GetQuad(int q, KQuad& quad) const
{
    if (!mesh || !edges) return false;
    return ComposeQuad(q, quad, PositionNumbering{this});
}

bool KQuadTriSubdivLevel::GetQuads(int first, int count, KQuad* out) const
{
    if (!mesh || !edges) return false;
    return ComposeQuads(first, count, out, PositionNumbering{this});
}

int KQuadTriSubdivLevel::GetChildFaces(int f, int& c0, int& c1, int& c2, int& c3, int& c4, int& c5)
{
    int32_t out[6];
    int n = ChildFaces(firstChildFace, f, out);
    // A face without replacements leaves the six outputs as the caller had them.
    if (n == 0) return 0;
    c0 = out[0], c1 = out[1], c2 = out[2], c3 = out[3], c4 = out[4], c5 = out[5];
    return n;
}

int KQuadTriSubdivLevel::GetChildFaces(int f, KChildRecord& rec)
{
    return ChildFaces(firstChildFace, f, rec.child);
}

void KQuadTriSubdivLevel::GetChildRecords(KChildRecord* out)
{
    // The caller's array needs room for one record per mesh face; without a mesh it is left
    // untouched.
    if (mesh) ChildRecords(firstChildFace, mesh->GetFaceCount(), out);
}

int KQuadTriSubdivLevel::Write(KChunkStream& s) const
{
    int rc;
    // The first nonzero code is returned at once, leaving any chunks already begun without their
    // end.
    if ((rc = s.BeginChunk(kTagLevel))) return rc;
    if ((rc = s.BeginChunk(kTagBase))) return rc;
    if ((rc = KQuadTriSubdivLevelBase::Write(s))) return rc;
    if ((rc = s.EndChunk())) return rc;
    if ((rc = s.WriteMemberInt(kTagFirstChildFace, firstChildFace))) return rc;
    return s.EndChunk();
}

int KQuadTriSubdivLevel::Read(KChunkStream& s)
{
    return s.ReadObject(kTagLevel, [&](uint16_t tag) -> int {
        // Members are matched by tag, and a tag not listed is reported back to the stream as
        // unknown.
        switch (tag) {
        case kTagBase: return ReadBase(s);
        case kTagFirstChildFace: return s.ReadInt(firstChildFace);
        default: return KChunkStream::kUnknownMember;
        }
    });
}

}  // namespace DorvantaSDK
