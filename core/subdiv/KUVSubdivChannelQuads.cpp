// The quad levels of a UV set: the quad step of the mesh, numbered in UVs.
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KQuadSubdivision.h"
#include "core/subdiv/KUVSubdivChannel.h"

namespace DorvantaSDK {

bool KUVSubdivChannel::SubdivideQuads(KMesh* mesh, bool smooth)
{
    if (!levels) return false;
    KQuadSubdivision step(this, mesh);
    return step.Export(this, smooth);
}

bool KUVSubdivChannel::SubdivideQuadsCached(KQuadLevelTopoCache* cache, bool smooth)
{
    if (!levels || !cache || !cache->GetLevel()) return false;
    KQuadSubdivision step(this, cache);
    return step.Export(this, cache, smooth);
}

bool KUVSubdivChannel::SubdivideQuadsCached(KQuadLevelTopoCache* cache, KSubdivMesh* mesh, bool smooth)
{
    if (!levels || !cache || !cache->GetLevel() || !mesh) return false;
    KQuadSubdivision step(this, mesh, cache);
    return step.ReExport(this, mesh, smooth);
}

}  // namespace DorvantaSDK
