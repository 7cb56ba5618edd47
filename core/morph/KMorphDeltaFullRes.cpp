#include <cstdio>
#include <functional>

#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/foundation/KLog.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KSubdivMeshComp.h"
#include "core/subdiv/KTopoCaches.h"

namespace DorvantaSDK {

namespace {

void Log(const char* text)
{
    if (KTextFile* log = GetLogFile()) TimeLogStep(text, log);
}

// A copy of the delta mesh cut back to its active level and subdivided up
// to its top level again, the way the sculpt object builds its own levels:
// a triangle level by one-to-four splitting with smoothing, a quad level
// from the object's topology cache of that level. A level the object cannot
// rebuild is left out; its vertices then read as zero.
KSubdivMesh* Resubdivision(const KSubdivMesh& m, const KMeshObject* object)
{
    const int top = m.GetLevelCount() - 1;
    const int act = m.GetCurrentLevel();
    std::vector<int> kinds;
    for (int l = act + 1; l <= top; ++l) {
        const ISubdivLayer* layer = m.GetCollection() ? m.GetCollection()->GetLayer(l) : nullptr;
        kinds.push_back(layer ? layer->GetType() : eLayerQuad);
    }
    KSubdivMesh* r = new KSubdivMesh(m, false);
    while (r->GetLevelCount() - 1 > act)
        if (!r->RemoveTopLevel()) break;
    r->SetCurrentLevel(act);
    KTopoCaches* caches = object ? object->GetTopoCaches() : nullptr;
    int level = act;
    for (int kind : kinds) {
        bool added;
        if (kind == eLayerTriangle) {
            added = r->Subdivide(true, true);
        } else {
            KQuadLevelTopoCache* cache =
                caches ? dynamic_cast<KQuadLevelTopoCache*>(caches->GetCache(level)) : nullptr;
            added = cache && r->ResubdivideQuads(cache, false);
        }
        if (!added) break;
        ++level;
    }
    return r;
}

// Per-vertex loops run on the owner's worker pool (disjoint vertices).
void ForVerts(KNode* owner, int nv, const std::function<void(int)>& f)
{
    auto body = [&f](int begin, int end) {
        for (int i = begin; i < end; ++i) f(i);
    };
    if (owner)
        owner->RunPass(nv, body);
    else
        body(0, nv);
}

}  // namespace

// The limit surface: object-mesh vertex i plus re-subdivision vertex i.
KSubdivMesh* LimitSurface(const KSubdivMesh& m, const KSubdivMesh& objectMesh, const KSubdivMesh& resub, int nv)
{
    KSubdivMesh* limit = new KSubdivMesh(m, false);
    for (int i = 0; i < nv; ++i) limit->SetGlobalVert(i, objectMesh.GetGlobalVert(i) + resub.GetGlobalVert(i));
    return limit;
}

// Turns the detail between object space and the tangent frames of the limit
// surface (mode 1: into tangent space, 0: back out), so that it follows a
// changed coarse shape. Without the sculpt object's tangent bases (no UV
// set) the detail stays in object space, which both directions agree on.
void TurnDetail(KSubdivMesh* cache, const KSubdivMesh& m, const KMeshObject& object, const KSubdivMesh& resub,
                int nv, int mode)
{
    KMeshBasesUV2* bases = object.GetBases();
    if (!bases || !bases->GetUVSource()) return;
    const int top = m.GetLevelCount() - 1;
    KSubdivMesh* limit = LimitSurface(m, *object.GetMesh(), resub, nv);
    KMeshBasesUV2* frames = new KMeshBasesUV2(limit, bases->GetUVSource(), 0);
    frames->SetCurrentLevel(top);
    frames->SetInverseMode(mode);
    cache->ApplyBases(frames, nullptr, -1);
    delete frames;
    delete limit;
}
KSubdivMesh* KMorphDelta::cacheFullRes(KSubdivMesh* m, KMeshObject* object)
{
    if (!m || !object || !object->GetMesh()) return nullptr;
    const int top = m->GetLevelCount() - 1;
    const int act = m->GetCurrentLevel();
    const int nv = m->GetLevelVertCount(top);
    if (act == top) return nullptr;

    ++detailRebuilds;
    KSubdivMesh* resub = Resubdivision(*m, object);
    KSubdivMesh* cache = new KSubdivMesh(*m, false);
    cache->ZeroGlobalVerts();
    ForVerts(owner, nv, [&](int i) { cache->SetGlobalVert(i, m->GetGlobalVert(i) - resub->GetGlobalVert(i)); });
    TurnDetail(cache, *m, *object, *resub, nv, 1);
    delete resub;
    return cache;
}

bool KMorphDelta::updateFullRes(KSubdivMesh* m, KSubdivMesh* cache, KMeshObject* object)
{
    Log("KMorphDelta::updateFullRes\n");
    if (!m || !object || !object->GetMesh()) {
        Log("KMorphDelta::updateFullRes - failed\n");
        return false;
    }
    const int top = m->GetLevelCount() - 1;
    const int act = m->GetCurrentLevel();
    const int nv = m->GetLevelVertCount(top);
    char line[96];
    std::snprintf(line, sizeof line, "top %i act %i nv %i\n", top, act, nv);
    Log(line);
    if (act >= top || !cache) {
        Log("KMorphDelta::updateFullRes - failed\n");
        return false;
    }
    ++detailRebuilds;
    KSubdivMesh* resub = Resubdivision(*m, object);
    Log("re-div done \n");
    if (object->GetMesh()->GetLevelCount() < top + 1) object->Resubdivide(nullptr, owner, -1);
    Log("limits updated\n");
    TurnDetail(cache, *m, *object, *resub, nv, 0);
    Log("xform\n");
    ForVerts(owner, nv, [&](int i) { m->SetGlobalVert(i, resub->GetGlobalVert(i) + cache->GetGlobalVert(i)); });
    Log("sum\n");
    delete resub;
    Log("KMorphDelta::updateFullRes - done\n");
    return true;
}

namespace {

KMeshObject* FollowerObject(KNode* owner, int i)
{
    KNode* follower = owner ? owner->GetFollower(i) : nullptr;
    return follower ? follower->GetMeshObject() : nullptr;
}

}  // namespace

bool KMorphDelta::CacheFullRes()
{
    KeepFinerLevels();
    KMeshObject* object = owner ? owner->GetMeshObject() : nullptr;
    if (meshComp) {
        const int n = meshComp->GetMeshCount();
        bool all = true;
        delete leaderCache;
        leaderCache = n > 0 ? cacheFullRes(meshComp->GetMesh(0), object) : nullptr;
        all = leaderCache != nullptr;
        if (n > 0 && static_cast<int>(followerCaches.size()) < n - 1) followerCaches.resize(n - 1, nullptr);
        for (int i = 1; i < n; ++i) {
            delete followerCaches[i - 1];
            followerCaches[i - 1] = cacheFullRes(meshComp->GetMesh(i), FollowerObject(owner, i - 1));
            if (!followerCaches[i - 1]) all = false;
        }
        refresh = !all;
        return all;
    }
    return RebuildCache();
}

bool KMorphDelta::RebuildCache()
{
    KeepFinerLevels();
    if (!deltaMesh) return false;
    delete leaderCache;
    leaderCache = cacheFullRes(deltaMesh, owner ? owner->GetMeshObject() : nullptr);
    refresh = leaderCache == nullptr;
    return leaderCache != nullptr;
}

bool KMorphDelta::UpdateFullRes()
{
    // The rebuild is no edit: what it leaves at the newest stroke's vertices is what the stroke left.
    UndoData* newest = KeepFinerLevels();
    const bool ok = updateAllFullRes();
    if (newest) NoteLeft(*newest);
    return ok;
}

bool KMorphDelta::updateAllFullRes()
{
    Log("KMorphDelta::UpdateFullRes\n");
    KMeshObject* object = owner ? owner->GetMeshObject() : nullptr;
    if (meshComp) {
        Log("meshComp\n");
        const int n = meshComp->GetMeshCount();
        bool all = true;
        if (n > 0) all = updateFullRes(meshComp->GetMesh(0), leaderCache, object);
        delete leaderCache;
        leaderCache = nullptr;
        for (int i = 1; i < n; ++i) {
            KSubdivMesh* cache = i - 1 < static_cast<int>(followerCaches.size()) ? followerCaches[i - 1] : nullptr;
            all = updateFullRes(meshComp->GetMesh(i), cache, FollowerObject(owner, i - 1)) && all;
            delete cache;
            if (i - 1 < static_cast<int>(followerCaches.size())) followerCaches[i - 1] = nullptr;
        }
        Log("KMorphDelta::UpdateFullRes - done 1 \n");
        return all;
    }
    if (!deltaMesh) return false;
    Log("mesh\n");
    const bool ok = updateFullRes(deltaMesh, leaderCache, object);
    Log("gonna update details\n");
    delete leaderCache;
    leaderCache = nullptr;
    Log("KMorphDelta::UpdateFullRes - done 2\n");
    return ok;
}

bool KMorphDelta::SetLevel(int level, bool handleDetails)
{
    ClearUndo();
    KSubdivMeshI* mesh = meshComp ? static_cast<KSubdivMeshI*>(meshComp) : deltaMesh;
    if (!mesh) return false;
    const int cur = mesh->GetCurrentLevel();
    const int top = mesh->GetLevelCount() - 1;
    if (refresh && handleDetails && cur < top && (meshComp || leaderCache)) UpdateFullRes();
    const bool ok = mesh->SetCurrentLevel(level);
    if (refresh && handleDetails && level != top) CacheFullRes();
    return ok;
}

}  // namespace DorvantaSDK
