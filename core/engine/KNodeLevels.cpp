// The engine's subdivision levels: subdividing every store at once, the
// active level, propagating edits down the levels and dropping the top
// level in object or tangent space.

#include <memory>
#include <vector>

#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "maps/core/KProgressCallback.h"
#include "core/foundation/KLog.h"
#include "core/foundation/KStepSplit.h"
#include "core/subdiv/KColorDelta.h"
#include "core/morph/KFlexorTarget.h"
#include "core/morph/KJointRBFdelta.h"
#include "core/morph/KMixTarget.h"
#include "core/morph/KMixTargetSet.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphGroup.h"
#include "core/morph/KMorphTarget.h"
#include "core/morph/KMorphTargetVisitors.h"
#include "core/morph/KPoseParts.h"
#include "core/morph/KPosePartsCollection.h"
#include "core/morph/KPoseTarget.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KQuadScratch.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KTopoCaches.h"

namespace DorvantaSDK {

namespace {

// Progress through the host's reporter; every call is safe without one.
class Progress {
public:
    explicit Progress(KProgressCallback* callback) : callback(callback) {}
    ~Progress() { delete callback; }
    void Begin()
    {
        if (callback) callback->Begin();
    }
    void Set(float f)
    {
        if (callback) callback->SetProgress(f);
    }
    void End()
    {
        if (callback) callback->End();
    }

private:
    KProgressCallback* callback;
};

// A copy of a mesh with every position zero, holding the finest-level
// deltas of a neutral shape when one is given.
KSubdivMesh* NeutralOffsets(const KSubdivMesh& like, KMorphTarget* neutral)
{
    KSubdivMesh* m = new KSubdivMesh(like, false);
    m->ZeroAllLevels();
    if (neutral && neutral->HasDeltas()) {
        KMorphTarget::CopyToSubdivMeshCallback copy(m);
        neutral->Traverse(copy, 1, -1);
    }
    return m;
}

}  // namespace

// Every stored target of the node, with how it is carried to a new level or
// off the finest one.
void KNode::ForEachLevelTarget(const std::function<void(KMorphTarget*, int)>& visit) const
{
    for (int i = 0; i < GetTargetCount(); ++i)
        if (KMorphTarget* t = GetTarget(i)) visit(t, kLevelTargetStandard);
    for (KFlexorTarget* f : flexors)
        if (f) visit(f, kLevelTargetFlexor);
    for (int g = 0; g < groupCount && g < kGroupRows; ++g)
        if (groups[g])
            for (int s = 0; s < KMorphGroup::kMemberCount; ++s)
                if (KMorphTarget* t = groups[g]->GetTarget(s)) visit(t, kLevelTargetGroup);
    if (mixTargets)
        for (int i = 0; i < mixTargets->GetCount(); ++i)
            if (KMorphTarget* t = mixTargets->GetTarget(i)) visit(t, kLevelTargetMix);
}

void KNode::BringObjectToDeltaLevels()
{
    KSubdivMesh* objectMesh = meshObject ? meshObject->GetMesh() : nullptr;
    const KSubdivMesh* deltaMesh = morphDelta ? morphDelta->GetDeltaMesh() : nullptr;
    const KSubdivMeshI* shown = meshObject ? meshObject->GetSubdivMeshI() : nullptr;
    if (!objectMesh || !deltaMesh || (shown && shown->IsComposite())) return;
    if (objectMesh->GetLevelCount() >= deltaMesh->GetLevelCount()) return;
    meshObject->Resubdivide(nullptr, this, -1);
}

bool KNode::SubdivideAll(bool quiet)
{
    if (!meshObject || !meshObject->GetMesh() || !morphDelta || !morphDelta->GetDeltaMesh() || !colorDelta)
        return false;
    // A new level goes on top of every level the stores hold, not on top of the
    // coarser level an evaluation left the object at.
    BringObjectToDeltaLevels();
    // What the neutral's cage keeps for the base level past its finest offsets outlasts the cage
    // derived anew over the levels.
    const std::vector<KPoint3> shift = BaseLevelShift(getObjSmIt());
    LogStepIfOpen("KNode::SubdivideAll()\n");
    // Each store's step for the new level takes a scratch block of about the same size: the first
    // one's pages serve the rest.
    KQuadScratch::Hold keepScratch;
    outputChanged = true;
    const bool smoothGeom = getDoSmoothGeomSubdivs();
    const bool protectOpenEdges = getDoSmoothProtectOpenEdges();
    const bool smoothColors = getDoSmoothColorSubdivs();
    const bool smoothUVs = getDoSmoothUVSubdivs();
    Progress progress(createProgressCallback());

    // A stroke undo recorded before the change would write old-level
    // indices into the new level.
    morphDelta->ClearUndo();
    colorDelta->ClearUndo();

    KSubdivMesh* deltaMesh = morphDelta->GetDeltaMesh();
    // Only a tangent-space pose with offsets reads the neutral's offsets around the new level (the
    // plain poses and every other target do not): the copies of the delta mesh they are laid in
    // are made for such a pose alone.
    const size_t posePairs = poses.size() < posesC.size() ? poses.size() : posesC.size();
    bool posesNeedNeutral = false, posesNeedNeutralC = false;
    if (getPsdSpace() == eSpaceTangent)
        for (size_t i = 0; i < posePairs; ++i)
            if (poses[i] && posesC[i]) {
                posesNeedNeutral = posesNeedNeutral || poses[i]->HasDeltas();
                posesNeedNeutralC = posesNeedNeutralC || posesC[i]->HasDeltas();
            }
    // The tangent-space targets hold offsets measured on the neutral's shape (as they are stored,
    // loaded and played): over a neutral with offsets, their frames are the neutral's shape's on
    // both sides of the step, not the bare cage's.
    const bool flexorsXfn = getCsSpace() == eSpaceTangent;
    const bool mixXfn = getMixTargSpace() == eSpaceTangent;
    auto turnsByFrames = [&](int kind) {
        return kind == kLevelTargetFlexor ? flexorsXfn : kind == kLevelTargetMix ? mixXfn : true;
    };
    bool targetsOverNeutral = false;
    if (neutral && neutral->HasDeltas())
        ForEachLevelTarget([&](KMorphTarget* t, int kind) {
            targetsOverNeutral = targetsOverNeutral || (t->HasDeltas() && turnsByFrames(kind));
        });
    const bool needNeutral = posesNeedNeutral || targetsOverNeutral;
    std::unique_ptr<KSubdivMesh> neutralBefore(needNeutral ? NeutralOffsets(*deltaMesh, neutral) : nullptr);
    std::unique_ptr<KSubdivMesh> neutralCBefore(posesNeedNeutralC ? NeutralOffsets(*deltaMesh, neutralC) : nullptr);

    KStepSplit::Mark("prepare");
    progress.Begin();
    progress.Set(0.1f);
    if (!meshObject->AddQuadLevel(smoothGeom, protectOpenEdges, smoothUVs)) {
        progress.End();
        return false;
    }
    KTopoCaches* caches = meshObject->GetTopoCaches();
    KQuadLevelTopoCache* cache = caches ? static_cast<KQuadLevelTopoCache*>(caches->GetLast()) : nullptr;
    progress.Set(0.25f);

    // What has received the new level so far; a failure takes it off again
    // so that every store keeps the same level count.
    bool deltaDone = false, colorDone = false;
    std::vector<KSubdivMesh*> partsDone;
    auto rollBack = [&]() {
        for (KSubdivMesh* m : partsDone) m->RemoveTopLevel();
        if (colorDone) colorDelta->RemoveTopLevel();
        if (deltaDone) morphDelta->GetDeltaMesh()->RemoveTopLevel();
        meshObject->RemoveTopLevel(false);
        progress.End();
        return false;
    };

    // The deltas follow the object's levels face for face: the new level's faces are the object's.
    if (!cache || !deltaMesh->ResubdivideQuads(cache, true, meshObject->GetMesh())) return rollBack();
    deltaDone = true;
    KStepSplit::Mark("delta level");
    if (getObjSmIt() != 0)
        meshObject->Resubdivide(nullptr, this, -1);
    else
        meshObject->RebuildBases();
    KStepSplit::Mark("neutral data");
    progress.Set(0.6f);
    if (!colorDelta->ResubdivideQuads(cache, smoothColors, meshObject->GetMesh())) return rollBack();
    colorDone = true;
    KStepSplit::Mark("colour level");
    progress.Set(0.75f);
    if (poseParts)
        for (int i = 0; i < poseParts->GetCount(); ++i) {
            KPoseParts* part = poseParts->GetPart(i);
            KSubdivMesh* weights = part ? part->GetWeightMesh() : nullptr;
            if (!weights) continue;
            if (!weights->ResubdivideQuads(cache, true)) return rollBack();
            partsDone.push_back(weights);
        }
    progress.Set(0.95f);
    KStepSplit::Mark("pose part weights");

    // Jobs: one per target and kind of delta it holds.
    int jobs = 0, geometryJobs = 0;
    auto count = [&](const KMorphTarget* t) {
        if (!t) return;
        if (t->HasColorDeltas()) ++jobs;
        if (t->HasDeltas()) ++jobs, ++geometryJobs;
    };
    count(neutral);
    ForEachLevelTarget([&](KMorphTarget* t, int) { count(t); });
    for (size_t i = 0; i < posePairs; ++i) {
        KPoseTarget* p = poses[i];
        KPoseTarget* c = posesC[i];
        if (!p || !c) continue;
        if (p->HasColorDeltas() || c->HasColorDeltas()) ++jobs;
        if (p->HasDeltas() || c->HasDeltas()) ++jobs, ++geometryJobs;
    }
    const float step = jobs > 0 ? 1.0f / jobs : 0.0f;
    float done = 0.0f;
    auto advance = [&]() {
        done += step;
        progress.Set(done);
    };
    if (jobs > 0) progress.Set(0.0f);

    const int levels = deltaMesh->GetLevelCount();
    KMeshBasesUV2* bases = meshObject->GetBases();
    std::unique_ptr<KSubdivMesh> neutralAfter, neutralCAfter;
    if (geometryJobs > 0) {
        std::unique_ptr<KSubdivMesh> scratch(new KSubdivMesh(*deltaMesh, false));
        scratch->ZeroAllLevels();
        scratch->SetCurrentLevel(levels - 2);
        if (neutral && neutral->HasDeltas()) {
            KSubdivMesh* shape = nullptr;
            neutral->SubdivideXfn(scratch.get(), bases, caches, &shape);
            BuildBases(shape);
            delete shape;
            advance();
        }
        if (neutralC && neutralC->HasDeltas()) {
            KSubdivMesh* shape = nullptr;
            neutralC->SubdivideXfn(scratch.get(), bases, caches, &shape);
            BuildBasesC(shape);
            delete shape;
        }
        if (needNeutral) neutralAfter.reset(NeutralOffsets(*deltaMesh, neutral));
        if (posesNeedNeutralC) neutralCAfter.reset(NeutralOffsets(*deltaMesh, neutralC));
        ForEachLevelTarget([&](KMorphTarget* t, int kind) {
            if (!t->HasDeltas()) return;
            if (!turnsByFrames(kind)) {
                t->Subdivide(scratch.get(), caches);
            } else if (targetsOverNeutral) {
                t->TakeBaseVertsIfNone(bases);
                t->SubdivideXfnPosed(neutralBefore.get(), neutralAfter.get(), bases, caches);
            } else {
                t->SubdivideXfn(scratch.get(), bases, caches);
            }
            advance();
        });
        const bool posesXfn = getPsdSpace() == eSpaceTangent;
        for (size_t i = 0; i < posePairs; ++i) {
            KPoseTarget* p = poses[i];
            KPoseTarget* c = posesC[i];
            if (!p || !c || !(p->HasDeltas() || c->HasDeltas())) continue;
            if (p->HasDeltas()) {
                if (posesXfn)
                    p->SubdivideXfnPosed(neutralBefore.get(), neutralAfter.get(), bases, caches);
                else
                    p->Subdivide(scratch.get(), caches);
            }
            if (c->HasDeltas()) {
                if (posesXfn)
                    c->SubdivideXfnPosed(neutralCBefore.get(), neutralCAfter.get(), bases, caches);
                else
                    c->Subdivide(scratch.get(), caches);
            }
            advance();
        }
    }
    KStepSplit::Mark("targets");
    if (jobs > 0) {
        std::unique_ptr<KColorDelta> colors(new KColorDelta(this, *colorDelta));
        colors->SetLevel(levels - 2);
        auto carry = [&](KMorphTarget* t) {
            if (t && t->HasColorDeltas()) {
                t->SubdivideColors(colors.get());
                advance();
            }
        };
        carry(neutral);
        carry(neutralC);
        ForEachLevelTarget([&](KMorphTarget* t, int kind) {
            // Mix targets keep their colours as they are.
            if (kind != kLevelTargetMix) carry(t);
        });
        for (KPoseTarget* p : poses) carry(p);
    }

    KStepSplit::Mark("target colours");
    progress.Set(0.75f);
    if (sculpting && !quiet) UpdateOctTreeRebuild();
    KStepSplit::Mark("octree");
    progress.Set(0.9f);
    // The targets' cages stay what the base level showed (the new level leaves the base level's
    // frames as they were); only the neutral's is made again, so that the base level keeps its
    // shift past the finest offsets.
    if (!shift.empty()) SetBaseLevelShift(shift);
    KStepSplit::Mark("rebuild targets");
    if (sculpting && !quiet) {
        updateLowerLevelsDisplayCaches();
        createDisplayCache(true);
    }
    KStepSplit::Mark("display caches");
    if (sculpting) {
        delete entryCache;
        entryCache = new KSubdivMesh(*morphDelta->GetDeltaMesh(), false);
    }
    progress.Set(1.0f);
    progress.End();
    if (!quiet) fillSculptCache();
    ReprojectStencil();
    KStepSplit::Mark("sculpt caches");
    LogStepIfOpen("KNode::SubdivideAll() -- done\n");
    return true;
}

bool KNode::SetActiveLevel(int level)
{
    if (!meshObject || !morphDelta || !colorDelta) return false;
    outputChanged = true;
    Progress progress(createProgressCallback());
    progress.Begin();
    progress.Set(0.0f);
    KSubdivMeshI* deltaLevels = morphDelta->GetMesh();
    const bool composite = deltaLevels && deltaLevels->IsComposite();
    const bool edited = (deltaLevels && deltaLevels->IsDirty()) || colorDelta->IsEdited();
    meshObject->Resubdivide(nullptr, this, -1);
    if (!meshObject->SetCurrentLevel(level)) {
        progress.End();
        return false;
    }
    progress.Set(0.1f);
    if (!morphDelta->SetLevel(level, true)) {
        progress.End();
        return false;
    }
    progress.Set(0.3f);
    if (!composite && !colorDelta->SetLevel(level)) {
        progress.End();
        return false;
    }
    progress.Set(0.5f);
    if (edited)
        UpdateOctTree();
    else
        SelectOctTree();
    progress.Set(0.9f);
    SelectDisplayCache();
    progress.Set(1.0f);
    progress.End();
    fillSculptCache();
    ReprojectStencil();
    return true;
}

bool KNode::PutBackLevel(int level, int objectLevels, const std::function<void()>& putBack)
{
    if (!meshObject || !meshObject->GetMesh() || !morphDelta || !colorDelta) return false;
    KSubdivMeshI* deltaLevels = morphDelta->GetMesh();
    if (!deltaLevels || level < 0 || objectLevels <= level || objectLevels > deltaLevels->GetLevelCount())
        return false;
    outputChanged = true;
    KSubdivMesh* objectMesh = meshObject->GetMesh();
    if (objectMesh->GetLevelCount() < objectLevels) meshObject->Resubdivide(nullptr, this, objectLevels - 1);
    while (objectMesh->GetLevelCount() > objectLevels && objectMesh->RemoveTopLevel()) {
    }
    if (!meshObject->SetCurrentLevel(level) || !morphDelta->SetLevel(level, false)) return false;
    // The colours are put back as the change found or left them: nothing is pushed again.
    if (!deltaLevels->IsComposite()) {
        colorDelta->SetEdited(false);
        colorDelta->SetLevel(level);
    }
    putBack();
    if (sculpting) {
        UpdateOctTreeRebuild();
        SelectDisplayCache();
    }
    fillSculptCache();
    ReprojectStencil();
    return true;
}

bool KNode::PropagateLevelEdits()
{
    if (!morphDelta || !colorDelta) return false;
    KSubdivMeshI* deltaLevels = morphDelta->GetMesh();
    if (!deltaLevels) return false;
    if (!deltaLevels->IsDirty() && !colorDelta->IsEdited()) return false;
    const int levels = deltaLevels->GetLevelCount();
    if (levels <= 0) return false;
    const int current = deltaLevels->GetCurrentLevel();
    if (current == levels - 1) return current > 0;
    morphDelta->UpdateFullRes();
    morphDelta->CacheFullRes();
    return colorDelta->Propagate();
}

// True when the sculpt delta, the colour delta and every pose-part weight
// mesh have a level above the base to give up, as the sculpt object does.
bool KNode::StoresCanDropLevel() const
{
    const KSubdivMesh* deltaMesh = morphDelta ? morphDelta->GetDeltaMesh() : nullptr;
    if (!deltaMesh || deltaMesh->GetLevelCount() < 2) return false;
    if (!colorDelta || colorDelta->GetLevelCount() < 2) return false;
    if (poseParts)
        for (int i = 0; i < poseParts->GetCount(); ++i) {
            KPoseParts* part = poseParts->GetPart(i);
            const KSubdivMesh* weights = part ? part->GetWeightMesh() : nullptr;
            if (weights && weights->GetLevelCount() < 2) return false;
        }
    return true;
}

bool KNode::DropTopLevel(bool quiet, bool tangentSpace)
{
    if (!meshObject || !morphDelta || !colorDelta) return false;
    outputChanged = true;
    BringObjectToDeltaLevels();
    const std::vector<KPoint3> shift = BaseLevelShift(getObjSmIt());
    KSubdivMesh* mesh = meshObject->GetMesh();
    const KSubdivCollection* levels = mesh ? mesh->GetCollection() : nullptr;
    if (!levels) return false;
    const int count = levels->GetLevelCount();
    if (count <= 1) return true;
    // Every store must be able to give up the finest level before anything
    // is dropped: a removal that failed half-way would leave the stores at
    // different level counts, with no way to bring the dropped level back.
    if (!StoresCanDropLevel()) return false;
    const ISubdivLayer* top = levels->GetLayer(count - 1);
    const int remaining = top ? top->LevelToGlobalVert(0) : 0;
    KMeshBasesUV2* bases = meshObject->GetBases();
    KTopoCaches* caches = meshObject->GetTopoCaches();

    std::unique_ptr<KSubdivMesh> offsets;
    if (tangentSpace) {
        offsets.reset(new KSubdivMesh(*mesh, false));
        offsets->ZeroAllLevels();
    }
    auto dropNeutral = [&](KMorphTarget* t, bool second) {
        if (!t) return;
        if (offsets && t->HasDeltas()) {
            KMorphTarget::CopyToSubdivMeshCallback copy(offsets.get());
            t->Traverse(copy, 1, -1);
        }
        t->DeleteTopLevel(mesh, bases, caches);
        if (second)
            BuildBasesC(nullptr);
        else
            BuildBases(nullptr);
    };
    dropNeutral(neutral, false);
    dropNeutral(neutralC, true);

    auto drop = [&](KMorphTarget* t, bool xfn) {
        if (!xfn)
            t->CropVerts(remaining);
        else if (offsets)
            t->DeleteTopLevelXfn(offsets.get(), mesh, bases, caches);
        else
            t->DeleteTopLevel(mesh, bases, caches);
    };
    const bool flexorsXfn = getCsSpace() == eSpaceTangent;
    const bool mixXfn = getMixTargSpace() == eSpaceTangent;
    const bool posesXfn = getPsdSpace() == eSpaceTangent;
    ForEachLevelTarget([&](KMorphTarget* t, int kind) {
        drop(t, kind == kLevelTargetFlexor ? flexorsXfn : kind == kLevelTargetMix ? mixXfn : true);
    });
    for (KPoseTarget* p : poses)
        if (p) drop(p, posesXfn);
    for (KPoseTarget* p : posesC)
        if (p) drop(p, posesXfn);

    if (!meshObject->RemoveTopLevel(quiet)) return false;
    if (!morphDelta->DeleteTopLevel() || !colorDelta->RemoveTopLevel()) return false;
    meshObject->Resubdivide(nullptr, this, -1);
    if (poseParts)
        for (int i = 0; i < poseParts->GetCount(); ++i) {
            KPoseParts* part = poseParts->GetPart(i);
            KSubdivMesh* weights = part ? part->GetWeightMesh() : nullptr;
            if (weights && !weights->RemoveTopLevel()) return false;
        }
    BuildBases(nullptr);
    // As when a level is added: the top level going leaves the base level's frames as they were,
    // so each target keeps the cage it had (derived again, an imported target's offsets would come
    // out turned at the base level).
    if (!shift.empty()) SetBaseLevelShift(shift);
    if (!quiet) {
        // The display caches outlive the session that made them: the one of the removed level
        // goes whether or not the tool is up, or its cells would go on naming that level's faces.
        DropTopDisplayCache(true);
        if (sculpting) {
            DropTopOctTree();
            UpdateOctTree();
        }
        fillSculptCache();
    }
    ReprojectStencil();
    return true;
}

bool KNode::DeleteTopLevel(bool quiet) { return DropTopLevel(quiet, false); }

bool KNode::DeleteTopLevelXfn(bool quiet) { return DropTopLevel(quiet, true); }

void KNode::DropDataOfReplacedMesh()
{
    delete rbfDelta;
    rbfDelta = nullptr;
    if (!poseParts) return;
    const KSubdivMesh* deltaMesh = morphDelta ? morphDelta->GetDeltaMesh() : nullptr;
    auto fits = [deltaMesh](const KSubdivMesh& mask) {
        if (!deltaMesh || mask.GetLevelCount() != deltaMesh->GetLevelCount()) return false;
        for (int level = 0; level < mask.GetLevelCount(); ++level)
            if (mask.GetLevelVertCount(level) != deltaMesh->GetLevelVertCount(level)) return false;
        return true;
    };
    for (int i = 0; i < poseParts->GetCount(); ++i) {
        KPoseParts* part = poseParts->GetPart(i);
        KSubdivMesh* mask = part ? part->GetWeightMesh() : nullptr;
        if (!mask || fits(*mask)) continue;
        delete mask;
        part->SetWeightMeshPtr(nullptr);
    }
}

}  // namespace DorvantaSDK
