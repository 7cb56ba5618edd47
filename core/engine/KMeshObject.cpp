#include "core/engine/KMeshObject.h"
#include "core/foundation/KStepSplit.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "core/engine/KNode.h"
#include "maps/core/KProgressCallback.h"
#include "core/foundation/KChunkStream.h"
#include "core/foundation/KEdgeListFlagged.h"
#include "core/foundation/KFreshPages.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KMeshSmoother.h"
#include "core/foundation/KParallelFor.h"
#include "core/morph/KChunkDepthLoop.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphTarget.h"
#include "core/morph/KMorphTargetVisitors.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KQuadTriSubdivLevel.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KSubdivMeshComp.h"
#include "core/subdiv/KTopoCaches.h"
#include "core/subdiv/KUVSubdivChannel.h"

namespace DorvantaSDK {

namespace {

const KPoint3& ZeroPoint()
{
    static const KPoint3 zero;
    return zero;
}

const KMeshFace& DefaultFace()
{
    static const KMeshFace face;
    return face;
}

// The points of the subdivision records' level meshes are scratch: every rebuild through a record
// first writes the finest points of the mesh it rebuilds there, and reads them only after that.
// Between rebuilds they hold whichever mesh went through last (this object's points, the sculpt
// delta's offsets, a target's or a pose part's weights), yet a save writes them. They are set to
// this object's own points at their level, or to zero where the object does not hold that level
// now, so that what is written follows from the object alone and not from what went through the
// records last.
void SettleRecordPoints(const KSubdivMesh* mesh, KTopoCaches& records)
{
    for (int k = 0; k < records.GetCount(); ++k) {
        auto* record = dynamic_cast<KQuadLevelTopoCache*>(records.GetCache(k));
        KMesh* points = record && record->GetLevel() ? record->GetLevel()->GetMesh() : nullptr;
        if (!points) continue;
        const int n = points->GetVertCount();
        const bool held = mesh && k < mesh->GetLevelCount() && mesh->GetLevelVertCount(k) == n;
        KParallelFor(n, 16384, [&](int begin, int end) {
            for (int i = begin; i < end; ++i) points->SetVert(i, held ? *mesh->GetLevelVert(i, k) : ZeroPoint());
        });
    }
}

}  // namespace

KMeshObject::KMeshObject(KNode* o)
    : owner(o),
      mesh(nullptr),
      compMesh(nullptr),
      curFaceSel(nullptr),
      curFaceMask(nullptr),
      curFaceMtlIds(nullptr),
      hasSelection(false),
      hasMask(false),
      bases(nullptr),
      topoCaches(new KTopoCaches()),
      neutralShapeBases(nullptr),
      neutralShapeMesh(nullptr),
      neutralDisp(nullptr),
      mtlIdsValid(false)
{
}

KMeshObject::~KMeshObject()
{
    delete mesh;
    delete compMesh;
    delete bases;
    delete topoCaches;
    delete neutralShapeBases;
    delete neutralShapeMesh;
    delete neutralDisp;
}

// ------------------------------------------------------------------ access

int KMeshObject::LevelCount() const { return mesh ? mesh->GetLevelCount() : 0; }

int KMeshObject::CurrentLevel() const { return mesh ? mesh->GetCurrentLevel() : 0; }

void KMeshObject::SetMesh(KSubdivMesh* newMesh)
{
    if (newMesh != mesh) delete mesh;
    mesh = newMesh;
    AllocBaseArrays();
}

void KMeshObject::AllocBaseArrays()
{
    levelFaceSel.clear();
    levelFaceMask.clear();
    levelFaceMtlIds.clear();
    curFaceSel = curFaceMask = nullptr;
    curFaceMtlIds = nullptr;
    if (!mesh) {
        vertSel.clear();
        vertMask.clear();
        faceSel.clear();
        faceMask.clear();
        faceMtlIds.clear();
        curVertSel.clear();
        curVertMask.clear();
        brushWeights.clear();
        return;
    }
    const int v0 = mesh->GetLevelVertCount(0);
    const int f0 = mesh->GetLevelFaceCount(0);
    const int v = mesh->GetVertCount();
    // Each array is filled on one thread: beside one another, 30 MB at a million vertices.
    KParallelTasks({[&] { vertSel.assign(v0, 0); }, [&] { vertMask.assign(v0, 0); },
                    [&] { faceSel.assign(f0, 0); }, [&] { faceMask.assign(f0, 0); },
                    [&] { faceMtlIds.assign(f0, -1); }, [&] { curVertSel.assign(v, 0); },
                    [&] { curVertMask.assign(v, 0); }, [&] { brushWeights.assign(v, 0.0f); },
                    [&] { FillLevels(levelFaceSel, uint8_t(0)); }, [&] { FillLevels(levelFaceMask, uint8_t(0)); },
                    [&] { FillLevels(levelFaceMtlIds, 0); }});
    // An empty mesh (before a read) has no level yet.
    const size_t c = static_cast<size_t>(CurrentLevel());
    if (c < levelFaceSel.size()) {
        curFaceSel = levelFaceSel[c].data();
        curFaceMask = levelFaceMask[c].data();
        curFaceMtlIds = levelFaceMtlIds[c].data();
    }
}

KSubdivMeshI* KMeshObject::GetSubdivMeshI() const
{
    if (compMesh) return compMesh;
    return mesh;
}

KPoint3* KMeshObject::GetRestVerts(int& baseVertCount) const
{
    baseVertCount = static_cast<int>(restVerts.size());
    return restVerts.empty() ? nullptr : const_cast<KPoint3*>(restVerts.data());
}

void KMeshObject::StoreRestVerts()
{
    if (!mesh) return;
    const int v0 = mesh->GetLevelVertCount(0);
    KResizeFresh(restVerts, (size_t)std::max(v0, 0));
    KParallelFor(v0, 65536, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) restVerts[i] = mesh->GetGlobalVert(i);
    });
}

int KMeshObject::GetVertCount() const { return mesh ? mesh->GetVertCount() : 0; }

int KMeshObject::GetFaceCount() const { return mesh ? mesh->GetFaceCount() : 0; }

const KPoint3& KMeshObject::GetVert(int i) const
{
    KSubdivMeshI* m = GetSubdivMeshI();
    if (!m || i < 0 || i >= m->GetVertCount()) return ZeroPoint();
    return *m->GetVert(i);
}

const KMeshFace& KMeshObject::GetFace(int i) const
{
    KSubdivMeshI* m = GetSubdivMeshI();
    if (!m || i < 0 || i >= m->GetFaceCount()) return DefaultFace();
    return *m->GetFace(i);
}

bool KMeshObject::HasWeights() const
{
    if (!mesh || mesh->GetFaceCount() == 0 || mesh->GetVertCount() == 0) return false;
    const int n = std::min(GetVertCount(), static_cast<int>(brushWeights.size()));
    for (int i = 0; i < n; ++i)
        if (brushWeights[i] != 0.0f) return true;
    return false;
}

void KMeshObject::ClearWeights()
{
    if (!mesh || brushWeights.empty()) return;
    std::fill(brushWeights.begin(), brushWeights.end(), 0.0f);
}

void KMeshObject::ResizeWeights(int count)
{
    KAssignFresh(brushWeights, static_cast<size_t>(std::max(count, 0)), 0.0f);
}

KUVSubdivChannel* KMeshObject::GetUVChannel(int i) const
{
    return i >= 0 && i < static_cast<int>(uvChannels.size()) ? uvChannels[i] : nullptr;
}

void KMeshObject::SetCompMesh(KSubdivMeshComp* composite)
{
    compMesh = composite;
    if (composite) ResizeWeights(composite->GetVertCount());
}

// ------------------------------------------------------------------ levels

bool KMeshObject::AddQuadLevel(bool smooth, bool protectOpenEdges, bool smoothUVs)
{
    if (!mesh) return false;
    KQuadLevelTopoCache* cache = new KQuadLevelTopoCache(LevelCount(), smooth, protectOpenEdges);
    if (!SubdivideQuadLevel(cache, smooth, protectOpenEdges)) {
        delete cache;
        return false;
    }
    KStepSplit::Mark("object level");
    // The new level is current: its arrays are appended and derived.
    DeriveCurrentLevel(true, false);
    KStepSplit::Mark("level arrays");
    for (int i = 0; i < UVChannelCount(); ++i)
        if (KUVSubdivChannel* ch = UVChannelAt(i)) ch->SubdivideQuadsCached(cache, smoothUVs);
    topoCaches->Append(cache);
    KStepSplit::Mark("UV levels");
    return true;
}

bool KMeshObject::SubdivideQuadLevel(KQuadLevelTopoCache* cache, bool smooth, bool protectOpenEdges)
{
    return mesh->SubdivideQuadsCached(smooth, protectOpenEdges, cache);
}

// Rebuilds a level from its cache, smoothed as the cache says.
bool KMeshObject::ResubdivideQuadLevel(KQuadLevelTopoCache* cache) { return mesh->ResubdivideQuads(cache, false); }

// Without a cache the finest level is paired afresh along its flagged edges.
bool KMeshObject::SubdivideQuadLevelUncached()
{
    KMesh* finest = mesh->GetTopLevelMesh();
    if (!finest) return false;
    KEdgeListFlagged* edges = new KEdgeListFlagged(finest);
    const bool ok = mesh->SubdivideQuads(true, false, edges);
    delete edges;
    delete finest;
    return ok;
}

// Sets the current level's vertex flags from its face arrays: every vertex
// starts set and loses the flag through any face whose byte is 0. The
// selection's update makes both at once: the faces it clears are the ones
// whose corners it clears.
void KMeshObject::DeriveCurrentLevel(bool appendMissing, bool narrowMask)
{
    const int c = CurrentLevel();
    const int v = mesh->GetVertCount();
    const int f = mesh->GetFaceCount();

    if (appendMissing && static_cast<int>(levelFaceSel.size()) == c) levelFaceSel.emplace_back(f, 0);
    UpdateLevelSelection();

    if (appendMissing && static_cast<int>(levelFaceMask.size()) == c) levelFaceMask.emplace_back(f, 0);
    UpdateLevelMask();
    // On a level made current (not one just added) a vertex stays masked
    // only when every face around it is masked.
    if (const uint8_t* mask = narrowMask ? curFaceMask : nullptr)
        MarkFacesVerts(curVertMask, f, uint8_t(0), [mask](int k) { return !mask[k]; });

    if (appendMissing && static_cast<int>(levelFaceMtlIds.size()) == c) {
        levelFaceMtlIds.emplace_back();
        KResizeFresh(levelFaceMtlIds.back(), static_cast<size_t>(std::max(f, 0)), 0);
    }
    if (c < static_cast<int>(levelFaceMtlIds.size())) curFaceMtlIds = levelFaceMtlIds[c].data();
    UpdateLevelMtlIds();

    ResizeWeights(v);
}

bool KMeshObject::SetCurrentLevel(int level)
{
    if (compMesh) {
        if (!compMesh->SetCurrentLevel(level)) return false;
        ResizeWeights(compMesh->GetVertCount());
        return true;
    }
    if (!mesh) return false;
    if (!mesh->SetCurrentLevel(level)) return false;
    DeriveCurrentLevel(true, true);
    for (KUVSubdivChannel* ch : uvChannels)
        if (ch && ch->GetSubdivCollection()) ch->GetSubdivCollection()->SetCurrentLevel(level);
    return true;
}

bool KMeshObject::RemoveTopLevel(bool keepArrays)
{
    if (!mesh) return false;
    if (!mesh->RemoveTopLevel()) return false;
    if (topoCaches && topoCaches->GetCount() > 0) topoCaches->RemoveLast();
    const int n = LevelCount();
    const int c = CurrentLevel();
    if (keepArrays) {
        ClearWeights();
        return true;
    }
    if (!levelFaceSel.empty()) levelFaceSel.pop_back();
    if (!levelFaceMask.empty()) levelFaceMask.pop_back();
    if (!levelFaceMtlIds.empty()) levelFaceMtlIds.pop_back();
    if (c == n - 1) {
        const int v = mesh->GetLevelVertCount(n - 1);
        const int f = mesh->GetLevelFaceCount(n - 1);
        curVertSel.assign(v, 1);
        curFaceSel = n - 1 < static_cast<int>(levelFaceSel.size()) ? levelFaceSel[n - 1].data() : nullptr;
        curVertMask.assign(v, 1);
        curFaceMask = n - 1 < static_cast<int>(levelFaceMask.size()) ? levelFaceMask[n - 1].data() : nullptr;
        for (int k = 0; k < f; ++k) {
            if (curFaceSel && !curFaceSel[k]) MarkFaceVerts(curVertSel, k, 0);
            if (curFaceMask && !curFaceMask[k]) MarkFaceVerts(curVertMask, k, 0);
        }
        ResizeWeights(v);
        if (static_cast<int>(levelFaceMtlIds.size()) >= n) curFaceMtlIds = levelFaceMtlIds[n - 1].data();
        for (KUVSubdivChannel* ch : uvChannels)
            if (ch) ch->RemoveTopLevel();
    }
    return true;
}

bool KMeshObject::DeltaHasQuadLevels(const KSubdivMesh* deltaMesh)
{
    if (deltaMesh && deltaMesh->GetCollection()) {
        const ISubdivLayer* finest = deltaMesh->GetCollection()->GetLast();
        if (finest && finest->GetType() == eLayerTriangle) return false;
    }
    return true;
}

bool KMeshObject::Resubdivide(const KPoint3* newBase, KNode* engine, int topLevel)
{
    if (!mesh) return false;
    KNode* node = engine ? engine : owner;
    KSubdivMesh* deltaMesh = node ? node->GetDeltaMesh() : nullptr;

    int target = deltaMesh ? deltaMesh->GetLevelCount() : 1;
    if (topLevel != -1) target = topLevel + 1;
    const bool quads = DeltaHasQuadLevels(deltaMesh);

    while (mesh->GetLevelCount() > 1)
        if (!mesh->RemoveTopLevel()) break;
    mesh->SetCurrentLevel(0);

    const int v0 = mesh->GetLevelVertCount(0);
    if (newBase) {
        for (int i = 0; i < v0; ++i) mesh->SetGlobalVert(i, newBase[i]);
        StoreRestVerts();
    } else if (static_cast<int>(restVerts.size()) == v0) {
        for (int i = 0; i < v0; ++i) mesh->SetGlobalVert(i, restVerts[i]);
    }

    SmoothBaseVerts(node);
    SubdivideLevels(target, quads, target > 2);
    // The levels made again leave the mesh at the finest: the selection and masks follow it, so
    // that what reads them by the level's faces (an octree over the level) reads that level's.
    SetCurrentLevel(mesh->GetCurrentLevel());
    RebuildBases();
    return true;
}

bool KMeshObject::LevelsMovedBy(const KPoint3* from, const KPoint3* to, KNode* engine, std::vector<KPoint3>& moved)
{
    if (!mesh || !from || !to) return false;
    // One builder for both shapes: whatever it does to a base (smoothing, repositioned coarse
    // vertices) it does to both, so their difference is only what the bases' difference makes.
    Resubdivide(to, engine, -1);
    const int n = mesh->GetVertCount();
    moved.resize(static_cast<size_t>(std::max(n, 0)));
    for (int c = 0; c < n; ++c) moved[c] = mesh->GetGlobalVert(c);
    Resubdivide(from, engine, -1);
    const int count = std::min(n, mesh->GetVertCount());
    moved.resize(static_cast<size_t>(std::max(count, 0)));
    for (int c = 0; c < count; ++c) moved[c] = moved[c] - mesh->GetGlobalVert(c);
    return true;
}

void KMeshObject::SmoothBaseVerts(KNode* node)
{
    if (!mesh) return;
    const int v0 = mesh->GetLevelVertCount(0);
    KResizeFresh(smoothVerts, (size_t)std::max(v0, 0));
    const int iterations = node ? node->getObjSmIt() : 0;
    if (iterations < 1) {
        KParallelFor(v0, 65536, [&](int begin, int end) {
            for (int i = begin; i < end; ++i) smoothVerts[i] = mesh->GetGlobalVert(i);
        });
        return;
    }
    KMesh* base = mesh->GetLevelMesh(0);
    KMeshSmoother smoother(base);
    smoother.Smooth(iterations, true);
    const KPoint3* out = smoother.GetValues();
    for (int i = 0; i < v0 && out; ++i) {
        smoothVerts[i] = out[i];
        mesh->SetGlobalVert(i, out[i]);
    }
    delete base;
}

bool KMeshObject::SubdivideLevels(int levelCount, bool quads, bool showProgress)
{
    KProgressCallback* progress = showProgress ? CreateProgressCallback() : nullptr;
    float done = 0.0f;
    if (progress) {
        progress->Begin();
        progress->SetProgress(0.0f);
    }
    const float step = 0.8f / static_cast<float>(levelCount);
    bool ok = true;
    for (int k = 0; k + 1 < levelCount; ++k) {
        if (quads) {
            KQuadLevelTopoCache* cache =
                topoCaches ? dynamic_cast<KQuadLevelTopoCache*>(topoCaches->GetCache(k)) : nullptr;
            ok = cache ? ResubdivideQuadLevel(cache) : SubdivideQuadLevelUncached();
        } else {
            ok = mesh->Subdivide(true, true);
        }
        if (!ok) break;
        done += step;
        if (progress) progress->SetProgress(done);
    }
    if (progress) {
        progress->SetProgress(0.99f);
        progress->End();
        delete progress;
    }
    return ok;
}

bool KMeshObject::RebuildBases()
{
    if (!mesh) return false;
    KNode* node = owner;
    if (UVChannelCount() > 0) {
        int u = node ? node->getUVchannel() : 0;
        if (u < 0 || u >= UVChannelCount()) u = 0;
        KUVSubdivChannel* channel = UVChannelAt(u);
        if (bases && channel)
            bases->RebuildFrames(mesh, channel);
        else {
            delete bases;
            bases = new KMeshBasesUV2(mesh, channel, 0);
        }
    } else {
        delete bases;
        bases = nullptr;
    }
    KStepSplit::Mark("bases and frames");
    return RebuildNeutralData();
}

bool KMeshObject::NeutralTurnIsLastRecord(const KSubdivMesh* delta, int level) const
{
    KNode* node = owner;
    return bases && delta && node && delta == node->GetDeltaMesh() && neutralTurn.stamp != 0 &&
           bases->RecordsStamp() == neutralTurn.stamp && level == neutralTurn.level &&
           delta->GetLevelVertCount(level) == neutralTurn.verts && delta->GetLevelFaceCount(level) == neutralTurn.faces;
}

namespace {

// Guards the making of neutral data on request, by whichever caller asks first.
std::mutex& NeutralMaking()
{
    static std::mutex making;
    return making;
}

}  // namespace

bool KMeshObject::RebuildNeutralData()
{
    if (!mesh) return false;
    KNode* node = owner;
    KSubdivMesh* deltaMesh = node ? node->GetDeltaMesh() : nullptr;
    if (!deltaMesh) return true;
    // Nothing below reads the data built last time: it goes before the new is made, so that the
    // two sets (three copies of the level's mesh each) are never held at once.
    {
        std::lock_guard<std::mutex> lock(NeutralMaking());
        delete neutralShapeBases;
        neutralShapeBases = nullptr;
        delete neutralShapeMesh;
        neutralShapeMesh = nullptr;
        delete neutralDisp;
        neutralDisp = nullptr;
        neutralZero = false;
        neutralShapeLevel = mesh->GetCurrentLevel();
    }

    KMorphTarget* neutral = nullptr;
    if (node) neutral = (node->getPoseAnimOn() && node->getPoseUseCache()) ? node->GetNeutralCTarget()
                                                                           : node->GetNeutralTarget();
    // A neutral without offsets leaves the displacement zero and the shape the object's own: they
    // are made when asked for (turning zeros through every frame of the finest level would give
    // zeros again).
    if (!neutral || !neutral->HasDeltas()) {
        std::lock_guard<std::mutex> lock(NeutralMaking());
        neutralZero = true;
        return true;
    }

    KSubdivMesh* disp = new KSubdivMesh(*deltaMesh);
    disp->ZeroGlobalVerts();
    const int levels = mesh->GetLevelCount();
    KMorphTarget::CopyToSubdivMeshProxyCallback copy(disp, levels);
    neutral->Traverse(copy, 0, mesh->GetLevelVertCount(levels - 1));
    // The neutral is stored in tangent space; its frames carry it out.
    if (bases) {
        const int mode = bases->GetInverseMode();
        bases->SetInverseMode(0);
        disp->ApplyBases(bases, mesh, levels - 1);
        bases->SetInverseMode(mode);
        neutralTurn.stamp = bases->IsRecording() ? bases->RecordsStamp() : 0;
        neutralTurn.level = levels - 1;
        neutralTurn.verts = deltaMesh->GetLevelVertCount(levels - 1);
        neutralTurn.faces = deltaMesh->GetLevelFaceCount(levels - 1);
    }

    KMeshBasesUV2* shapeBases = nullptr;
    KSubdivMesh* shape = nullptr;
    MakeNeutralShape(disp, shapeBases, shape);
    std::lock_guard<std::mutex> lock(NeutralMaking());
    neutralDisp = disp;
    neutralShapeMesh = shape;
    neutralShapeBases = shapeBases;
    return true;
}

void KMeshObject::MakeNeutralShape(const KSubdivMesh* disp, KMeshBasesUV2*& shapeBases, KSubdivMesh*& shape) const
{
    shapeBases = nullptr;
    shape = nullptr;
    // The shape's positions: the object's plus the displacement up to the finest level's count,
    // zero past it. With frames the frames' own copy of the object is made the shape in place, and
    // the shape as a mesh of its own is copied from them only when asked for.
    auto shapeOf = [&](KSubdivMesh* out) {
        if (!disp) return;
        const int limit = mesh->GetLevelVertCount(mesh->GetLevelCount() - 1);
        out->ZeroGlobalVerts();
        KParallelFor(limit, 16384, [&](int begin, int end) {
            for (int i = begin; i < end; ++i) out->SetGlobalVert(i, mesh->GetGlobalVert(i) + disp->GetGlobalVert(i));
        });
    };
    if (bases) {
        shapeBases = new KMeshBasesUV2(*bases, mesh, bases->GetUVSource());
        shapeOf(shapeBases);
        // Their mesh is the shape: a copy of them copies it, not the object.
        shapeBases->SetSource(nullptr);
        // Only turned through: the normals and tangents a turn records are
        // read from the object's own bases, never from these.
        shapeBases->SetRecording(false);
    } else {
        shape = new KSubdivMesh(*mesh);
        shapeOf(shape);
    }
}

void KMeshObject::MakeZeroNeutralData() const
{
    if (!neutralZero || !mesh) return;
    if (!neutralDisp)
        if (const KSubdivMesh* deltaMesh = owner ? owner->GetDeltaMesh() : nullptr) {
            neutralDisp = new KSubdivMesh(*deltaMesh);
            neutralDisp->ZeroGlobalVerts();
        }
    if (!neutralShapeBases && !neutralShapeMesh) {
        MakeNeutralShape(nullptr, neutralShapeBases, neutralShapeMesh);
        // At the level the object was on when the data was built, as a shape made then would be.
        KSubdivMesh* made = neutralShapeBases ? static_cast<KSubdivMesh*>(neutralShapeBases) : neutralShapeMesh;
        if (made) made->SetCurrentLevel(neutralShapeLevel);
    }
}

KMeshBasesUV2* KMeshObject::GetNeutralShapeBases() const
{
    std::lock_guard<std::mutex> lock(NeutralMaking());
    MakeZeroNeutralData();
    return neutralShapeBases;
}

KSubdivMesh* KMeshObject::GetNeutralDisp() const
{
    std::lock_guard<std::mutex> lock(NeutralMaking());
    MakeZeroNeutralData();
    return neutralDisp;
}

KSubdivMesh* KMeshObject::GetNeutralShapeMesh() const
{
    std::lock_guard<std::mutex> lock(NeutralMaking());
    MakeZeroNeutralData();
    if (!neutralShapeMesh && neutralShapeBases) {
        neutralShapeMesh = new KSubdivMesh(static_cast<const KSubdivMesh&>(*neutralShapeBases));
        neutralShapeMesh->SetCurrentLevel(neutralShapeLevel);
    }
    return neutralShapeMesh;
}

// The scratch mesh keeps the position cache, so that every cache made here
// carries the coordinates of its level. Without caches yet, a list is made.
void KMeshObject::RebuildTopoCaches(int levelCount)
{
    delete topoCaches;
    topoCaches = new KTopoCaches();
    if (!mesh) return;
    KMesh* base = mesh->GetLevelMesh(0);
    if (!base) return;
    KSubdivMesh* scratch = new KSubdivMesh(*base);
    delete base;
    scratch->BuildPositionCache();
    for (int i = 1; i < levelCount; ++i) {
        KQuadLevelTopoCache* cache = new KQuadLevelTopoCache(i, true, true);
        if (scratch->SubdivideQuadsCached(true, true, cache))
            topoCaches->Append(cache);
        else
            delete cache;
    }
    delete scratch;
}

// ------------------------------------------------------------- persistence

int KMeshObject::Write(KChunkStream& s) const
{
    int rc = s.BeginChunk(kTag);
    if (rc) return rc;
    if (mesh) {
        if ((rc = s.BeginChunk(kTagMesh))) return rc;
        if ((rc = mesh->Write(s))) return rc;
        if ((rc = s.EndChunk())) return rc;
    }
    if (topoCaches) {
        SettleRecordPoints(mesh, *topoCaches);
        if ((rc = s.BeginChunk(kTagTopoCaches))) return rc;
        if ((rc = topoCaches->Write(s))) return rc;
        if ((rc = s.EndChunk())) return rc;
    }
    return s.EndChunk();
}

namespace {

int SkipDataBlock(KChunkStream& s)
{
    void* block = nullptr;
    uint32_t size = 0;
    int rc = s.ReadData(block, size);
    free(block);
    return rc;
}

}  // namespace

// A mesh read without coordinates gets them built, as every mesh the engine
// works on keeps them.
int KMeshObject::Read(KChunkStream& s)
{
    const int rc = ReadChunkDepthLoop(
        s,
        [this, &s](uint16_t tag) -> int {
            int rc = 0;
            switch (tag) {
            case kTag:
                return kChunkOpened;
            case kTagOldMesh: {
                KMesh base;
                rc = base.Read(s);
                if (rc == 0) SetMesh(new KSubdivMesh(base));
                return rc;
            }
            case kTagMesh:
                if (!mesh) return 0;
                rc = mesh->Read(s);
                if (rc == 0) AllocBaseArrays();
                return rc;
            case kTagOldTopoCaches:
                if (s.PeekByte() == '$') return SkipDataBlock(s);
                delete topoCaches;
                topoCaches = new KTopoCaches();
                return topoCaches->Read(s);
            case kTagOldBlock1:
            case kTagOldBlock2:
            case kTagOldBlock3:
                return SkipDataBlock(s);
            case kTagTopoCaches:
                delete topoCaches;
                topoCaches = new KTopoCaches();
                return topoCaches->Read(s);
            default:
                return 0;
            }
        },
        true);
    if (rc == 0 && mesh && !mesh->HasPositionCache()) mesh->BuildPositionCache();
    return rc;
}

}  // namespace DorvantaSDK
