// The adjacency tables built over a subdivided mesh's levels. The tables themselves are
// foundation classes; these constructors read the subdivision levels, so they live here.
#include "core/foundation/KAdjFaceList.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "core/foundation/KAdjFaceList2.h"
#include "core/foundation/KLog.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {

KAdjFaceList::KAdjFaceList(const KSubdivMesh* mesh, const unsigned char*, const unsigned char*)
    : KAdjFaceList() {
    LogStart(3);
    if (mesh)
        BuildTable(mesh->GetVertCount(), mesh->GetFaceCount(), [mesh](int f, int c) {
            return mesh->GlobalToLevelVert(mesh->GetFace(f)->v[c]);
        });
    LogDone(3);
}

namespace {

// Calls with(vertCount, faceCount, corner) with a level's vertex and face counts and
// corner(f, c), the level vertex at corner c of the level's face f; answers what it answers.
template <class With>
auto WithLevelCorners(const KSubdivMesh* mesh, int level, With with) {
    const ISubdivLayer* layer = mesh->GetCollection() ? mesh->GetCollection()->GetLayer(level) : nullptr;
    const int nv = mesh->GetLevelVertCount(level), nf = mesh->GetLevelFaceCount(level);
    // A level in one run of faces is one of whole layers, which number its vertices as the
    // mesh does.
    if (const KMeshFace* run = mesh->GetLevelFaceRun(level))
        return with(nv, nf, [run](int f, int c) { return run[f].v[c]; });
    return with(nv, nf, [mesh, level, layer](int f, int c) {
        int g = mesh->GetLevelFace(f, level)->v[c];
        return layer ? layer->GlobalToLevelVert(g) : g;
    });
}

std::mutex g_sharedListsMutex;
// The lists SharedOfLevel made that may still be held.
std::vector<std::weak_ptr<KAdjFaceList>> g_sharedLists;

}  // namespace

KAdjFaceList::KAdjFaceList(const KSubdivMesh* mesh, int level) : KAdjFaceList() {
    LogStart(4);
    if (mesh)
        WithLevelCorners(mesh, level, [this](int nv, int nf, auto corner) { BuildTable(nv, nf, corner); });
    LogDone(4);
}

std::shared_ptr<KAdjFaceList> KAdjFaceList::SharedOfLevel(const KSubdivMesh* mesh, int level) {
    if (!mesh) return std::make_shared<KAdjFaceList>(mesh, level);
    const int nv = mesh->GetLevelVertCount(level), nf = mesh->GetLevelFaceCount(level);
    std::vector<std::shared_ptr<KAdjFaceList>> candidates;
    {
        std::lock_guard<std::mutex> lock(g_sharedListsMutex);
        auto gone = std::remove_if(g_sharedLists.begin(), g_sharedLists.end(),
                                   [](const std::weak_ptr<KAdjFaceList>& w) { return w.expired(); });
        g_sharedLists.erase(gone, g_sharedLists.end());
        for (const auto& w : g_sharedLists)
            if (auto held = w.lock(); held && held->vertCount == nv && held->faceCount == nf)
                candidates.push_back(std::move(held));
    }
    // Compared outside the lock: the comparison runs on the worker pool.
    for (const auto& held : candidates) {
        const bool same = WithLevelCorners(mesh, level, [&held](int v, int f, auto corner) {
            return held->SameTable(v, f, corner);
        });
        if (same) return held;
    }
    auto made = std::make_shared<KAdjFaceList>(mesh, level);
    if (made->table) {
        made->shared = true;
        std::lock_guard<std::mutex> lock(g_sharedListsMutex);
        g_sharedLists.push_back(made);
    }
    return made;
}

KAdjFaceList2::KAdjFaceList2(const KSubdivMesh* mesh, int level, const unsigned char* include,
                             const unsigned char* exclude)
    : KAdjFaceList((LogStart2(2), mesh), level), adj(nullptr) {
    // Table and records both come from the given level, so that the faces a
    // record names are faces of that level even when another one is current.
    if (mesh) {
        const ISubdivLayer* layer =
            mesh->GetCollection() ? mesh->GetCollection()->GetLayer(level) : nullptr;
        FillNeighbours(include, exclude, false, [mesh, level, layer](int f, int c) {
            int g = mesh->GetLevelFace(f, level)->v[c];
            return layer ? layer->GlobalToLevelVert(g) : g;
        });
    }
    LogDone2(2);
}

}  // namespace DorvantaSDK
