// One octree and one display cache per subdivision level of the sculpt
// object, kept in step as levels are added, dropped and switched.

#include <exception>
#include <memory>
#include <thread>

#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "maps/core/KProgressCallback.h"
#include "core/foundation/KLog.h"
#include "core/foundation/KOctTree.h"
#include "core/morph/KMorphDelta.h"
#include "core/foundation/KSubdivMeshI.h"
#include "display/core/KDisplayCache.h"

namespace DorvantaSDK {

namespace {

int ActiveLevel(const KMeshObject* object)
{
    const KSubdivMeshI* mesh = object ? object->GetSubdivMeshI() : nullptr;
    return mesh ? mesh->GetCurrentLevel() : 0;
}

// A recomputation that throws leaves the cache as far as it got; the step
// is logged and the operation goes on.
void CalcAllCaught(KDisplayCache* cache, const char* step)
{
    try {
        cache->CalcAll();
    } catch (...) {
        if (KTextFile* log = GetLogFile()) TimeLogStep(step, log);
    }
}

}  // namespace

bool KNode::UpdateOctTree() { return UpdateOctTreeRefit(); }

// The active level's tree: appended when the level is the next one,
// refitted or rebuilt when it exists; false past the end of the list.
static bool UpdateActiveTree(KNode& node, KMeshObject* object, bool rebuild)
{
    std::vector<KOctTree*>& trees = node.OctTreesRef();
    const int c = ActiveLevel(object);
    const int n = static_cast<int>(trees.size());
    if (c == n) {
        trees.push_back(new KOctTree(&node, c));
        *node.OctTreeRef() = trees.back();
        return true;
    }
    if (c > n || c < 0) return false;
    KOctTree* tree = trees[c];
    *node.OctTreeRef() = tree;
    if (rebuild)
        tree->Rebuild();
    else
        tree->UpdateBounds();
    return true;
}

bool KNode::UpdateOctTreeRefit()
{
    if (!meshObject || !morphDelta || octTrees.empty()) return false;
    return UpdateActiveTree(*this, meshObject, false);
}

bool KNode::UpdateOctTreeRebuild()
{
    if (!meshObject || !morphDelta) return false;
    return UpdateActiveTree(*this, meshObject, true);
}

void KNode::NoteOctTreeMoves()
{
    if (!octTree) return;
    // The display cache records vertices of its own level: when that is not
    // the tree's, the moves cannot be listed.
    const KMesh* mesh = octTree->GetMesh();
    if (displayCache && mesh && displayCache->GetVertCount() == mesh->GetVertCount())
        octTree->NoteMovedVerts(displayCache->GetChangedVerts());
    else
        octTree->NoteAllMoved();
}

bool KNode::UpdateOctTreeOfStroke()
{
    // The current tree is the one the stroke gathered from and noted its
    // moves in; without one, the active level's tree as UpdateOctTree does.
    if (!meshObject || !morphDelta) return false;
    if (!octTree) return UpdateOctTreeRefit();
    octTree->UpdateBoundsOfMovedVerts();
    return true;
}

bool KNode::SelectOctTree()
{
    const int c = ActiveLevel(meshObject);
    const int n = static_cast<int>(octTrees.size());
    if (n == 0 && c != 1) {
        RebuildOctTrees();
        octTree = c >= 0 && c < static_cast<int>(octTrees.size()) ? octTrees[c] : nullptr;
        return true;
    }
    if (c == n) {
        octTree = new KOctTree(this, c);
        octTrees.push_back(octTree);
        return false;
    }
    if (c > n || c < 0) return false;
    octTree = octTrees[c];
    return true;
}

bool KNode::RebuildOctTrees() { return RebuildOctTrees(nullptr); }

bool KNode::RebuildOctTrees(const std::function<void()>& beside)
{
    const std::unique_ptr<KProgressCallback> progress(createProgressCallback());
    if (progress) progress->Begin();
    ClearOctTrees();
    if (progress) progress->SetProgress(0.2f);
    KSubdivMeshI* mesh = meshObject ? meshObject->GetSubdivMeshI() : nullptr;
    if (!mesh) {
        if (beside) beside();
        if (progress) progress->End();
        return false;
    }
    const int levels = mesh->GetLevelCount();
    const int current = mesh->GetCurrentLevel();
    const float step = levels > 0 ? 0.8f / float(levels) : 0.0f;
    auto build = [&](KProgressCallback* report) {
        float done = 0.2f;
        for (int i = 0; i < levels; ++i) {
            meshObject->SetCurrentLevel(i);
            if (morphDelta) morphDelta->SetLevel(i, false);
            octTrees.push_back(new KOctTree(this, i));
            done += step;
            if (report) report->SetProgress(done);
        }
        // The last tree's level is most often the current one (the top, at a session's start):
        // switched to again, it would derive the same selections and masks from the same arrays.
        if (current != levels - 1) {
            meshObject->SetCurrentLevel(current);
            if (morphDelta) morphDelta->SetLevel(current, false);
        }
    };
    // The trees are built on a thread of their own while the caller's work runs here: they read
    // and write the node's core data only, and the progress is reported here once both are done.
    // With the log open everything stays on this thread, which alone writes the log.
    if (beside && !GetLogFile()) {
        std::exception_ptr failed;
        std::thread builder([&] {
            try {
                build(nullptr);
            } catch (...) {
                failed = std::current_exception();
            }
        });
        try {
            beside();
        } catch (...) {
            builder.join();
            throw;
        }
        builder.join();
        if (failed) std::rethrow_exception(failed);
        float done = 0.2f;
        for (int i = 0; i < levels; ++i) {
            done += step;
            if (progress) progress->SetProgress(done);
        }
    } else {
        if (beside) beside();
        build(progress.get());
    }
    octTree = current >= 0 && current < static_cast<int>(octTrees.size()) ? octTrees[current] : nullptr;
    if (progress) progress->End();
    return true;
}

bool KNode::DropTopOctTree()
{
    if (octTrees.empty()) return false;
    if (octTrees.size() == 1) return true;
    delete octTrees.back();
    octTrees.pop_back();
    octTree = nullptr;
    return true;
}

bool KNode::ClearOctTrees()
{
    for (KOctTree* t : octTrees) delete t;
    octTrees.clear();
    octTree = nullptr;
    return true;
}

void KNode::DropTopDisplayCache(bool recompute)
{
    KSubdivMeshI* mesh = meshObject ? meshObject->GetSubdivMeshI() : nullptr;
    const int c = mesh ? mesh->GetCurrentLevel() : 0;
    const int n = mesh ? mesh->GetLevelCount() : 0;
    if (displayCaches.size() < 2) return;
    if (displayCache == displayCaches.back()) displayCache = nullptr;
    delete displayCaches.back();
    displayCaches.pop_back();
    if (c != n - 1) return;
    displayCache = displayCaches.back();
    if (recompute && displayCache) CalcAllCaught(displayCache, "!!! exception in CalcAll 3 !!!");
}

void KNode::SelectDisplayCache()
{
    const int c = ActiveLevel(meshObject);
    if (c < 0 || c >= static_cast<int>(displayCaches.size())) {
        displayCache = nullptr;
        return;
    }
    displayCache = displayCaches[c];
    if (!displayCache) return;
    delete displayCache;
    displayCache = createDisplayCache(false);
    displayCaches[c] = displayCache;
    if (!displayCache) return;
    displayCache->SetMesh(meshObject ? meshObject->GetSubdivMeshI() : nullptr,
                          morphDelta ? morphDelta->GetMesh() : nullptr);
    CalcAllCaught(displayCache, "!!! exception in CalcAll 4 !!!");
}

bool KNode::ClearDisplayCaches()
{
    for (KDisplayCache* c : displayCaches) delete c;
    displayCaches.clear();
    displayCache = nullptr;
    return true;
}

}  // namespace DorvantaSDK
