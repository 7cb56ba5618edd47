/*
 * Keeps one UV set in two C-heap blocks, three UV indices per face and the UV values, each paired
 * with a count. A corner is looked up in two steps, face to index triple and index to UV, and both
 * steps answer bad input with a shared constant instead of failing. Allocation and reading either
 * finish with blocks that match their counts or leave the set empty. Reading judges the blocks
 * only once the whole chunk has been taken in.
 */
#include "core/subdiv/KUVChannel.h"

#include <cstdlib>
#include <cstring>

#include "core/foundation/KBlockArray.h"
#include "core/foundation/KChunkStream.h"

namespace DorvantaSDK {

namespace {

const KPoint2 kZeroUV;
const int32_t kNoTriple[3] = {-1, -1, -1};

}  // namespace

KUVChannel::KUVChannel() : id(-1), faceCount(0), uvCount(0), faceUVs(nullptr), uvs(nullptr) {}

KUVChannel::KUVChannel(int i, int nf, int nu) : KUVChannel()
{
    id = i;
    Allocate(nf, nu);
}

KUVChannel::KUVChannel(const KUVChannel& o)
    : id(o.id), faceCount(o.faceCount), uvCount(o.uvCount), faceUVs(nullptr), uvs(nullptr)
{
    faceUVs = KBlockArray::Duplicate(o.faceUVs, 3 * (int)o.faceCount);
    uvs = KBlockArray::Duplicate(o.uvs, (int)o.uvCount);
    // When no block comes back its count drops to zero, so a count never promises entries that a
    // null pointer cannot give.
    if (!faceUVs) faceCount = 0;
    if (!uvs) uvCount = 0;
}

KUVChannel::~KUVChannel() { FreeArrays(); }

// The counts are left as they are, so each caller that goes on using the object must set them
// itself.
void KUVChannel::FreeArrays()
{
    std::free(faceUVs);
    std::free(uvs);
    faceUVs = nullptr;
    uvs = nullptr;
}

bool KUVChannel::Allocate(int nf, int nu)
{
    FreeArrays();
    // A negative count is taken as zero, and a zero count leaves a null pointer without being a
    // failure. The zeroed triples name UV 0, not -1, until they are set.
    faceCount = nf > 0 ? (uint32_t)nf : 0;
    uvCount = nu > 0 ? (uint32_t)nu : 0;
    if (faceCount) faceUVs = static_cast<int32_t*>(std::calloc(3 * (size_t)faceCount, sizeof(int32_t)));
    if (uvCount) uvs = static_cast<KPoint2*>(std::calloc(uvCount, sizeof(KPoint2)));
    if ((faceCount && !faceUVs) || (uvCount && !uvs)) {
        FreeArrays();
        faceCount = uvCount = 0;
        return false;
    }
    return true;
}

const int32_t* KUVChannel::BaseTriple(int i) const
{
    if (!faceUVs || i < 0 || (uint32_t)i >= faceCount) return kNoTriple;
    return faceUVs + 3 * (size_t)i;
}

const int32_t* KUVChannel::GetFaceUVIndices(int i) const { return BaseTriple(i); }

const KPoint2& KUVChannel::GetUV(int i) const
{
    // An index of -1 from a triple ends here, which is why GetFaceUVs needs no test of its own.
    if (!uvs || i < 0 || (uint32_t)i >= uvCount) return kZeroUV;
    return uvs[i];
}

void KUVChannel::SetUV(int i, const KPoint2& uv)
{
    if (uvs && i >= 0 && (uint32_t)i < uvCount) uvs[i] = uv;
}

void KUVChannel::SetFaceUVIndices(int i, const int32_t* t)
{
    // The three indices are stored unchecked against the UV count; one out of range later reads as
    // the zero UV.
    if (!t || !faceUVs || i < 0 || (uint32_t)i >= faceCount) return;
    std::memcpy(faceUVs + 3 * (size_t)i, t, 3 * sizeof(int32_t));
}

void KUVChannel::GetFaceUVs(int i, KPoint2& out0, KPoint2& out1, KPoint2& out2) const
{
    const int32_t* t = GetFaceUVIndices(i);
    out0 = GetUV(t[0]);
    out1 = GetUV(t[1]);
    out2 = GetUV(t[2]);
}

void KUVChannel::Normalize()
{
    if (!uvs) return;
    // Starting at 1 leaves a set within 0 to 1 unchanged and keeps the divisors from being zero.
    // The axes scale separately: u values 0.5 and 4 become 0.125 and 1.
    float maxU = 1.0f, maxV = 1.0f;
    for (uint32_t i = 0; i < uvCount; ++i) {
        if (uvs[i].u > maxU) maxU = uvs[i].u;
        if (uvs[i].v > maxV) maxV = uvs[i].v;
    }
    for (uint32_t i = 0; i < uvCount; ++i) {
        uvs[i].u /= maxU;
        uvs[i].v /= maxV;
    }
}

int KUVChannel::WriteTo(KChunkStream& s) const
{
    int rc;
    if ((rc = s.BeginChunk(kTag))) return rc;
    if ((rc = s.WriteMemberInt(kTagId, id))) return rc;
    if ((rc = s.WriteMemberUInt(kTagUVCount, uvCount))) return rc;
    if ((rc = s.WriteMemberData(kTagUVs, uvs, uvs ? uvCount * 8 : 0, 4))) return rc;
    if ((rc = s.WriteMemberUInt(kTagFaceCount, faceCount))) return rc;
    if ((rc = s.WriteMemberData(kTagFaceUVs, faceUVs, faceUVs ? faceCount * 12 : 0, 4))) return rc;
    return s.EndChunk();
}

int KUVChannel::ReadFrom(KChunkStream& s)
{
    uint32_t uvBytes = 0, faceBytes = 0;
    int rc = s.ReadObject(kTag, [&](uint16_t tag) -> int {
        switch (tag) {
        case kTagId: return s.ReadInt(id);
        case kTagUVCount: return s.ReadUInt(uvCount);
        case kTagFaceCount: return s.ReadUInt(faceCount);
        case kTagUVs: {
            // The block held so far is released first, or reading into a filled channel would leak
            // it.
            std::free(uvs);
            uvs = nullptr;
            return s.ReadData(uvs, uvBytes, 4);
        }
        case kTagFaceUVs: {
            std::free(faceUVs);
            faceUVs = nullptr;
            return s.ReadData(faceUVs, faceBytes, 4);
        }
        default: return KChunkStream::kUnknownMember;
        }
    });
    if (rc) {
        FreeArrays();
        faceCount = uvCount = 0;
        return rc;
    }
    // The products are taken in 64 bits: 0x20000000 UVs times 8 would wrap to 0 in 32 bits and
    // match an empty block. The upper limit keeps the counts within int, which the accessors index
    // with.
    bool ok = (uint64_t)uvBytes == (uint64_t)uvCount * 8 && (uint64_t)faceBytes == (uint64_t)faceCount * 12 &&
              uvCount <= 0x7FFFFFFFu && faceCount <= 0x7FFFFFFFu;
    for (uint64_t k = 0; ok && faceUVs && k < 3 * (uint64_t)faceCount; ++k)
        ok = faceUVs[k] >= -1 && faceUVs[k] < (int64_t)uvCount;
    if (!ok) {
        FreeArrays();
        faceCount = uvCount = 0;
        return KChunkStream::kErrValue;
    }
    return 0;
}

}  // namespace DorvantaSDK
