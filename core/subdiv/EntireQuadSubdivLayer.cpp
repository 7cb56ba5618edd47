/*
 * Builds, copies and streams a subdivision level made of quads. The index rules and parent ranges
 * come from KEntireLayerBase; what is added here is an explicit face count, the triangle pairs and
 * a list of extra ints. WriteTo puts the scalar members first and then the two lists, and ReadFrom
 * takes them back by tag into a layer made with the two-argument constructor. Owner and neighbour
 * links are not part of the chunk, so a layer that was read or cloned has to be linked separately.
 */
#include "core/subdiv/EntireQuadSubdivLayer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/foundation/KChunkStream.h"

namespace DorvantaSDK {

namespace {
// These numbers are written into saved chunks, so changing one would leave data written earlier
// unread.
enum : unsigned short {
    kTagLayer = 1413,
    kTagLevel = 1414,
    kTagParentFirstFace = 1415,
    kTagParentLastFace = 1416,
    kTagParentFirstVert = 1417,
    kTagParentLastVert = 1418,
    kTagNewVertCount = 1419,
    kTagFaceCount = 1420,
    kTagPairs = 1421,
    kTagExtra = 1422,
};
}

EntireQuadSubdivLayer::EntireQuadSubdivLayer(KSubdivCollection* owner_, ISubdivLayer* prev_,
                                             int level_, int newVertCount_, int faceCount_,
                                             int parentFirstFace_, int parentLastFace_,
                                             int parentFirstVert_, int parentLastVert_)
    : KEntireLayerBase(owner_, prev_, level_, newVertCount_, parentFirstFace_, parentLastFace_,
                       parentFirstVert_, parentLastVert_),
      faceCount(faceCount_) {}

// The lists are taken by value and then moved in, so a caller that passes temporaries avoids a
// copy.
EntireQuadSubdivLayer::EntireQuadSubdivLayer(KSubdivCollection* owner_, ISubdivLayer* prev_,
                                             int level_, int newVertCount_, int faceCount_,
                                             int parentFirstFace_, int parentLastFace_,
                                             int parentFirstVert_, int parentLastVert_,
                                             PairList pairs_, ExtraList extra_)
    : KEntireLayerBase(owner_, prev_, level_, newVertCount_, parentFirstFace_, parentLastFace_,
                       parentFirstVert_, parentLastVert_),
      faceCount(faceCount_),
      pairs(std::move(pairs_)),
      extra(std::move(extra_)) {}

// The zeros only stand until ReadFrom overwrites them, but a given prev is linked to this layer at
// once.
EntireQuadSubdivLayer::EntireQuadSubdivLayer(KSubdivCollection* owner_, ISubdivLayer* prev_)
    : KEntireLayerBase(owner_, prev_, 0, 0, 0, 0, 0, 0), faceCount(0) {}

EntireQuadSubdivLayer::~EntireQuadSubdivLayer() {}

int EntireQuadSubdivLayer::Describe(char* buffer) const { return DescribeAs(buffer, "Quad"); }

// The clone keeps the pairing too: a copied mesh must pair its quads again
// exactly as the source would, and must write the same bytes.
ISubdivLayer* EntireQuadSubdivLayer::Clone() const {
    // Null links keep the constructor from hooking the copy into the source's chain. Until an
    // owner or prev is set, its vertex count is only its own new vertices.
    return new EntireQuadSubdivLayer(nullptr, nullptr, level, newVertCount, faceCount,
                                     parentFirstFace, parentLastFace, parentFirstVert,
                                     parentLastVert, pairs, extra);
}

int EntireQuadSubdivLayer::WriteTo(KChunkStream& s) const {
    int rc;
    if ((rc = s.BeginChunk(kTagLayer))) return rc;
    if ((rc = s.WriteMemberInt(kTagLevel, level))) return rc;
    // The ranges travel as unsigned values and are cast back on reading, so even -1 survives the
    // round trip.
    if ((rc = s.WriteMemberUInt(kTagParentFirstFace, (unsigned)parentFirstFace))) return rc;
    if ((rc = s.WriteMemberUInt(kTagParentLastFace, (unsigned)parentLastFace))) return rc;
    if ((rc = s.WriteMemberUInt(kTagParentFirstVert, (unsigned)parentFirstVert))) return rc;
    if ((rc = s.WriteMemberUInt(kTagParentLastVert, (unsigned)parentLastVert))) return rc;
    if ((rc = s.WriteMemberUInt(kTagNewVertCount, (unsigned)newVertCount))) return rc;
    if ((rc = s.WriteMemberUInt(kTagFaceCount, (unsigned)faceCount))) return rc;
    // An empty list is left out of the chunk, and a freshly built layer then simply keeps its own
    // empty list.
    if (!pairs.empty()) {
        // Each pair becomes two neighbouring ints of 8 bytes in all: (0,1),(2,3) is written as 0,
        // 1, 2, 3 in 16 bytes.
        std::vector<int32_t> flat(pairs.size() * 2);
        for (size_t i = 0; i < pairs.size(); ++i) {
            const std::pair<int, int> p = pairs[i];
            flat[2 * i] = p.first;
            flat[2 * i + 1] = p.second;
        }
        if ((rc = s.WriteMemberData(kTagPairs, flat.data(), (unsigned)(flat.size() * 4), 4)))
            return rc;
    }
    if (!extra.empty()) {
        if ((rc = s.WriteMemberData(kTagExtra, extra.data(), (unsigned)(extra.size() * 4), 4)))
            return rc;
    }
    return s.EndChunk();
}

int EntireQuadSubdivLayer::ReadFrom(KChunkStream& s) {
    return s.ReadObject(kTagLayer, [&](uint16_t tag) -> int {
        // The unsigned members share the read after the switch. A case that breaks must point
        // field at its target first, or the store at the end would go through null.
        int* field = nullptr;
        switch (tag) {
            // The level is written as a signed int, so it is read by itself and not through the
            // unsigned path.
            case kTagLevel: return s.ReadInt(level);
            case kTagParentFirstFace: field = &parentFirstFace; break;
            case kTagParentLastFace: field = &parentLastFace; break;
            case kTagParentFirstVert: field = &parentFirstVert; break;
            case kTagParentLastVert: field = &parentLastVert; break;
            case kTagNewVertCount: field = &newVertCount; break;
            case kTagFaceCount: field = &faceCount; break;
            case kTagPairs:
            case kTagExtra: {
                void* block = nullptr;
                unsigned bytes = 0;
                int rc = s.ReadData(block, bytes, 4);
                if (rc) return rc;
                const int32_t* v = static_cast<const int32_t*>(block);
                if (tag == kTagPairs) {
                    // Eight bytes make one pair, so a 16-byte block gives two.
                    pairs = PairList::FromFlat(v, bytes / 8);
                } else {
                    extra.assign(v, v + bytes / 4);
                }
                // The block is this handler's to release, so the lists must hold their own copies
                // by now.
                free(block);
                return 0;
            }
            default: return KChunkStream::kUnknownMember;
        }
        unsigned v = 0;
        int rc = s.ReadUInt(v);
        // A failed read leaves the member as it was.
        if (rc == 0) *field = (int)v;
        return rc;
    });
}

}  // namespace DorvantaSDK
