#include "core/morph/KMorphDelta.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

#include "core/foundation/KChunkStream.h"
#include "core/foundation/KCoreSettings.h"
#include "core/foundation/KIndexCache.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KParallelFor.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KSubdivMeshComp.h"

namespace DorvantaSDK {

namespace {

// Counts the indices of the changed-vertex set.
class GetCountCbk : public KIndexCache::NodeCallback {
public:
    bool Visit(int32_t*) override
    {
        ++count;
        return false;
    }
    int count = 0;
};

// Writes one undo entry per visited index, in the set's visiting order.
class CopyUndosCbk : public KIndexCache::NodeCallback {
public:
    CopyUndosCbk(KMorphDelta::UndoVert* out, const std::vector<KPoint3>& values) : out(out), values(values) {}
    bool Visit(int32_t* index) override
    {
        out[next].index = *index;
        out[next].value = values[*index];
        ++next;
        return false;
    }
    KMorphDelta::UndoVert* out;
    const std::vector<KPoint3>& values;
    int next = 0;
};

} // namespace

KMorphDelta::UndoData::~UndoData() { std::free(entries); }

void KMorphDelta::Init()
{
    fullResMesh = nullptr;
    evaluated = false;
    workArea = KWorkArea();
    meshComp = nullptr;
    validFrom = INT32_MAX;
    validTo = INT32_MIN;
    changedVerts = new KIndexCache();
    leaderCache = nullptr;
    refresh = true;
    baseHoldsCage = false;
}

KMorphDelta::KMorphDelta(KNode* owner_) : deltaMesh(nullptr), owner(owner_) { Init(); }

KMorphDelta::KMorphDelta(KNode* owner_, const KSubdivMesh& source)
    : deltaMesh(new KSubdivMesh(source, false)), owner(owner_)
{
    Init();
    // The copy brings the source's positions on every level; a new delta
    // means no change anywhere, so none of them may stay behind as offsets.
    deltaMesh->ZeroAllLevels();
}

KMorphDelta::KMorphDelta(KNode* owner_, int vertCount, int faceCount)
    : deltaMesh(new KSubdivMesh(vertCount, faceCount)), owner(owner_)
{
    Init();
    deltaMesh->ZeroVerts();
}

KMorphDelta::KMorphDelta(const KMorphDelta& other)
    : deltaMesh(other.deltaMesh ? new KSubdivMesh(*other.deltaMesh, false) : nullptr), owner(other.owner)
{
    Init();
}

KMorphDelta::~KMorphDelta()
{
    delete deltaMesh;
    delete changedVerts;
    for (KSubdivMesh* cache : followerCaches) delete cache;
    delete leaderCache;
    delete fullResMesh;
    ClearUndo();
}

KSubdivMeshI* KMorphDelta::GetMesh() const
{
    if (meshComp) return meshComp;
    return deltaMesh;
}

void KMorphDelta::SetMeshComp(KSubdivMeshComp* composite)
{
    meshComp = composite;
    // A composite without members leaves the caches as they are.
    if (composite && composite->GetMeshCount() == 0) return;
    for (KSubdivMesh* cache : followerCaches) delete cache;
    if (composite)
        followerCaches.assign(static_cast<size_t>(composite->GetMeshCount() - 1), nullptr);
    else
        followerCaches.clear();
}

// ------------------------------------------------------------ vertex access
// Both the delta mesh and the composite answer the level interface; the
// composite maps each index to its member mesh.

KPoint3* KMorphDelta::GetVertex(int i) { return GetMesh()->GetVert(i); }

KPoint3* KMorphDelta::GetVertexAtLevel(int i, int level) { return GetMesh()->GetLevelVert(i, level); }

void KMorphDelta::SetVertex(int i, const KPoint3& value) { GetMesh()->SetVert(i, value); }

void KMorphDelta::AddToVertex(int i, const KPoint3& value) { GetMesh()->AddToVert(i, value); }

void KMorphDelta::ClearLevel()
{
    if (KSubdivMeshI* m = GetMesh()) m->ZeroVerts();
}

// With a composite attached the evaluation still lays the tracks and mix targets onto the own
// delta mesh, from which the composite's piece is refreshed afterwards: that mesh is cleared too,
// or the evaluation would add onto what it held before and the lead's work area would grow.
void KMorphDelta::ClearAll()
{
    if (KSubdivMeshI* m = GetMesh()) m->ZeroAllLevels();
    if (meshComp && deltaMesh) deltaMesh->ZeroAllLevels();
}

void KMorphDelta::SetDirty(bool dirty)
{
    if (KSubdivMeshI* m = GetMesh()) m->SetDirty(dirty);
}

// -------------------------------------------------------------- stroke undo

// The undo record indexes the current level of the mesh strokes work on: the composite of a
// multi-mesh sculpt, whose piece 0 (the own mesh) comes first on every level, so that a record
// kept past the composite's end still restores the own part and skips the rest.
void KMorphDelta::PrepareUndo()
{
    if (!deltaMesh) return;
    size_t n = static_cast<size_t>(GetMesh()->GetVertCount());
    if (preStroke.size() != n) preStroke.resize(n);
}

void KMorphDelta::StoreUndoVertex(int i)
{
    if (!deltaMesh || !changedVerts) return;
    // Only vertices that the stroke set-up sized the record for can be kept.
    if (i < 0 || i >= static_cast<int>(preStroke.size())) return;
    if (changedVerts->Insert(i)) preStroke[i] = *GetMesh()->GetVert(i);
}

void KMorphDelta::StoreUndoVertices(const std::vector<int>& verts)
{
    if (!deltaMesh || !changedVerts || verts.empty()) return;
    undoAdded.clear();
    // Each added vertex is listed once, so the copies write disjoint slots;
    // a subdivided level's vertices are read from its arrays.
    const KSubdivMesh::LevelVerts mesh(GetMesh());
    KPoint3* kept = preStroke.data();
    // A long list's new vertices are copied where the workers find them,
    // a part of the index range at a time.
    auto copy = [=](const int32_t* added, uint32_t count) {
        for (uint32_t k = 0; k < count; ++k)
            if (added[k] >= 0) kept[added[k]] = mesh[added[k]];
    };
    if (changedVerts->InsertAll(verts.data(), verts.size(), static_cast<int32_t>(preStroke.size()), undoAdded, copy))
        return;
    const int32_t* added = undoAdded.data();
    // The vertices come in the order the stroke met them, scattered over
    // both arrays: asked for some vertices ahead, their loads overlap.
    const int ahead = 16;
    KParallelFor(static_cast<int>(undoAdded.size()), GetStepCopyRange(undoAdded.size()), [=](int begin, int end) {
        for (int k = begin; k < end; ++k) {
            if (k + ahead < end) {
                __builtin_prefetch(&mesh[added[k + ahead]]);
                __builtin_prefetch(kept + added[k + ahead], 1);
            }
            kept[added[k]] = mesh[added[k]];
        }
    });
}

KMorphDelta::UndoData* KMorphDelta::BuildSnapshot()
{
    UndoData* snapshot = new UndoData();
    GetCountCbk counter;
    changedVerts->ForEach(counter);
    if (counter.count < 1) return snapshot;
    snapshot->entries = static_cast<UndoVert*>(std::malloc(sizeof(UndoVert) * static_cast<size_t>(counter.count)));
    if (!snapshot->entries) {
        snapshot->ok = false;
        return snapshot;
    }
    CopyUndosCbk copier(snapshot->entries, preStroke);
    changedVerts->ForEach(copier);
    snapshot->count = copier.next;
    // What the stroke left, so that its undo can tell whether the work area still holds it.
    const KSubdivMeshI* mesh = GetMesh();
    const int n = mesh->GetVertCount();
    snapshot->after.resize(static_cast<size_t>(snapshot->count));
    for (int32_t k = 0; k < snapshot->count; ++k) {
        const int32_t i = snapshot->entries[k].index;
        snapshot->after[static_cast<size_t>(k)] = i >= 0 && i < n ? *mesh->GetVert(i) : snapshot->entries[k].value;
    }
    return snapshot;
}

void KMorphDelta::PushSnapshot(UndoData* snapshot)
{
    undoList.insert(undoList.begin(), snapshot);
    if (static_cast<int>(undoList.size()) > kMaxUndo) {
        delete undoList.back();
        undoList.pop_back();
    }
}

void KMorphDelta::PushUndo()
{
    if (!deltaMesh || deltaMesh->GetVertCount() == 0) return;
    UndoData* snapshot = BuildSnapshot();
    if (!snapshot->ok) {
        // Out of memory: the history goes, the stroke itself stays.
        delete snapshot;
        ClearUndo();
        snapshot = BuildSnapshot();
        if (!snapshot->ok) {
            delete snapshot;
            snapshot = nullptr;
        }
    }
    if (snapshot) {
        snapshot->before = workArea.Get();
        snapshot->detailRebuilds = detailRebuilds;
        PushSnapshot(snapshot);
    }
    // A stroke that moved a vertex leaves work of its own in the delta.
    GetCountCbk counter;
    changedVerts->ForEach(counter);
    if (counter.count > 0) workArea.On(KWorkArea::Event::Stroke);
    changedVerts->Clear();
}

void KMorphDelta::PushEmptyUndo() { PushSnapshot(new UndoData()); }

bool KMorphDelta::Undo()
{
    if (!deltaMesh || deltaMesh->GetVertCount() == 0 || undoList.empty()) return false;
    UndoData* snapshot = undoList.front();
    undoList.erase(undoList.begin());
    std::unique_ptr<UndoData> kept(snapshot);
    undoneOverKeptDetails = snapshot->detailRebuilds == detailRebuilds;
    bool restored = snapshot->entries != nullptr;
    // An entry beyond the current level cannot belong to it; it is skipped
    // rather than written past the level.
    KSubdivMeshI* mesh = GetMesh();
    int n = mesh->GetVertCount();
    if (restored && !StillHolds(*snapshot)) return false;
    // A rebuild since the stroke changed the finer levels and their details: they go back to what
    // they held before it, which is what they held before the stroke; the entries then put back
    // the vertices the stroke moved.
    if (restored && snapshot->finerBefore && PutBackFinerLevels(*snapshot->finerBefore, snapshot->withLevel))
        undoneOverKeptDetails = true;
    for (int k = 0; restored && k < snapshot->count; ++k) {
        const UndoVert& e = snapshot->entries[k];
        if (e.index >= 0 && e.index < n) mesh->SetVert(e.index, e.value);
    }
    for (const UndoShare& share : snapshot->shares)
        if (share.restore && share.restore(share.entries)) restored = true;
    if (restored && snapshot->before != KWorkArea::State::Unstored) workArea.On(KWorkArea::Event::FirstStrokeUndone);
    // The first stroke over a load's work taken back: the work area holds that work again.
    if (restored && snapshot->before == KWorkArea::State::Loaded) workArea.On(KWorkArea::Event::Loaded);
    return restored;
}

// ------------------------------------------------ finer levels over rebuilds

std::vector<KSubdivMesh*> KMorphDelta::SculptedMeshes() const
{
    std::vector<KSubdivMesh*> meshes;
    if (meshComp)
        for (int m = 0; m < meshComp->GetMeshCount(); ++m) meshes.push_back(meshComp->GetMesh(m));
    else if (deltaMesh)
        meshes.push_back(deltaMesh);
    return meshes;
}

KSubdivMesh** KMorphDelta::DetailSlot(size_t mesh)
{
    if (mesh == 0) return &leaderCache;
    return mesh - 1 < followerCaches.size() ? &followerCaches[mesh - 1] : nullptr;
}

namespace {

// The global vertices [from, to) of a mesh, appended to `out`.
void CopyGlobals(const KSubdivMesh& m, int from, int to, std::vector<KPoint3>& out)
{
    out.reserve(out.size() + static_cast<size_t>(to > from ? to - from : 0));
    for (int i = from; i < to; ++i) out.push_back(m.GetGlobalVert(i));
}

int TopVertCount(const KSubdivMesh& m) { return m.GetLevelCount() > 0 ? m.GetLevelVertCount(m.GetLevelCount() - 1) : 0; }

} // namespace

size_t KMorphDelta::FinerLevels::Bytes() const
{
    size_t bytes = sizeof(FinerLevels) + meshes.capacity() * sizeof(Mesh);
    for (const Mesh& m : meshes) bytes += (m.verts.capacity() + m.detail.capacity()) * sizeof(KPoint3);
    return bytes;
}

size_t KMorphDelta::KeptFinerLevelBytes() const
{
    size_t bytes = 0;
    const FinerLevels* counted = nullptr;
    // Records made before the same rebuild share one copy, and they lie next to each other.
    for (const UndoData* snapshot : undoList)
        if (snapshot->finerBefore && snapshot->finerBefore.get() != counted) {
            counted = snapshot->finerBefore.get();
            bytes += counted->Bytes();
        }
    return bytes;
}

// A stroke on a coarser level moves that level only: until something rebuilds them, the finer
// levels and their details are what they were before every stroke on the list. The first rebuild
// after a stroke would lose that, and the stroke's undo could only rebuild them again from the level
// it puts back, which does not give them back bit for bit. So the first rebuild after a stroke keeps
// them once, for all the records that have no copy yet; the copy goes with the last record holding
// it.
KMorphDelta::UndoData* KMorphDelta::KeepFinerLevels()
{
    UndoData* newest = nullptr;
    for (UndoData* snapshot : undoList)
        if (snapshot->entries) {
            newest = snapshot;
            break;
        }
    // A work area that no longer holds the newest stroke (an operation filled it) has no stroke
    // left to undo over the rebuild.
    if (!newest || !StillHolds(*newest)) return nullptr;
    // The newest stroke needs a copy with its level as the rebuild finds it; the others only one of
    // the finer levels, which an older copy gives as well.
    if (newest->withLevel) return newest;
    std::shared_ptr<FinerLevels> kept;
    try {
        kept = std::make_shared<FinerLevels>();
        const std::vector<KSubdivMesh*> meshes = SculptedMeshes();
        bool finer = false;
        for (size_t k = 0; k < meshes.size(); ++k) {
            FinerLevels::Mesh part;
            if (const KSubdivMesh* m = meshes[k]; m && m->GetLevelCount() > 0) {
                const int nv = TopVertCount(*m);
                part.from = m->GetLevelVertCount(m->GetCurrentLevel());
                CopyGlobals(*m, 0, nv, part.verts);
                KSubdivMesh** slot = DetailSlot(k);
                part.cached = slot && *slot;
                if (part.cached) CopyGlobals(**slot, 0, TopVertCount(**slot), part.detail);
                finer = finer || part.from < nv || part.cached;
            }
            kept->meshes.push_back(std::move(part));
        }
        // At the top level there is nothing finer to keep, and nothing to rebuild.
        if (!finer) return newest;
    } catch (const std::bad_alloc&) {
        // Out of memory: those strokes' undo rebuilds the finer levels instead.
        return newest;
    }
    newest->finerBefore = kept;
    newest->withLevel = true;
    for (UndoData* snapshot : undoList)
        if (snapshot->entries && !snapshot->finerBefore) snapshot->finerBefore = kept;
    return newest;
}

void KMorphDelta::NoteLeft(UndoData& snapshot) const
{
    if (snapshot.after.size() != static_cast<size_t>(snapshot.count)) return;
    const KSubdivMeshI* mesh = GetMesh();
    const int n = mesh->GetVertCount();
    for (int32_t k = 0; k < snapshot.count; ++k)
        if (const int32_t i = snapshot.entries[k].index; i >= 0 && i < n) snapshot.after[static_cast<size_t>(k)] = *mesh->GetVert(i);
}

bool KMorphDelta::PutBackFinerLevels(const FinerLevels& kept, bool withLevel)
{
    const std::vector<KSubdivMesh*> meshes = SculptedMeshes();
    // A record kept past the end of a multi-mesh composite holds the own mesh first.
    const size_t count = meshComp ? kept.meshes.size() : std::min<size_t>(kept.meshes.size(), 1);
    if (meshes.size() != count) return false;
    for (size_t k = 0; k < count; ++k) {
        const FinerLevels::Mesh& part = kept.meshes[k];
        const KSubdivMesh* m = meshes[k];
        if (!m || m->GetLevelCount() < 1 || m->GetLevelVertCount(m->GetCurrentLevel()) != part.from ||
            TopVertCount(*m) != static_cast<int>(part.verts.size()))
            return false;
        KSubdivMesh** slot = DetailSlot(k);
        if (part.cached && (!slot || (*slot && TopVertCount(**slot) != static_cast<int>(part.detail.size()))))
            return false;
    }
    for (size_t k = 0; k < count; ++k) {
        const FinerLevels::Mesh& part = kept.meshes[k];
        KSubdivMesh* m = meshes[k];
        for (size_t i = withLevel ? 0 : static_cast<size_t>(part.from); i < part.verts.size(); ++i)
            m->SetGlobalVert(static_cast<int>(i), part.verts[i]);
        KSubdivMesh** slot = DetailSlot(k);
        if (!slot) continue;
        if (!part.cached) {
            delete *slot;
            *slot = nullptr;
            continue;
        }
        if (!*slot) *slot = new KSubdivMesh(*m, false);
        for (size_t i = 0; i < part.detail.size(); ++i) (*slot)->SetGlobalVert(static_cast<int>(i), part.detail[i]);
    }
    return true;
}

bool KMorphDelta::StillHolds(const UndoData& snapshot) const
{
    if (snapshot.after.size() != static_cast<size_t>(snapshot.count)) return true;
    const KSubdivMeshI* mesh = GetMesh();
    const int n = mesh->GetVertCount();
    for (int32_t k = 0; k < snapshot.count; ++k) {
        const int32_t i = snapshot.entries[k].index;
        if (i < 0 || i >= n) continue;
        const KPoint3& now = *mesh->GetVert(i);
        const KPoint3& left = snapshot.after[static_cast<size_t>(k)];
        // Room for the rounding of a level's values laid back from the others.
        const float room = 1e-5f * (1.0f + std::fabs(left.x) + std::fabs(left.y) + std::fabs(left.z));
        if (std::fabs(now.x - left.x) > room || std::fabs(now.y - left.y) > room || std::fabs(now.z - left.z) > room)
            return false;
    }
    return true;
}

void KMorphDelta::SplitUndo(const std::function<ShareRestore(int piece)>& restoreOf)
{
    if (!meshComp || undoList.empty()) return;
    const int pieces = meshComp->GetMeshCount();
    std::vector<ShareRestore> restores(static_cast<size_t>(pieces > 0 ? pieces : 0));
    for (int m = 1; m < pieces; ++m) restores[static_cast<size_t>(m)] = restoreOf(m);
    for (UndoData* snapshot : undoList) {
        if (!snapshot->entries) continue;
        std::vector<std::vector<UndoVert>> parts(restores.size());
        int32_t kept = 0;
        for (int32_t k = 0; k < snapshot->count; ++k) {
            const UndoVert& e = snapshot->entries[k];
            int m = 0, local = 0;
            if (!meshComp->GetVertEntry(e.index, m, local) || m <= 0 || m >= pieces) {
                // Piece 0 keeps its index: the own mesh's vertices come first on every level.
                if (static_cast<size_t>(k) < snapshot->after.size())
                    snapshot->after[static_cast<size_t>(kept)] = snapshot->after[static_cast<size_t>(k)];
                snapshot->entries[kept++] = e;
                continue;
            }
            parts[static_cast<size_t>(m)].push_back({local, e.value});
        }
        snapshot->count = kept;
        if (snapshot->after.size() > static_cast<size_t>(kept)) snapshot->after.resize(static_cast<size_t>(kept));
        for (int m = 1; m < pieces; ++m)
            if (restores[static_cast<size_t>(m)] && !parts[static_cast<size_t>(m)].empty())
                snapshot->shares.push_back({restores[static_cast<size_t>(m)], std::move(parts[static_cast<size_t>(m)])});
    }
}

void KMorphDelta::ClearUndo()
{
    for (UndoData* snapshot : undoList) delete snapshot;
    undoList.clear();
}

// ---------------------------------------------------- full-resolution mesh

void KMorphDelta::KeepFullRes()
{
    if (!deltaMesh) return;
    delete fullResMesh;
    fullResMesh = new KSubdivMesh(*deltaMesh, false);
    evaluated = false;
}

void KMorphDelta::ReleaseFullRes()
{
    if (!fullResMesh) return;
    if (deltaMesh)
        deltaMesh->Assign(*fullResMesh);
    else
        deltaMesh = new KSubdivMesh(*fullResMesh, false);
    delete fullResMesh;
    fullResMesh = nullptr;
    evaluated = false;
    workArea.On(KWorkArea::Event::Fill);
    meshComp = nullptr;
}

// -------------------------------------------------------------- level stack

bool KMorphDelta::DeleteTopLevel()
{
    ClearUndo();
    if (!deltaMesh) return false;
    return deltaMesh->RemoveTopLevel();
}

bool KMorphDelta::SubdivideRegion(const KSubdivRegion& region, bool smooth, bool keepOpenEdges)
{
    ClearUndo();
    if (!deltaMesh) return false;
    return deltaMesh->SubdivideRegion(region, smooth, keepOpenEdges);
}

// -------------------------------------------------------------- persistence

int KMorphDelta::Write(KChunkStream& s) const
{
    int rc;
    if ((rc = s.BeginChunk(kTag))) return rc;
    if (deltaMesh) {
        if ((rc = s.BeginChunk(kTagMesh))) return rc;
        if ((rc = deltaMesh->Write(s))) return rc;
        if ((rc = s.EndChunk())) return rc;
    }
    // Strokes are held in the delta mesh: without one there are none to mark. A load's work is
    // marked 2, which a reader that knows only strokes takes as strokes: it keeps it all the same.
    const KWorkArea::State state = workArea.Get();
    const bool marked = state == KWorkArea::State::Unstored || state == KWorkArea::State::Loaded;
    if (deltaMesh && marked && (rc = s.WriteMemberInt(kTagUnstoredWork, state == KWorkArea::State::Loaded ? 2 : 1)))
        return rc;
    return s.EndChunk();
}

int KMorphDelta::Read(KChunkStream& s)
{
    // Older files, and a delta whose strokes a shape holds, write no mark.
    workArea.Restore(KWorkArea::State::Filled);
    bool marked = false, meshRead = false;
    const int rc = s.ReadObject(kTag, [&](uint16_t tag) -> int {
        switch (tag) {
        case kTagUnstoredWork: {
            int32_t unstored = 0;
            const int rc = s.ReadInt(unstored);
            if (rc == 0)
                workArea.Restore(unstored == 0   ? KWorkArea::State::Filled
                                 : unstored == 2 ? KWorkArea::State::Loaded
                                                 : KWorkArea::State::Unstored);
            marked = true;
            return rc;
        }
        case kTagOldMesh: {
            // Older files hold a single-level mesh.
            delete deltaMesh;
            KMesh plain;
            int rc = plain.Read(s);
            deltaMesh = new KSubdivMesh(plain);
            meshRead = true;
            return rc;
        }
        case kTagMesh:
            if (!deltaMesh) deltaMesh = new KSubdivMesh();
            meshRead = true;
            return deltaMesh->Read(s);
        default:
            return KChunkStream::kUnknownMember;
        }
    });
    // The mark is written only beside a mesh (no file before it has one): a mark alone is what is
    // left of a damaged chunk, not an older delta without a mesh.
    if (rc == 0 && marked && !meshRead) return KChunkStream::kErrValue;
    return rc;
}

} // namespace DorvantaSDK
