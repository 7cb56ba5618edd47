#pragma once

#include <cstdint>

#include "core/foundation/KPoint2.h"

namespace DorvantaSDK {

class KChunkStream;

// One UV set of a triangle mesh. UVs are attached to face corners: every
// face names its three corner UVs by index, so the faces on either side of a
// seam use different UV indices (and different UVs) for the same mesh
// vertex. A corner index of -1 has no UV.
//
// Index access is checked: a UV out of range reads as a shared zero UV and
// is not written; a face out of range has no UV indices (-1).
class KUVChannel {
public:
    enum : uint16_t {
        kTag = 1536,
        kTagId = 1537,
        kTagUVCount = 1538,
        kTagFaceCount = 1539,
        kTagUVs = 1540,
        kTagFaceUVs = 1541,
    };

    KUVChannel();
    // Both arrays allocated and zeroed.
    KUVChannel(int id, int faceCount, int uvCount);
    KUVChannel(const KUVChannel& other);
    virtual ~KUVChannel();

    virtual unsigned GetFaceCount() const { return faceCount; }
    virtual unsigned GetUVCount() const { return uvCount; }
    virtual void GetFaceUVs(int i, KPoint2& out0, KPoint2& out1, KPoint2& out2) const;
    // The three UV indices of face i.
    virtual const int32_t* GetFaceUVIndices(int i) const;
    virtual const KPoint2& GetUV(int i) const;
    virtual void SetUV(int i, const KPoint2& uv);
    virtual void SetFaceUVIndices(int i, const int32_t* triple);

    // Replaces both arrays by zeroed ones of the given counts; false when
    // they cannot be had (the set is then empty).
    bool Allocate(int faceCount, int uvCount);
    // Scales u and v down by their largest values, when those exceed 1.
    void Normalize();

    int GetId() const { return id; }
    void SetId(int i) { id = i; }
    KPoint2* GetUVArray() const { return uvs; }
    int32_t* GetFaceUVArray() const { return faceUVs; }

    virtual int WriteTo(KChunkStream& stream) const;
    // Reads chunk 1536. Blocks that do not fit the counts, or a UV index past
    // the UV count, are a stored-block error (8) and leave the set empty.
    virtual int ReadFrom(KChunkStream& stream);

protected:
    void FreeArrays();
    // Face i's triple in the base arrays, or the shared triple of -1.
    const int32_t* BaseTriple(int i) const;

    int32_t id;
    uint32_t faceCount;
    uint32_t uvCount;
    int32_t* faceUVs;  // three per face
    KPoint2* uvs;

private:
    KUVChannel& operator=(const KUVChannel&) = delete;
};

}  // namespace DorvantaSDK
