// The engine object itself: construction and teardown, binding of the
// sculpt object, the mark flag, the worker pool and the plain accessors of
// the object, target and group tables.

#include "core/engine/KNode.h"

#include <cstdlib>

#include "core/engine/KMeshObject.h"
#include "core/foundation/KAdjFaceList.h"
#include "core/foundation/KAdjFaceList2.h"
#include "core/foundation/KAdjVertList.h"
#include "core/foundation/KColorSmoother.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KMeshSmoother.h"
#include "core/foundation/KRandomMother.h"
#include "core/foundation/KScalarSmoother.h"
#include "core/foundation/KThreadGroup.h"
#include "core/subdiv/KColorDelta.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphGroup.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/foundation/KSubdivMeshI.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "display/core/KDynMask.h"

namespace DorvantaSDK {

KNode::KNode()
    : lock(nullptr),
      outputChanged(false),
      legacyTrackControl1(nullptr),
      legacyTrackControl2(nullptr),
      controlCollection(nullptr),
      currentTime(0),
      meshObject(nullptr),
      groupCount(0),
      neutral(nullptr),
      neutralBases(nullptr),
      neutralBases0(nullptr),
      neutralC(nullptr),
      neutralCBases(nullptr),
      neutralCBases0(nullptr),
      morphDelta(nullptr),
      colorDelta(nullptr),
      brushRadius(0.0f),
      sculpting(false),
      mark(false),
      strokeActive(false),
      renderEvaluation(false),
      strokeMode(0),
      useSelection(false),
      geometrySmoother(nullptr),
      sculptCache(nullptr),
      poseSkin(nullptr),
      entryCache(nullptr),
      octTree(nullptr),
      patterns(nullptr),
      displayCache(nullptr),
      stencilProjection(nullptr),
      colorSmoother(nullptr),
      colorSharpener(nullptr),
      stencilSmoother(nullptr),
      targetColors(nullptr),
      chainStarted(false),
      adjFaces(nullptr),
      hitCacheValid(false),
      falloff(nullptr),
      falloff2(nullptr),
      firstStep(false),
      random(new KRandomMother()),
      vertexUVMap(nullptr),
      vertexUVMapCount(0),
      refImages(nullptr),
      rbfDelta(nullptr),
      poseParts(nullptr),
      neutralBackup(nullptr),
      threads(new KThreadGroup(nullptr)),
      mtlSet(nullptr),
      mixTargets(nullptr),
      vertNeighbours(nullptr),
      vertFaces(nullptr),
      skipLevelRebuild(false),
      activeGroup(-1),
      stepRadiusSquared(0.0f),
      quietProgress1(0),
      quietProgress2(0),
      m_takePreDefInput(0),
      m_scrubbing(0),
      m_timeScrubbed(0),
      m_forceUpdate(0),
      m_keepLevel(0)
{
    for (int i = 0; i < kGroupRows; ++i) {
        groups[i] = nullptr;
        groupControls[i] = nullptr;
    }
    hitFace[0] = hitFace[1] = 0;
}

// The host side deletes the sculpt object, the sculpt delta, the caches, the
// targets and groups before this runs. The engine releases what it made
// itself, and also stops its worker pool and frees the colour delta and the
// stroke's smoothers, which nothing else releases.
KNode::~KNode()
{
    delete adjFaces;
    delete random;
    free(vertexUVMap);
    delete geometrySmoother;
    for (KStrokeThreadData& d : threadData) d.FreeScratch();
    threadData.clear();
    delete poseSkin;
    // Made by a sculpt phase or a mix-target accumulation; a node may go
    // away with one still held.
    delete entryCache;
    delete neutralBackup;
    delete vertNeighbours;
    delete vertFaces;
    delete colorSmoother;
    delete colorSharpener;
    delete stencilSmoother;
    delete targetColors;
    delete colorDelta;
    delete neutralBases;
    delete neutralBases0;
    delete neutralCBases;
    delete neutralCBases0;
    for (KDynMask* m : dynMasks) delete m;
    dynMasks.clear();
    // The falloff curves, the corrective pose delta, the pose parts, the
    // stroke's per-worker records and the mix-target set are owned here too
    // and are released here along with their classes.
    // Stops and joins every worker.
    delete threads;
}
bool KNode::SetMark()
{
    mark = true;
    return true;
}

void KNode::ClearMark() { mark = false; }

KMaterialSet* KNode::GetMtlSet() { return mtlSet; }

void KNode::ResetChangedRange()
{
    if (morphDelta) morphDelta->ResetFrameRange();
}

void KNode::SetActiveGroup(int group, const KPoint2& padPoint)
{
    activeGroup = group;
    activeGroupPoint = padPoint;
    outputChanged = true;
    if (morphDelta) morphDelta->SetFilled();
}

void KNode::BeginGroupBlend()
{
    groupBlending = true;
    // Each drag blends again from scratch: no frame of the tracks stays
    // valid, and the colour store is re-applied once the blend ends.
    if (morphDelta) {
        morphDelta->ResetFrameRange();
        morphDelta->SetRefresh(true);
    }
    if (colorDelta) colorDelta->InvalidateFrameRange();
}

void KNode::EndGroupBlend()
{
    groupBlending = false;
    ResetChangedRange();
}

int KNode::GetReservedInt1(int) { return 5; }

int KNode::GetReservedInt2(int) { return 5; }

// ------------------------------------------------------------ mesh binding

namespace {

bool IsUsable(const KMeshObject* object)
{
    return object && object->GetMesh() && object->GetMesh()->GetFaceCount() > 0 &&
           object->GetMesh()->GetVertCount() > 0;
}

}  // namespace

int KNode::SetMeshObject(KMeshObject* object)
{
    if (!IsUsable(object)) return eUnusableObject;
    if (meshObject && morphDelta && meshObject->GetMesh()) {
        const KSubdivMesh* bound = meshObject->GetMesh();
        const KSubdivMesh* next = object->GetMesh();
        if (next->GetFaceCount() == bound->GetFaceCount() || next->GetVertCount() == bound->GetVertCount())
            return eBindRefused;
    }
    meshObject = object;
    return eBound;
}

void KNode::ReleaseMeshObject()
{
    delete meshObject;
    meshObject = nullptr;
    onReleaseMeshObject();
}

bool KNode::CreateMorphDelta()
{
    if (!IsUsable(meshObject)) return false;
    morphDelta = new KMorphDelta(this, *meshObject->GetMesh());
    return true;
}

bool KNode::UpdateAdjFaceList()
{
    if (!IsUsable(meshObject) || !morphDelta) return false;
    KSubdivMesh* mesh = meshObject->GetMesh();
    if (adjFaces && (adjFaces->GetFaceCount() != mesh->GetLevelFaceCount(0) ||
                     adjFaces->GetVertCount() != mesh->GetLevelVertCount(0))) {
        delete adjFaces;
        adjFaces = nullptr;
    }
    if (adjFaces) return true;
    KMesh* base = mesh->GetLevelMesh(0);
    adjFaces = new KAdjFaceList2(base, nullptr, nullptr);
    delete base;
    return true;
}

// --------------------------------------------------------------- accessors

KSubdivMesh* KNode::GetDeltaMesh() const { return morphDelta ? morphDelta->GetDeltaMesh() : nullptr; }

KSubdivMesh* KNode::GetNeutralSubdivMesh() const
{
    return meshObject ? meshObject->GetNeutralShapeMesh() : nullptr;
}

KSubdivMeshComp* KNode::GetCompMesh() const { return meshObject ? meshObject->GetCompMesh() : nullptr; }

KDynMask* KNode::GetDynMask(int i) const
{
    return i >= 0 && i < GetDynMaskCount() ? dynMasks[i] : nullptr;
}

KFlexorTarget* KNode::GetFlexor(int i) const { return i >= 0 && i < GetNumFlexors() ? flexors[i] : nullptr; }

KDisplayCache* KNode::GetDisplayCacheAt(int i) const
{
    return i >= 0 && i < static_cast<int>(displayCaches.size()) ? displayCaches[i] : nullptr;
}

KNode* KNode::GetFollower(int i) const
{
    return i >= 0 && i < GetFollowerCount() ? followers[i] : nullptr;
}

namespace {

struct PassRange {
    const std::function<void(int, int)>* body;
    int begin;
    int end;
};

int RunRange(void* arg)
{
    const PassRange* r = static_cast<const PassRange*>(arg);
    (*r->body)(r->begin, r->end);
    return 0;
}

}  // namespace

void KNode::RunPass(int count, const std::function<void(int, int)>& body)
{
    if (count <= 0) return;
    const int workers = threads ? threads->GetCount() : 0;
    // Below this many items per worker the hand-over costs more than the work.
    const int kMinPerWorker = 64;
    if (workers < 2 || count < workers * kMinPerWorker) {
        body(0, count);
        return;
    }
    const int step = count / workers + 1;
    std::vector<PassRange> ranges(static_cast<size_t>(workers));
    bool started = false;
    for (int k = 0; k < workers; ++k) {
        const int begin = k * step < count ? k * step : count;
        const int end = begin + step < count ? begin + step : count;
        ranges[k] = PassRange{&body, begin, end};
        if (begin >= end) continue;
        if (threads->Run(k, static_cast<KThreadJob>(RunRange), &ranges[k]))
            started = true;
        else
            body(begin, end);
    }
    if (started) threads->WaitAll(-1);
}

void KNode::SetPoseSkin(KMesh* mesh)
{
    if (poseSkin != mesh) delete poseSkin;
    poseSkin = mesh;
}

// ------------------------------------------------------------ target lists

KMorphTarget* KNode::GetTarget(int i) const
{
    if (i < 0 || i >= GetTargetCount()) return nullptr;
    const int standard = GetStandardTargetCount();
    return i < standard ? targets[i] : extraTargets[i - standard];
}

// ------------------------------------------------------------- group table

KMorphGroup* KNode::GetMorphGroup(int i) const
{
    return i >= 0 && i < kGroupRows && i < groupCount ? groups[i] : nullptr;
}

// Appending stops one row short of the table, as stored files expect. A read
// back (an undo's) leaves the objects of the rows above its count for the next
// read: the row filled now lets go of the one it holds, which nothing else
// holds, unless that is the very group being added.
bool KNode::AddMorphGroup(KMorphGroup* group)
{
    if (groupCount >= kGroupRows - 1) return false;
    KMorphGroup*& row = groups[groupCount++];
    if (row != group) delete row;
    row = group;
    return true;
}

namespace {

template <class T>
bool RemoveRow(T* (&rows)[KNode::kGroupRows], int count, int i)
{
    if (i < 0 || i >= KNode::kGroupRows || i >= count) return false;
    for (int k = i; k + 1 < KNode::kGroupRows; ++k) rows[k] = rows[k + 1];
    rows[KNode::kGroupRows - 1] = nullptr;
    return true;
}

}  // namespace

bool KNode::RemoveMorphGroup(int i)
{
    if (!RemoveRow(groups, groupCount, i)) return false;
    --groupCount;
    return true;
}

KGroupControl* KNode::GetGroupControl(int i) const
{
    return i >= 0 && i < kGroupRows ? groupControls[i] : nullptr;
}

bool KNode::RemoveGroupControl(int i) { return RemoveRow(groupControls, groupCount, i); }

} // namespace DorvantaSDK
