/*
 * Owns a list of pose parts and streams it, leaving CreateParts to a subclass so that Read can
 * build the concrete type.
 */
#pragma once

#include <vector>

namespace DorvantaSDK {

class KChunkStream;
class KPoseParts;

// Every pose part of an engine, with unique names.
class KPosePartsCollection {
public:
    enum { kTag = 1829, kTagPart = 1830 };

    KPosePartsCollection() {}
    virtual ~KPosePartsCollection();
    virtual int Write(KChunkStream& stream);
    virtual int Read(KChunkStream& stream);
    virtual KPoseParts* CreateParts() = 0;

    // Takes ownership only when it returns true.
    bool Add(KPoseParts* part);
    // Later parts move down one index.
    bool RemoveAt(int index);
    void Clear();
    int GetCount() const { return static_cast<int>(parts.size()); }
    KPoseParts* GetPart(int i) const;

protected:
    std::vector<KPoseParts*> parts;
};

} // namespace DorvantaSDK
