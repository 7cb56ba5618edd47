#pragma once

#include <cstddef>

namespace DorvantaSDK {

class KChunkStream;
class KSubdivCollection;

// Kind of a level; stored in the collection's chunk, so the values are fixed.
enum KLayerType { eLayerTriangle = 0, eLayerQuad = 1 };

// One level above the base of a subdivided store. A layer holds no geometry:
// it only knows where its vertices and faces sit in the store's appended
// numbering and how its faces map onto the level below.
class ISubdivLayer {
public:
    // Callers hand Describe a buffer of this many bytes; every text it can
    // produce fits with room to spare.
    static const size_t kDescribeBufferSize = 100;

    ISubdivLayer(KSubdivCollection* owner, ISubdivLayer* prev, int level);
    virtual ~ISubdivLayer();

    virtual int GetType() const = 0;
    virtual int Describe(char* buffer) const = 0;
    virtual int GetVertCount() const = 0;
    virtual int GetFaceCount() const = 0;
    virtual int GetSubFaceCount() const = 0;
    virtual int GetSubVertCount() const = 0;
    virtual int GetNewVertCount() const = 0;
    virtual int GetTotalFaceCount() const = 0;
    virtual int LevelToGlobalVert(int i) const = 0;
    virtual int LevelToGlobalFace(int i) const = 0;
    virtual int GlobalToLevelVert(int g) const = 0;
    virtual int GlobalToLevelFace(int g) const = 0;
    virtual int GetParentFirstVert() const = 0;
    virtual int GetParentLastVert() const = 0;
    virtual int GetParentFirstFace() const = 0;
    virtual int GetParentLastFace() const = 0;
    virtual int GetFirstVert() const = 0;
    virtual int GetLastVert() const = 0;
    virtual int GetFirstFace() const = 0;
    virtual int GetLastFace() const = 0;
    virtual int GetParentFace(int i) const = 0;
    virtual int GetParentOfGlobalFace(int g) const = 0;
    virtual ISubdivLayer* Clone() const = 0;
    virtual int WriteTo(KChunkStream& stream) const = 0;
    virtual int ReadFrom(KChunkStream& stream) = 0;

    int GetLevel() const { return level; }
    KSubdivCollection* GetOwner() const { return owner; }
    ISubdivLayer* GetPrev() const { return prev; }
    ISubdivLayer* GetNext() const { return next; }
    void SetOwner(KSubdivCollection* o) { owner = o; }
    void SetPrev(ISubdivLayer* p) { prev = p; }
    void SetNext(ISubdivLayer* n) { next = n; }

protected:
    int level;
    KSubdivCollection* owner;
    ISubdivLayer* prev;
    ISubdivLayer* next;
};

// The part both layer kinds share: the parent ranges, the count of new
// vertices and every index rule. Only the face count and the chunk differ.
class KEntireLayerBase : public ISubdivLayer {
public:
    KEntireLayerBase(KSubdivCollection* owner, ISubdivLayer* prev, int level, int newVertCount,
                     int parentFirstFace, int parentLastFace, int parentFirstVert, int parentLastVert);

    int GetVertCount() const override;
    int GetSubFaceCount() const override;
    int GetSubVertCount() const override;
    int GetNewVertCount() const override { return newVertCount; }
    int GetTotalFaceCount() const override;
    // Final: the meshes that read a level's arrays directly rely on them.
    int LevelToGlobalVert(int i) const final { return i; }
    int LevelToGlobalFace(int i) const final { return parentLastFace + i + 1; }
    int GlobalToLevelVert(int g) const final { return g; }
    int GlobalToLevelFace(int g) const final { return g - parentLastFace - 1; }
    int GetParentFirstVert() const override { return parentFirstVert; }
    int GetParentLastVert() const override { return parentLastVert; }
    int GetParentFirstFace() const override { return parentFirstFace; }
    int GetParentLastFace() const override { return parentLastFace; }
    int GetFirstVert() const override { return parentLastVert + 1; }
    int GetLastVert() const override { return parentLastVert + newVertCount; }
    int GetFirstFace() const override { return parentLastFace + 1; }
    int GetLastFace() const override { return parentLastFace + GetFaceCount(); }
    int GetParentFace(int i) const override;
    int GetParentOfGlobalFace(int g) const override;

protected:
    // Writes "<level> <kind> [f<faces> v<verts>]" into a kDescribeBufferSize buffer.
    int DescribeAs(char* buffer, const char* kind) const;

    int parentFirstFace;
    int parentLastFace;
    int parentFirstVert;
    int parentLastVert;
    int newVertCount;
};

}  // namespace DorvantaSDK
