#pragma once

#include <cstdint>
#include <vector>

namespace DorvantaSDK {

class IKTopoCache;
class KChunkStream;

// The topology caches of an object, one per quad level; owned.
class KTopoCaches {
public:
    enum : uint16_t {
        kTag = 1792,
        kTagCache = 1793,
    };

    KTopoCaches();
    virtual ~KTopoCaches();

    int GetCount() const { return (int)caches.size(); }
    // Cache i; null past the end.
    IKTopoCache* GetCache(int i) const;
    // Takes ownership.
    void Append(IKTopoCache* cache) { caches.push_back(cache); }
    void Clear();
    // The last cache, or null; RemoveLast deletes it (false when empty).
    IKTopoCache* GetLast() const { return caches.empty() ? nullptr : caches.back(); }
    bool RemoveLast();

    virtual int Write(KChunkStream& stream) const;
    // Appends every cache of chunk 1792 to the list (not cleared first); a
    // cache whose read failed stays in the list.
    virtual int Read(KChunkStream& stream);

private:
    KTopoCaches(const KTopoCaches&) = delete;
    KTopoCaches& operator=(const KTopoCaches&) = delete;

    std::vector<IKTopoCache*> caches;
};

}  // namespace DorvantaSDK
