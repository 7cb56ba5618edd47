/*
 * Keeps a doubly linked stack of subdivision layers above a base level, where each layer's faces
 * and vertices take the global numbers following its parent's. Pushing and popping happen at the
 * fine end, while current marks the selected level, null standing for the base. The collection
 * owns its layers. A stack read from a stream is checked at the end by recomputing every range
 * from the base counts.
 */
#include "core/subdiv/KSubdivCollection.h"

#include <cstdint>
#include <utility>

#include "core/foundation/KChunkStream.h"
#include "core/subdiv/EntireQuadSubdivLayer.h"
#include "core/subdiv/EntireSubdivLayer.h"

namespace DorvantaSDK {

namespace {
// These values are written to streams, so changing one makes members stored earlier unrecognisable
// to ReadFrom.
enum : unsigned short {
    kTagCollection = 1344,
    kTagBaseVertCount = 1345,
    kTagBaseFaceCount = 1346,
    kTagLayer = 1347,
    kTagLayerType = 1348,
    kTagCurrentLevel = 1349,
};

// Largest face total a stored stack may claim: child records of 24 bytes per
// face must still be addressable with 32-bit byte counts.
const int64_t kMaxElements = INT32_MAX / 24;
}  // namespace

KSubdivCollection::KSubdivCollection(int baseVertCount_, int baseFaceCount_)
    : first(nullptr),
      current(nullptr),
      last(nullptr),
      baseVertCount(baseVertCount_),
      baseFaceCount(baseFaceCount_) {}

KSubdivCollection::~KSubdivCollection() { DeleteLayers(); }

void KSubdivCollection::DeleteLayers() {
    ISubdivLayer* layer = first;
    while (layer) {
        // The link is read before the delete, since it lives inside the layer.
        ISubdivLayer* next = layer->GetNext();
        delete layer;
        layer = next;
    }
    first = current = last = nullptr;
}

int KSubdivCollection::GetLevelCount() const {
    // Starts at one because the base level counts but has no layer.
    int n = 1;
    for (ISubdivLayer* l = first; l; l = l->GetNext()) ++n;
    return n;
}

int KSubdivCollection::GetSubVertCount() const {
    int n = 0;
    for (ISubdivLayer* l = first; l; l = l->GetNext()) n += l->GetNewVertCount();
    return n;
}

int KSubdivCollection::GetSubFaceCount() const {
    int n = 0;
    // First and last face are both inclusive, hence the + 1: faces 10 to 49 are 40 faces.
    for (ISubdivLayer* l = first; l; l = l->GetNext()) n += l->GetLastFace() - l->GetFirstFace() + 1;
    return n;
}

int KSubdivCollection::GetCurrentLevel() const {
    // A null current means the base level, so an empty stack and a deselected one both report 0.
    if (!first || !current) return 0;
    return current->GetLevel();
}

bool KSubdivCollection::SetCurrentLevel(int id) {
    if (id == 0) {
        current = nullptr;
        return true;
    }
    ISubdivLayer* layer = GetLayer(id);
    // An unknown id leaves the previous selection in place.
    if (!layer) return false;
    current = layer;
    return true;
}

ISubdivLayer* KSubdivCollection::GetLayer(int id) const {
    if (id <= 0) return nullptr;
    for (ISubdivLayer* l = first; l; l = l->GetNext())
        if (l->GetLevel() == id) return l;
    return nullptr;
}

// Works out where the next layer goes: its parent is the last layer, or the base when the stack is
// empty. The ranges are global and inclusive, so a base of 10 faces gives the parent range 0 to 9.
bool KSubdivCollection::PlaceNext(Placement& p) const {
    if (last) {
        int type = last->GetType();
        if (type != eLayerTriangle && type != eLayerQuad) return false;
        p.level = last->GetLevel() + 1;
        p.parentFirstFace = last->GetFirstFace();
        p.parentLastFace = last->GetLastFace();
        p.parentFirstVert = last->GetFirstVert();
        p.parentLastVert = last->GetLastVert();
    } else {
        p.level = 1;
        p.parentFirstFace = 0;
        p.parentLastFace = baseFaceCount - 1;
        p.parentFirstVert = 0;
        p.parentLastVert = baseVertCount - 1;
    }
    return true;
}

// The layer was made with prev = last, which already linked last.next.
void KSubdivCollection::Append(ISubdivLayer* layer) {
    if (!first) first = layer;
    last = layer;
    // A push also selects the new level, whatever was selected before.
    current = layer;
}

bool KSubdivCollection::PushLayer(int newVertCount) {
    Placement p;
    if (!PlaceNext(p)) return false;
    // The old last is passed as the previous layer and is still valid here, because the layer is
    // constructed before Append moves last.
    Append(new EntireSubdivLayer(this, last, p.level, newVertCount, p.parentFirstFace,
                                 p.parentLastFace, p.parentFirstVert, p.parentLastVert));
    return true;
}

bool KSubdivCollection::PushQuadLayer(int newVertCount, int faceCount) {
    return PushQuadLayer(newVertCount, faceCount, {}, {});
}

bool KSubdivCollection::PushQuadLayer(int newVertCount, int faceCount, KQuadPairList pairs,
                                      std::vector<int> extra) {
    Placement p;
    if (!PlaceNext(p)) return false;
    Append(new EntireQuadSubdivLayer(this, last, p.level, newVertCount, faceCount,
                                     p.parentFirstFace, p.parentLastFace, p.parentFirstVert,
                                     p.parentLastVert, std::move(pairs), std::move(extra)));
    return true;
}

bool KSubdivCollection::PopLayer() {
    if (!first || !last) return false;
    // With a single layer all three pointers refer to it, so they are cleared together and the
    // stack is back to its base.
    if (first == last && !last->GetNext()) {
        delete last;
        first = current = last = nullptr;
        return true;
    }
    ISubdivLayer* old = last;
    // The selection falls back to the level below when the popped layer was current; otherwise it
    // would point at a deleted layer. A coarser selection is kept.
    if (current == old) current = old->GetPrev();
    last = old->GetPrev();
    delete old;
    // The new last layer still points at the deleted one, and every walk over the stack ends at a
    // null next.
    if (last) last->SetNext(nullptr);
    return true;
}

KSubdivCollection* KSubdivCollection::Clone() const {
    KSubdivCollection* copy = new KSubdivCollection(baseVertCount, baseFaceCount);
    if (!first) return copy;
    ISubdivLayer* prevClone = nullptr;
    for (ISubdivLayer* l = first; l; l = l->GetNext()) {
        ISubdivLayer* c = l->Clone();
        // Owner and links are set anew so that the copied layers refer to the copy and to each
        // other, not to this stack.
        c->SetOwner(copy);
        c->SetPrev(prevClone);
        if (prevClone)
            prevClone->SetNext(c);
        else
            copy->first = c;
        prevClone = c;
    }
    copy->last = prevClone;
    // The selection is carried over by level id, because the current pointer belongs to this
    // stack's layers. It needs the copied links, which GetLayer walks.
    copy->SetCurrentLevel(GetCurrentLevel());
    return copy;
}

bool KSubdivCollection::StepFiner() {
    if (!first) return false;
    // From the base the next finer level is the first layer; from the finest one there is none,
    // and the selection stays.
    ISubdivLayer* next = current ? current->GetNext() : first;
    if (!next) return false;
    current = next;
    return true;
}

bool KSubdivCollection::StepCoarser() {
    if (!current) return false;
    // The first layer has no previous one, so stepping down from it yields null, the base level.
    current = current->GetPrev();
    return true;
}

int KSubdivCollection::GetAncestorFace(int face, int level, int lowestLevel) const {
    // This also rejects a negative level, since lowestLevel must then be either negative or above
    // it.
    if (lowestLevel < 0 || lowestLevel > level) return -1;
    const ISubdivLayer* layer = level > 0 ? GetLayer(level) : nullptr;
    if (level > 0 && !layer) return -1;
    const int count = layer ? layer->GetFaceCount() : baseFaceCount;
    if (face < 0 || face >= count) return -1;
    // Each pass goes one level down. With equal levels it never runs and the face comes back
    // unchanged, though only after its range check.
    for (; layer && layer->GetLevel() > lowestLevel; layer = layer->GetPrev()) {
        const int parent = layer->GetParentFace(face);  // global
        const ISubdivLayer* below = layer->GetPrev();
        // The parent comes back as a global number, but the next layer expects its own numbering.
        // Base faces start at 0 in both, so there no conversion is needed.
        face = below ? below->GlobalToLevelFace(parent) : parent;
        const int belowCount = below ? below->GetFaceCount() : baseFaceCount;
        if (face < 0 || face >= belowCount) return -1;
    }
    return face;
}

int KSubdivCollection::WriteTo(KChunkStream& s) const {
    int rc;
    if ((rc = s.BeginChunk(kTagCollection))) return rc;
    if ((rc = s.WriteMemberUInt(kTagBaseVertCount, (unsigned)baseVertCount))) return rc;
    if ((rc = s.WriteMemberUInt(kTagBaseFaceCount, (unsigned)baseFaceCount))) return rc;
    for (ISubdivLayer* l = first; l; l = l->GetNext()) {
        // The type goes ahead of the layer's chunk because the reader must create an object of the
        // right class before it can read the contents.
        if ((rc = s.WriteMemberInt(kTagLayerType, l->GetType()))) return rc;
        if ((rc = s.BeginChunk(kTagLayer))) return rc;
        if ((rc = l->WriteTo(s))) return rc;
        if ((rc = s.EndChunk())) return rc;
    }
    // Written after the layers, since the reader can only select a level that is already linked.
    if ((rc = s.WriteMemberInt(kTagCurrentLevel, GetCurrentLevel()))) return rc;
    return s.EndChunk();
}

int KSubdivCollection::ReadFrom(KChunkStream& s) {
    // Holds the layer created from a type member until its chunk arrives. It is not in the stack
    // yet, so this function must delete it if no chunk follows.
    ISubdivLayer* pending = nullptr;
    int rc = s.ReadObject(kTagCollection, [&](uint16_t tag) -> int {
        switch (tag) {
            case kTagBaseVertCount:
            case kTagBaseFaceCount: {
                unsigned v = 0;
                int r = s.ReadUInt(v);
                if (r == 0) (tag == kTagBaseVertCount ? baseVertCount : baseFaceCount) = (int)v;
                return r;
            }
            case kTagLayerType: {
                int type = -1;
                int r = s.ReadInt(type);
                if (r) return r;
                // Two type members in a row would otherwise leak the first layer.
                delete pending;
                pending = nullptr;
                // Linked only once its chunk has been read, so a layer that is
                // never read leaves the stack untouched.
                if (type == eLayerTriangle)
                    pending = new EntireSubdivLayer(this, nullptr);
                else if (type == eLayerQuad)
                    pending = new EntireQuadSubdivLayer(this, nullptr);
                return 0;
            }
            case kTagLayer: {
                // Without a layer of a known type nothing is read inside.
                if (!pending) return KChunkStream::kUnknownMember;
                ISubdivLayer* layer = pending;
                pending = nullptr;
                int r = layer->ReadFrom(s);
                // Linked even when reading it failed, so the destructor frees it along with the
                // others.
                if (!first) {
                    first = last = layer;
                } else {
                    last->SetNext(layer);
                    layer->SetPrev(last);
                    last = layer;
                }
                return r;
            }
            case kTagCurrentLevel: {
                int id = 0;
                int r = s.ReadInt(id);
                if (r == 0) SetCurrentLevel(id);
                return r;
            }
            default: return KChunkStream::kUnknownMember;
        }
    });
    delete pending;
    if (rc) return rc;
    // A stream that was read without error but describes an impossible stack returns 8. The layers
    // stay linked in that case, so the caller must not go on using the stack.
    return IsConsistent() ? 0 : 8;
}

bool KSubdivCollection::IsConsistent() const {
    if (baseVertCount < 0 || baseFaceCount < 0) return false;
    if (baseVertCount > kMaxElements || baseFaceCount > kMaxElements) return false;
    // The sums run in 64 bits so that large stored counts cannot overflow before they are compared
    // with the limit.
    int64_t firstFace = 0, lastFace = baseFaceCount - 1;
    int64_t firstVert = 0, lastVert = baseVertCount - 1;
    int64_t totalFaces = baseFaceCount;
    int expectedLevel = 1;
    const ISubdivLayer* prev = nullptr;
    // Walks from coarse to fine, holding the range the parent must have. For 10 base faces and a
    // triangle layer the parent range is 0 to 9, the layer adds 9 * 4 + 4 = 40 faces, and the next
    // layer must name 10 to 49 as its parent range.
    for (const ISubdivLayer* l = first; l; prev = l, l = l->GetNext(), ++expectedLevel) {
        if (l->GetLevel() != expectedLevel || l->GetPrev() != prev) return false;
        if (l->GetParentFirstFace() != firstFace || l->GetParentLastFace() != lastFace ||
            l->GetParentFirstVert() != firstVert || l->GetParentLastVert() != lastVert)
            return false;
        int64_t newVerts = l->GetNewVertCount();
        int64_t faces;
        if (l->GetType() == eLayerTriangle) {
            faces = (lastFace - firstFace) * 4 + 4;
        } else {
            faces = l->GetFaceCount();
            const EntireQuadSubdivLayer* q = static_cast<const EntireQuadSubdivLayer*>(l);
            for (const auto& p : q->GetPairs())
                if (p.first < 0 || p.first >= faces || p.second < 0 || p.second >= faces) return false;
            for (int e : q->GetExtra())
                if (e < 0 || e >= faces) return false;
        }
        if (newVerts < 0 || faces < 0) return false;
        // The layer's own range becomes the parent range for the next pass. The first number must
        // be set before lastFace moves on, as it derives from the old value.
        firstFace = lastFace + 1;
        lastFace = lastFace + faces;
        firstVert = lastVert + 1;
        lastVert = lastVert + newVerts;
        totalFaces += faces;
        if (totalFaces > kMaxElements || lastVert + 1 > kMaxElements) return false;
    }
    // The walk must end at last, as pushing and popping work from that pointer without walking the
    // links.
    if (last != prev) return false;
    return true;
}

}  // namespace DorvantaSDK
