/*
 * Builds, copies and streams a subdivision level of triangles that were split into four. It adds
 * no state to KEntireLayerBase: the face count follows from the parent range, so the chunk needs
 * only the level, the parent ranges and the count of new vertices. As with any layer, the links to
 * owner and neighbours are not stored.
 */
#include "core/subdiv/EntireSubdivLayer.h"

#include "core/foundation/KChunkStream.h"

namespace DorvantaSDK {

namespace {
// Stored in saved chunks, so the values must stay as they are.
enum : unsigned short {
    kTagLayer = 1360,
    kTagLevel = 1361,
    kTagParentFirstFace = 1362,
    kTagParentLastFace = 1363,
    kTagParentFirstVert = 1364,
    kTagParentLastVert = 1365,
    kTagNewVertCount = 1366,
};
}

EntireSubdivLayer::EntireSubdivLayer(KSubdivCollection* owner_, ISubdivLayer* prev_, int level_,
                                     int newVertCount_, int parentFirstFace_, int parentLastFace_,
                                     int parentFirstVert_, int parentLastVert_)
    : KEntireLayerBase(owner_, prev_, level_, newVertCount_, parentFirstFace_, parentLastFace_,
                       parentFirstVert_, parentLastVert_) {}

EntireSubdivLayer::EntireSubdivLayer(KSubdivCollection* owner_, ISubdivLayer* prev_)
    : KEntireLayerBase(owner_, prev_, 0, 0, 0, 0, 0, 0) {}

int EntireSubdivLayer::Describe(char* buffer) const { return DescribeAs(buffer, "Tri"); }

// The parent range includes both ends, hence the extra 4: parents 0 to 19 give 19 * 4 + 4 = 80
// faces.
int EntireSubdivLayer::GetFaceCount() const { return (parentLastFace - parentFirstFace) * 4 + 4; }

ISubdivLayer* EntireSubdivLayer::Clone() const {
    // The copy starts outside any chain, as null links make the constructor hook it to nothing.
    return new EntireSubdivLayer(nullptr, nullptr, level, newVertCount, parentFirstFace,
                                 parentLastFace, parentFirstVert, parentLastVert);
}

int EntireSubdivLayer::WriteTo(KChunkStream& s) const {
    int rc;
    if ((rc = s.BeginChunk(kTagLayer))) return rc;
    if ((rc = s.WriteMemberInt(kTagLevel, level))) return rc;
    if ((rc = s.WriteMemberUInt(kTagParentFirstFace, (unsigned)parentFirstFace))) return rc;
    if ((rc = s.WriteMemberUInt(kTagParentLastFace, (unsigned)parentLastFace))) return rc;
    if ((rc = s.WriteMemberUInt(kTagParentFirstVert, (unsigned)parentFirstVert))) return rc;
    if ((rc = s.WriteMemberUInt(kTagParentLastVert, (unsigned)parentLastVert))) return rc;
    if ((rc = s.WriteMemberUInt(kTagNewVertCount, (unsigned)newVertCount))) return rc;
    return s.EndChunk();
}

int EntireSubdivLayer::ReadFrom(KChunkStream& s) {
    return s.ReadObject(kTagLayer, [&](uint16_t tag) -> int {
        // Cases that break must set field, since the shared unsigned read below stores through it.
        int* field = nullptr;
        switch (tag) {
            case kTagLevel: return s.ReadInt(level);
            case kTagParentFirstFace: field = &parentFirstFace; break;
            case kTagParentLastFace: field = &parentLastFace; break;
            case kTagParentFirstVert: field = &parentFirstVert; break;
            case kTagParentLastVert: field = &parentLastVert; break;
            case kTagNewVertCount: field = &newVertCount; break;
            default: return KChunkStream::kUnknownMember;
        }
        unsigned v = 0;
        int rc = s.ReadUInt(v);
        // Undoes the cast to unsigned in WriteTo and leaves the member alone if the read failed.
        if (rc == 0) *field = (int)v;
        return rc;
    });
}

}  // namespace DorvantaSDK
