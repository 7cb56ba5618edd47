/*
 * Keeps cached animation entries, finds them by a linear search on the mesh pointer and deletes
 * them on destruction, so one entry must not be stored twice.
 */
#include "core/morph/KAnimCache.h"

namespace DorvantaSDK {

KAnimCache::KAnimCache(KNode* o) : flags{0, 0, 0, 0}, owner(o), first(nullptr), second(nullptr) {}

KAnimCache::~KAnimCache()
{
    delete first;
    delete second;
    for (Entry* e : entries) delete e;
}

void KAnimCache::AddEntry(Entry* entry)
{
    if (entry) entries.push_back(entry);
}

KAnimCache::Entry* KAnimCache::FindBySubdivMesh(const KSubdivMesh* mesh) const
{
    for (Entry* e : entries) {
        if (e->mesh == mesh) return e;
    }
    return nullptr;
}

}  // namespace DorvantaSDK
