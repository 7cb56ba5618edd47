// The sculpt phase: opening and closing it, the sculpt cache (base plus
// delta on the active level) and evaluating the animated deltas at a time.

#include <cstdlib>

#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/foundation/KEdgeListFlagged.h"
#include "core/foundation/KLog.h"
#include "core/foundation/KMesh.h"
#include "core/subdiv/KColorDelta.h"
#include "core/morph/KControlCollection.h"
#include "core/morph/KGroupControl.h"
#include "core/morph/KJointRBFdelta.h"
#include "core/morph/KMixTargetSet.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphGroup.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KSubdivMeshComp.h"
#include "core/subdiv/KTopoCaches.h"
#include "maps/core/KPatternCollection.h"

namespace DorvantaSDK {

namespace {

// Brings the object mesh up to the delta mesh's level count, one level at a
// time and of the delta's kind, so a delta read from a file with more levels
// than the object was built with has a place for every level.
void MatchObjectLevels(KMeshObject* object, KSubdivMesh* objectMesh, const KSubdivMesh* deltaMesh)
{
    const KSubdivCollection* deltaLevels = deltaMesh->GetCollection();
    const ISubdivLayer* first = deltaLevels ? deltaLevels->GetLayer(1) : nullptr;
    const bool quads = !first || first->GetType() == eLayerQuad;
    KTopoCaches* caches = object->GetTopoCaches();
    for (int i = objectMesh->GetLevelCount(); i < deltaMesh->GetLevelCount(); ++i) {
        bool ok;
        if (!quads) {
            ok = objectMesh->Subdivide(true, true);
        } else if (IKTopoCache* cache = caches ? caches->GetCache(i - 1) : nullptr) {
            ok = objectMesh->ResubdivideQuads(static_cast<KQuadLevelTopoCache*>(cache), false);
        } else {
            KMesh* state = objectMesh->GetTopLevelMesh();
            KEdgeListFlagged* edges = new KEdgeListFlagged(state);
            ok = objectMesh->SubdivideQuads(true, true, edges);
            delete edges;
            delete state;
        }
        if (!ok) break;
    }
    object->UpdateBases();
}

}  // namespace

KPoint3 KNode::GetDeltaVertex(int i) const
{
    if (!meshObject || !morphDelta || i < 0 || i >= meshObject->GetVertCount()) return KPoint3();
    const KSubdivMeshI* delta = morphDelta->GetMesh();
    if (!delta || i >= delta->GetVertCount()) return KPoint3();
    return *delta->GetVert(i);
}

bool KNode::HasAnimatedTracks() const
{
    if (controlCollection && controlCollection->HasKeys()) return true;
    for (int i = 0; i < kGroupRows; ++i)
        if (groupControls[i] && groupControls[i]->GetCount() > 0) return true;
    return false;
}

bool KNode::AnimationDrivesDelta()
{
    if (HasAnimatedTracks()) return true;
    if (mixTargets && mixTargets->GetCount() > 0 && getMixTracksOn()) return true;
    return getPoseAnimOn() && HasPoseDeltas();
}

bool KNode::TracksMayEvaluate()
{
    return !morphDelta || morphDelta->WorkArea().On(KWorkArea::Event::Tracks) == KWorkArea::Action::Evaluate;
}

bool KNode::InitSculpt()
{
    LogStepIfOpen("KNode::InitSculpt()\n");
    KSubdivMeshI* objectLevels = meshObject ? meshObject->GetSubdivMeshI() : nullptr;
    if (!objectLevels || objectLevels->GetFaceCount() <= 0 || objectLevels->GetVertCount() <= 0 || !morphDelta ||
        !morphDelta->GetDeltaMesh() || !meshObject->GetMesh()) {
        LogStepIfOpen("KNode::InitSculpt() -- done 0\n");
        return false;
    }
    sculpting = true;
    strokeActive = false;
    if (patterns && getShowProjBackground()) {
        LogStepIfOpen("patterns SetBackground\n");
        patterns->ShowBackground();
    }

    KSubdivMesh* objectMesh = meshObject->GetMesh();
    KSubdivMesh* deltaMesh = morphDelta->GetDeltaMesh();
    outputChanged = true;

    if (!skipLevelRebuild) {
        meshObject->Resubdivide(nullptr, this, -1);
        const int levels = objectMesh->GetLevelCount();
        if (getNumRenderSubdivLvls() < levels - 1) {
            // A group shown last is shown again as the tracks would be: over strokes no shape
            // holds, neither is.
            if (activeGroup != -1 && activeGroup < groupCount) {
                KMorphGroup* group = groups[activeGroup];
                if (group && TracksMayEvaluate()) {
                    // Into object space, as the tracks' evaluation below gives the work area.
                    group->EvalAtXfn(activeGroupPoint.x, activeGroupPoint.y, levels);
                    morphDelta->SetFilled();
                }
            } else if (morphDelta->IsEvaluated() && AnimationDrivesDelta() && TracksMayEvaluate()) {
                if (getPoseAnimOn() && rbfDelta && HasPoseDeltas()) {
                    LogStepIfOpen("eval rbf delta\n");
                    rbfDelta->ComputeDeltaXfn(levels - 1);
                }
                morphDelta->EvalTracksXfn(currentTime, -1, true, levels);
                if (mixTargets) {
                    LogStepIfOpen("eval BS+ delta\n");
                    mixTargets->EvalDeltaXfn(deltaMesh, levels, -1);
                }
            }
        }
    }

    if (deltaMesh->GetLevelCount() > objectMesh->GetLevelCount()) {
        LogStepIfOpen("gonna update bases\n");
        MatchObjectLevels(meshObject, objectMesh, deltaMesh);
    }

    if (morphDelta->IsEvaluated())
        morphDelta->SetEvaluated(false);
    else
        morphDelta->ReleaseFullRes();

    KSubdivMeshI* deltaLevels = morphDelta->GetMesh();
    if (deltaLevels && deltaLevels->GetCurrentLevel() != deltaLevels->GetLevelCount() - 1)
        SetActiveLevel(deltaLevels->GetLevelCount() - 1);

    LogStepIfOpen("initMultiSculpt() + test \n");
    initMultiSculpt();
    morphDelta->CacheFullRes();

    LogStepIfOpen("fillSculptCache() \n");
    fillSculptCache();

    LogStepIfOpen("update entry cache \n");
    delete entryCache;
    entryCache = new KSubdivMesh(*morphDelta->GetDeltaMesh(), false);

    LogStepIfOpen("KNode::InitSculpt() -- done 1\n");
    return true;
}

void KNode::fillSculptCache()
{
    if (!meshObject || !morphDelta) return;
    KSubdivMeshI* objectLevels = meshObject->GetSubdivMeshI();
    if (!objectLevels) return;
    const int vertCount = objectLevels->GetVertCount();
    const int faceCount = objectLevels->GetFaceCount();
    if (sculptCache && (sculptCache->GetVertCount() != vertCount || sculptCache->GetFaceCount() != faceCount)) {
        delete sculptCache;
        sculptCache = nullptr;
    }
    if (!sculptCache) sculptCache = objectLevels->GetCurrentLevelMesh();
    refreshSculptCache();
}

void KNode::refreshSculptCache()
{
    if (!sculptCache || !meshObject || !morphDelta) return;
    KSubdivMeshI* objectLevels = meshObject->GetSubdivMeshI();
    KSubdivMeshI* deltaLevels = morphDelta->GetMesh();
    if (!objectLevels || !deltaLevels) return;
    // The counts of the three are not checked against each other by the
    // callers, so the loop stays within the smallest of them.
    int n = objectLevels->GetVertCount();
    if (deltaLevels->GetVertCount() < n) n = deltaLevels->GetVertCount();
    if (sculptCache->GetVertCount() < n) n = sculptCache->GetVertCount();
    KMesh* cache = sculptCache;
    RunPass(n, [cache, objectLevels, deltaLevels](int begin, int end) {
        for (int i = begin; i < end; ++i) cache->SetVert(i, *deltaLevels->GetVert(i) + *objectLevels->GetVert(i));
    });
}

void KNode::FinishSculpt(bool apply)
{
    sculpting = false;
    strokeActive = false;
    outputChanged = true;
    delete entryCache;
    entryCache = nullptr;
    if (meshObject) meshObject->ClearWeights();
    if (apply && HasAnimatedTracks()) {
        if (morphDelta && TracksMayEvaluate()) {
            morphDelta->ResetFrameRange();
            morphDelta->EvalTracksXfn(currentTime, -1, false, getNumRenderSubdivLvls() + 1);
            morphDelta->ResetFrameRange();
        }
        if (colorDelta) {
            colorDelta->InvalidateFrameRange();
            colorDelta->ApplyTargets(currentTime, -1, false, true);
            colorDelta->InvalidateFrameRange();
        }
    }
    if (patterns && getShowProjBackground()) patterns->HideBackground();
    if (vertexUVMap) {
        free(vertexUVMap);
        vertexUVMap = nullptr;
        vertexUVMapCount = 0;
    }
}

void KNode::EvaluateAtLevel(int time, int level)
{
    if (groupBlending) return;
    activeGroup = -1;
    if (!morphDelta) return;
    if (level == -1) level = morphDelta->GetDeltaMesh() ? morphDelta->GetDeltaMesh()->GetLevelCount() : 0;
    currentTime = time;
    if (renderEvaluation && !getFullRecEval()) return;
    // Without animation the tracks give nothing that changes with the time
    // or the level, and evaluating them would wipe the artist's work area:
    // the sculpt stays the node's shape at every level, through a new output
    // level, a time change and a reopened scene. The one evaluation asked
    // for after the last animation went takes out what that animation laid in.
    const bool onceMore = evaluateOnceMore;
    evaluateOnceMore = false;
    if ((AnimationDrivesDelta() || onceMore) && TracksMayEvaluate()) {
        morphDelta->EvalTracksXfn(currentTime, -1, true, level);
        if (mixTargets && getMixTracksOn()) mixTargets->EvalDeltaXfn(morphDelta->GetDeltaMesh(), level, -1);
    }
    if (colorDelta && !getHiActiveParts()) colorDelta->ApplyTargets(currentTime, -1, false, true);
}

void KNode::BeginRenderEvaluation()
{
    renderEvaluation = true;
    if (morphDelta && AnimationDrivesDelta() && TracksMayEvaluate())
        morphDelta->EvalTracksXfn(currentTime, -1, false, getNumRenderSubdivLvls() + 1);
    if (colorDelta) colorDelta->ApplyTargets(currentTime, -1, false, true);
}

void KNode::EndRenderEvaluation()
{
    renderEvaluation = false;
    ResetChangedRange();
}

KSubdivCollection* KNode::GetSubdivCollection() const
{
    return meshObject && meshObject->GetMesh() ? meshObject->GetMesh()->GetCollection() : nullptr;
}

}  // namespace DorvantaSDK
