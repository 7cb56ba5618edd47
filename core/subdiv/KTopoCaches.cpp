/*
 * Owns a list of topology caches and stores it as one outer chunk with an inner chunk per cache.
 * Reading creates a KQuadLevelTopoCache for each inner chunk, and a nonzero code from the stream
 * ends writing at once.
 */
#include "core/subdiv/KTopoCaches.h"

#include "core/foundation/KChunkStream.h"
#include "core/subdiv/KQuadLevelTopoCache.h"

namespace DorvantaSDK {

KTopoCaches::KTopoCaches() {}

KTopoCaches::~KTopoCaches() { Clear(); }

void KTopoCaches::Clear()
{
    for (IKTopoCache* c : caches) delete c;
    caches.clear();
}

IKTopoCache* KTopoCaches::GetCache(int i) const
{
    return i >= 0 && i < (int)caches.size() ? caches[i] : nullptr;
}

int KTopoCaches::Write(KChunkStream& s) const
{
    int rc;
    if ((rc = s.BeginChunk(kTag))) return rc;
    for (const IKTopoCache* c : caches) {
        // Null entries are not written, so A, null, B come back as entries 0 and 1.
        if (!c) continue;
        if ((rc = s.BeginChunk(kTagCache))) return rc;
        if ((rc = c->Write(s))) return rc;
        if ((rc = s.EndChunk())) return rc;
    }
    return s.EndChunk();
}

int KTopoCaches::Read(KChunkStream& s)
{
    return s.ReadObject(kTag, [&](uint16_t tag) -> int {
        if (tag != kTagCache) return KChunkStream::kUnknownMember;
        KQuadLevelTopoCache* c = new KQuadLevelTopoCache();
        // Listed before it is read, so a failed read still leaves it an owner.
        caches.push_back(c);
        return c->Read(s);
    });
}

bool KTopoCaches::RemoveLast()
{
    if (caches.empty()) return false;
    delete caches.back();
    caches.pop_back();
    return true;
}

}  // namespace DorvantaSDK
