/*
 * Holds the sparse offsets and colours of one morph target and carries them through level changes,
 * copying and chunk storage. Each store is a map from vertex to a place in a packed value list,
 * with -1 for a vertex that has no value; map and list must change together. Level changes spread
 * the sparse deltas over a full subdivided mesh, turn them from tangent into object space with
 * frames of the target's own shape, change the level, turn them back and refill the stores.
 * Loading and sculpt copying go through the owner node.
 */
#include "core/morph/KMorphTarget.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/foundation/KChunkStream.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KParallelFor.h"
#include "core/subdiv/KColorDelta.h"
#include "core/morph/KJoint.h"
#include "core/morph/KMorphTargetVisitors.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KTopoCaches.h"

namespace DorvantaSDK {

namespace {

// Vertex indices read from a stream beyond this are not believed: node files
// and scenes come from outside, and a huge index would make the reader grow
// a map to match it.
const int32_t kMaxStoredIndex = 1 << 28;

char* CopyName(const char* text)
{
    // Null stays null, while an empty text gives an empty string. The block is zeroed and longer
    // than the text, which ends the copy without a further write. The caller frees it with free.
    if (!text) return nullptr;
    size_t n = std::strlen(text);
    char* copy = static_cast<char*>(std::calloc(n + 5, 1));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

bool IsZero(const KPoint3& p) { return p.x == 0.0f && p.y == 0.0f && p.z == 0.0f; }

// Points slot index of a store at a newly appended value, growing the map.
template <class T>
void AppendEntry(std::vector<int>& map, std::vector<T>& values, int index, const T& value)
{
    // With a map of 3 slots, index 5 grows it to 6: slots 3 and 4 get -1 and slot 5 points at the
    // value about to be pushed. The index must not be negative.
    if (index >= static_cast<int>(map.size())) map.resize(static_cast<size_t>(index) + 1, -1);
    map[index] = static_cast<int>(values.size());
    values.push_back(value);
}

// The values of vertices 0 .. n - 1 of `offsets` that are not zero, appended to `values` in
// vertex order, `map` assigned n slots pointing at them (-1 for a zero value): the store one
// append after another makes, counted and then written at their places by ranges of vertices on
// the workers (a million vertices a store, twice over).
void StoreNonZero(const KSubdivMesh& offsets, int n, std::vector<int>& map, std::vector<KPoint3>& values)
{
    map.assign(static_cast<size_t>(n > 0 ? n : 0), -1);
    if (n <= 0) return;
    const int kGrain = 16384;
    const int ranges = std::max(KParallelRangeCount(n, kGrain), 1);
    // Range r leaves its count in slot r + 1, so that the running sum turns slot r into the place
    // where range r starts. With an empty list and counts 3, 0 and 2 the slots go from 0, 3, 0, 2
    // to 0, 3, 3, 5, and the third range writes places 3 and 4.
    std::vector<size_t> place(static_cast<size_t>(ranges) + 1, 0);
    KParallelRanges(n, kGrain, [&](int r, int begin, int end) {
        size_t k = 0;
        for (int i = begin; i < end; ++i) k += IsZero(offsets.GetGlobalVert(i)) ? 0 : 1;
        place[static_cast<size_t>(r) + 1] = k;
    });
    // Starting from the current size keeps values already in the list; a caller that wants a fresh
    // store clears the list first, because the map is rebuilt either way.
    place[0] = values.size();
    for (int r = 0; r < ranges; ++r) place[static_cast<size_t>(r) + 1] += place[static_cast<size_t>(r)];
    values.resize(place[static_cast<size_t>(ranges)]);
    // This pass must use the same n and grain as the count, so that each range meets its own
    // starting place. The ranges write separate slots and places and need no lock.
    KParallelRanges(n, kGrain, [&](int r, int begin, int end) {
        size_t at = place[static_cast<size_t>(r)];
        for (int i = begin; i < end; ++i) {
            const KPoint3& v = offsets.GetGlobalVert(i);
            if (IsZero(v)) continue;
            map[static_cast<size_t>(i)] = static_cast<int>(at);
            values[at++] = v;
        }
    });
}

// Keeps, in ascending vertex order, the values of the slots below n and
// sizes the map to n. The stores hold their values in ascending vertex
// order, so the kept slots already point at the first values.
template <class T>
void CropStore(std::vector<int>& map, std::vector<T>& values, int n)
{
    // A map of 0, -1, 1, 2 cropped to 3 keeps two values and the map 0, -1, 1. Out of order it
    // would fail: a map of 2, 0, 1 cropped to 1 keeps one value, yet slot 0 would still point at
    // place 2.
    std::vector<T> kept;
    int limit = n < static_cast<int>(map.size()) ? n : static_cast<int>(map.size());
    for (int i = 0; i < limit; ++i)
        if (map[i] != -1) kept.push_back(values[map[i]]);
    map.resize(static_cast<size_t>(n), -1);
    values.swap(kept);
}

KQuadLevelTopoCache* CacheAt(KTopoCaches* caches, int k)
{
    // A cache of another kind comes back as null, as does a missing list, so callers need one test
    // before they use it.
    return caches ? dynamic_cast<KQuadLevelTopoCache*>(caches->GetCache(k)) : nullptr;
}

KQuadLevelTopoCache* LastCache(KTopoCaches* caches)
{
    return caches && caches->GetCount() > 0 ? CacheAt(caches, caches->GetCount() - 1) : nullptr;
}

// Re-makes the newest level from its cache (the level below it is in place). A shape (a surface
// the frames are built on) is smoothed onto the new level like the object's mesh; offsets are
// spread over it without smoothing, as the work area's are, so that a stored shape loaded after a
// level is added gives what the work area shows after the same change.
void ResubdivideLast(KSubdivMesh& mesh, KTopoCaches* caches)
{
    // With no quad cache at the end of the list the mesh stays as it is and no error is reported.
    if (KQuadLevelTopoCache* cache = LastCache(caches)) mesh.ResubdivideQuads(cache, false);
}

void SpreadOffsetsOntoLast(KSubdivMesh& offsets, KTopoCaches* caches)
{
    if (KQuadLevelTopoCache* cache = LastCache(caches)) offsets.ResubdivideQuads(cache, true);
}

void RemoveLevelsAbove(KSubdivMesh& mesh, int keep)
{
    // keep is a level index, not a count: with four levels and keep 0, three levels go and the
    // cage is left. The break ends the loop if the mesh refuses to drop a level.
    while (mesh.GetLevelCount() > keep + 1)
        if (!mesh.RemoveTopLevel()) break;
}

void AddOffsets(KSubdivMesh& shape, const KSubdivMesh& offsets)
{
    // The limit comes from the shape, so offsets may carry more levels than it, as in
    // DeleteTopLevelXfn, but must not carry fewer vertices.
    int n = morphdetail::LevelVertLimit(&shape, shape.GetLevelCount(), nullptr);
    for (int i = 0; i < n; ++i) shape.AddToGlobalVert(i, offsets.GetGlobalVert(i));
}

// Frames are handed back with the direction their owner gave them.
class DirectionScope {
public:
    DirectionScope(KMeshBasesUV2* bases, int direction) : bases(bases), saved(bases->GetInverseMode())
    {
        bases->SetInverseMode(direction);
    }
    ~DirectionScope() { bases->SetInverseMode(saved); }

private:
    KMeshBasesUV2* bases;
    int saved;
};

// Turns every vertex of the mesh's finest level by the frames.
void TurnByFrames(KSubdivMesh& mesh, KMeshBasesUV2* frames, int direction)
{
    // Direction 0 takes tangent offsets into object space and 1 takes them back. A level change
    // needs both, each with frames built for the level the mesh has at that moment.
    DirectionScope scope(frames, direction);
    mesh.ApplyBases(frames, nullptr, -1);
}

// Adds the neutral's offsets to a target's shape, turned into object space
// with the frames of that shape: the posed shape whose frames hold a pose's
// offsets.
void PoseShape(KSubdivMesh& shape, const KSubdivMesh& neutralOffsets, KMeshBasesUV2* objectBases)
{
    // Works on a copy, so the caller's neutral stays in tangent space. The frames must be built
    // before the offsets are added, since they belong to the unposed shape; objectBases supplies
    // just the UV source.
    KSubdivMesh offsets(neutralOffsets, false);
    KMeshBasesUV2 frames(&shape, objectBases->GetUVSource(), 0);
    TurnByFrames(offsets, &frames, 0);
    AddOffsets(shape, offsets);
}

} // namespace

KMorphTarget::KMorphTarget(KNode* owner_, int baseVertCount_)
    : owner(owner_), name(nullptr), baseVertCount(baseVertCount_), defaultColor(true), baseVerts(nullptr)
{
}

KMorphTarget::KMorphTarget(KNode* owner_, const char* name_, int baseVertCount_)
    : owner(owner_), name(CopyName(name_)), baseVertCount(baseVertCount_), defaultColor(true), baseVerts(nullptr)
{
}

KMorphTarget::KMorphTarget(const KMorphTarget& other)
    : owner(other.owner),
      name(CopyName(other.name)),
      baseVertCount(0),
      defaultColor(true),
      baseVerts(nullptr),
      deltaMap(other.deltaMap),
      deltas(other.deltas),
      proxyMap(other.proxyMap),
      proxyDeltas(other.proxyDeltas),
      colorMap(other.colorMap),
      colorDeltas(other.colorDeltas)
{
    // The count is taken over only together with the positions. If the source has none, or the
    // allocation fails, the copy keeps a count of 0 and no reader expects positions that are not
    // there. The swatch and the joints are not copied.
    if (other.baseVerts && other.baseVertCount > 0) {
        size_t bytes = sizeof(KPoint3) * static_cast<size_t>(other.baseVertCount);
        baseVerts = static_cast<KPoint3*>(std::malloc(bytes));
        if (baseVerts) {
            std::memcpy(baseVerts, other.baseVerts, bytes);
            baseVertCount = other.baseVertCount;
        }
    }
}

KMorphTarget::~KMorphTarget()
{
    std::free(name);
    std::free(baseVerts);
}

KTargetType KMorphTarget::GetType() const { return eTargetMorph; }

void KMorphTarget::SetColor(const KPoint3& swatch)
{
    color = swatch;
    defaultColor = false;
}

void KMorphTarget::SetName(const char* text)
{
    // Copying before freeing lets the text point into the current name. A null text removes the
    // name.
    char* copy = CopyName(text);
    std::free(name);
    name = copy;
}

void KMorphTarget::Clear()
{
    ClearGeometry();
    ClearColors();
}

void KMorphTarget::ClearGeometry()
{
    // The maps keep their length and are filled with -1, because a slot left as it was would point
    // into an emptied list. Base positions, name and colours stay.
    deltas.clear();
    proxyDeltas.clear();
    std::fill(deltaMap.begin(), deltaMap.end(), -1);
    std::fill(proxyMap.begin(), proxyMap.end(), -1);
}

void KMorphTarget::ClearColors()
{
    colorDeltas.clear();
    std::fill(colorMap.begin(), colorMap.end(), -1);
}

void KMorphTarget::DeleteJoints()
{
    for (KJoint* joint : joints) delete joint;
    joints.clear();
}

// ------------------------------------------------------------------ visiting

void KMorphTarget::Traverse(NodeCallback& visitor, int, int count)
{
    const std::vector<int>* map = nullptr;
    bool limited = true;
    switch (visitor.GetType()) {
    case eGeometryVisitor:
        // The proxy store covers the cage, so the vertex limit passed by the caller does not apply
        // to it and its whole map is walked.
        if (visitor.UseProxy()) {
            map = &proxyMap;
            limited = false;
        } else {
            map = &deltaMap;
        }
        break;
    case eColorVisitor:
        map = &colorMap;
        break;
    default:
        return;
    }
    int n = static_cast<int>(map->size());
    // A count of -1 means no limit. With 1000 slots and a count of 250, vertices 0 to 249 are
    // looked at; a count beyond the map changes nothing.
    if (limited && count != -1 && count < n) n = count;
    for (int i = 0; i < n; ++i) {
        if ((*map)[i] == -1) continue;
        // A visitor ends the walk by answering true. Traverse returns nothing, so a visitor has to
        // keep its own result or error, as the colour writer does in Write.
        if (visitor.Operate(i, *this)) return;
    }
}

// -------------------------------------------------------- applying, filling

int KMorphTarget::ApplyToMesh(KMesh* mesh)
{
    ApplyToMeshCallback apply(mesh);
    Traverse(apply, 1, -1);
    return apply.applied;
}

int KMorphTarget::ApplyToMesh(KSubdivMesh* mesh)
{
    // A store longer than the mesh is cut here, so a target made at a finer level can be added to
    // a coarser mesh.
    const int n = std::min(static_cast<int>(deltaMap.size()), mesh->GetVertCount());
    std::atomic<int> applied(0);
    KParallelFor(n, 65536, [&](int begin, int end) {
        // Each range counts locally and adds its total once, which keeps the workers from
        // contending for the counter at each vertex. Relaxed order is enough because the mesh
        // vertices are split between ranges and the sum is read after the loop.
        int added = 0;
        for (int i = begin; i < end; ++i) {
            const int k = deltaMap[size_t(i)];
            if (k == -1) continue;
            *mesh->GetVert(i) += deltas[size_t(k)];
            ++added;
        }
        applied.fetch_add(added, std::memory_order_relaxed);
    });
    // The walk's additions leave the mesh changed, as each of them would.
    if (applied.load() > 0) mesh->SetDirty(true);
    return applied.load();
}

void KMorphTarget::CopyToSubdivMesh(KSubdivMesh* mesh) const
{
    // Vertices without a delta are skipped below, so the mesh has to be zero first or they would
    // keep older offsets.
    mesh->ZeroAllLevels();
    const int count = morphdetail::LevelVertLimit(mesh, mesh->GetLevelCount(), nullptr);
    const int n = std::min(static_cast<int>(deltaMap.size()), count);
    KParallelFor(n, 65536, [&](int begin, int end) {
        for (int i = begin; i < end; ++i)
            if (deltaMap[size_t(i)] != -1) mesh->SetGlobalVert(i, deltas[size_t(deltaMap[size_t(i)])]);
    });
}

int KMorphTarget::ApplyToMesh2(KMesh* source, KMesh* dest)
{
    ApplyToMeshCallback2 apply(source, dest);
    Traverse(apply, 1, -1);
    return apply.visited;
}

void KMorphTarget::StoreProxyFrom(KSubdivMesh* offsets)
{
    // StoreNonZero appends to the list but rebuilds the map, so the old values must go first.
    // Level 0 is the cage, and its offsets are the first ones in the global vertex order.
    proxyDeltas.clear();
    StoreNonZero(*offsets, offsets->GetLevelVertCount(0), proxyMap, proxyDeltas);
}

bool KMorphTarget::SetFromSubdivMesh(KSubdivMesh* offsets)
{
    // Tested before anything is cleared, so a refused mesh leaves the target unchanged.
    if (!offsets || offsets->GetLevelVertCount(0) == 0) return false;
    ClearGeometry();
    StoreNonZero(*offsets, morphdetail::LevelVertLimit(offsets, offsets->GetLevelCount(), nullptr), deltaMap, deltas);
    StoreProxyFrom(offsets);
    // A target made from a sculpt always holds a delta, even a zero one.
    if (deltas.empty()) AppendEntry(deltaMap, deltas, 0, KPoint3());
    return true;
}

bool KMorphTarget::SetProxyFromSubdivMesh(KSubdivMesh* offsets)
{
    if (!offsets || offsets->GetLevelVertCount(0) == 0) return false;
    StoreProxyFrom(offsets);
    return true;
}

bool KMorphTarget::SetProxyOverDeltas(KSubdivMesh* offsets)
{
    // Unlike SetProxyFromSubdivMesh, this gives a vertex that has a delta a proxy entry even when
    // its cage offset is zero. If vertex 4 has a delta and vertex 5 has none, and both cage
    // offsets are zero, slot 4 gets a zero entry and slot 5 stays -1. The deltas are only read.
    if (!offsets || offsets->GetLevelVertCount(0) == 0) return false;
    const int n = offsets->GetLevelVertCount(0);
    proxyMap.assign(static_cast<size_t>(n), -1);
    proxyDeltas.clear();
    for (int i = 0; i < n; ++i) {
        const KPoint3& v = offsets->GetGlobalVert(i);
        const bool holds = static_cast<size_t>(i) < deltaMap.size() && deltaMap[static_cast<size_t>(i)] != -1;
        if (holds || !IsZero(v)) AppendEntry(proxyMap, proxyDeltas, i, v);
    }
    return true;
}

bool KMorphTarget::SetBaseVertsFromMesh(KSubdivMesh* mesh)
{
    if (!mesh) return false;
    int n = mesh->GetLevelVertCount(0);
    // The cage must match the expected count exactly. An existing block can then be refilled in
    // place, as it holds at least baseVertCount positions.
    if (n == 0 || n != baseVertCount) return false;
    if (!baseVerts) {
        baseVerts = static_cast<KPoint3*>(std::malloc(sizeof(KPoint3) * static_cast<size_t>(n)));
        if (!baseVerts) return false;
    }
    for (int i = 0; i < n; ++i) baseVerts[i] = *mesh->GetLevelVert(i, 0);
    return true;
}

bool KMorphTarget::SetBaseVerts(const KPoint3* positions, int count)
{
    if (!positions || count <= 0) return false;
    // Everything else reads baseVertCount positions from the block (the
    // writer, the copy, the level code), so it never holds fewer than that;
    // positions the caller did not give are zero.
    size_t entries = static_cast<size_t>(count > baseVertCount ? count : baseVertCount);
    KPoint3* copy = static_cast<KPoint3*>(std::calloc(entries, sizeof(KPoint3)));
    if (!copy) return false;
    std::memcpy(copy, positions, sizeof(KPoint3) * static_cast<size_t>(count));
    // The old block is freed after the copy, so positions may point into it and a failed
    // allocation keeps it. baseVertCount does not change: with a count of 100, 80 positions give
    // 20 zeros at the end, and 120 positions are all held though readers use the first 100.
    std::free(baseVerts);
    baseVerts = copy;
    return true;
}

bool KMorphTarget::TakeOwnerRestVerts()
{
    KMeshObject* object = owner ? owner->GetMeshObject() : nullptr;
    // An owner without a mesh object counts as success and leaves the base positions alone; an
    // object that has no rest positions makes SetBaseVerts answer false.
    if (!object) return true;
    int count = 0;
    const KPoint3* rest = object->GetRestVerts(count);
    return SetBaseVerts(rest, count);
}

bool KMorphTarget::CopyFromNode(KMeshBasesUV2* bases)
{
    if (!owner) return false;
    const bool ok = owner->CopyDeltaToTarget(this, bases);
    // The rest positions are taken even when the delta copy failed. Writing ok first would skip
    // that call through short-circuiting.
    return TakeOwnerRestVerts() && ok;
}

void KMorphTarget::ResetDeltaStore(int n)
{
    // First half of a manual fill: this sizes the map, then AppendDelta adds the values. Call
    // AppendDelta in ascending vertex order, since CropStore depends on it.
    deltas.clear();
    deltaMap.assign(static_cast<size_t>(n > 0 ? n : 0), -1);
}

void KMorphTarget::AppendDelta(int vertex, const KPoint3& d)
{
    // The map does not grow here, so a vertex outside the size given to ResetDeltaStore is dropped
    // silently.
    if (vertex < 0 || vertex >= static_cast<int>(deltaMap.size())) return;
    deltaMap[vertex] = static_cast<int>(deltas.size());
    deltas.push_back(d);
}

void KMorphTarget::SetZeroGeometry(int finestCount, int baseCount)
{
    // One zero entry at vertex 0 makes the target hold geometry that moves nothing, which differs
    // from an empty target. Counts below 1 still give the one slot that entry needs.
    deltas.assign(1, KPoint3());
    deltaMap.assign(static_cast<size_t>(finestCount > 1 ? finestCount : 1), -1);
    deltaMap[0] = 0;
    proxyDeltas.assign(1, KPoint3());
    proxyMap.assign(static_cast<size_t>(baseCount > 1 ? baseCount : 1), -1);
    proxyMap[0] = 0;
}

void KMorphTarget::SetZeroColors(int finestCount)
{
    // The single entry has alpha 0, so the colour store is not empty although it paints nothing.
    colorDeltas.assign(1, KPoint4(0, 0, 0, 0));
    colorMap.assign(static_cast<size_t>(finestCount > 1 ? finestCount : 1), -1);
    colorMap[0] = 0;
}

bool KMorphTarget::LoadToNode()
{
    if (!owner) return false;
    return owner->LoadTargetToDelta(this);
}

bool KMorphTarget::LoadToNodeEx(KMeshBasesUV2* bases)
{
    if (!owner) return false;
    return owner->LoadTargetToDeltaXfnEx(this, bases);
}

// ------------------------------------------------------------- level changes

bool KMorphTarget::CropVerts(int n)
{
    if (!HasDeltas()) return true;
    if (n < 0) n = 0;
    CropStore(deltaMap, deltas, n);
    // The delta map is sized to n exactly, whereas a colour map shorter than n is left alone
    // because CropStore would lengthen it.
    if (!colorMap.empty() && n < static_cast<int>(colorMap.size())) CropStore(colorMap, colorDeltas, n);
    return true;
}

KSubdivMesh* KMorphTarget::MakeShape(const KSubdivMesh& like, KTopoCaches* caches, int levels) const
{
    // The caller owns the result. It starts as a copy of like, is stripped to the cage, takes the
    // target's base positions and is smoothed up again, so that its frames follow this target's
    // own form. Without base positions the cage of like is used. levels counts the steps above the
    // cage: pass 2 for a mesh of three levels.
    KSubdivMesh* shape = new KSubdivMesh(like, false);
    int kind = shape->GetSubdivKind();
    RemoveLevelsAbove(*shape, 0);
    if (baseVerts) {
        int n = shape->GetLevelVertCount(0);
        if (n > baseVertCount) n = baseVertCount;
        for (int i = 0; i < n; ++i) shape->SetGlobalVert(i, baseVerts[i]);
    }
    if (kind == eLayerQuad)
        for (int k = 0; k < levels; ++k)
            if (KQuadLevelTopoCache* cache = CacheAt(caches, k)) shape->ResubdivideQuads(cache, false);
    return shape;
}

bool KMorphTarget::CropFinestLevel(const KSubdivMesh& objectMesh)
{
    int levels = objectMesh.GetLevelCount();
    if (levels <= 1) return true;
    // A cube cage subdivided twice has 8, 26 and 98 vertices. With these three levels the call
    // crops to 26, and the values of vertices 26 to 97 go.
    return CropVerts(objectMesh.GetLevelVertCount(levels - 2));
}

bool KMorphTarget::TakeOffsets(KSubdivMesh* work, KSubdivMesh* shape)
{
    // Takes ownership of both meshes and deletes them; callers must not touch them afterwards. The
    // shape is passed in just to be released.
    ClearGeometry();
    SetFromSubdivMesh(work);
    delete work;
    delete shape;
    return true;
}

KSubdivMesh* KMorphTarget::MakeWork(const KSubdivMesh& like)
{
    // Spreads the sparse deltas over a mesh with the levels of like, for steps that need a full
    // level structure. The caller owns it and either hands it to TakeOffsets or deletes it.
    KSubdivMesh* work = new KSubdivMesh(like, false);
    CopyToSubdivMeshCallback copy(work);
    Traverse(copy, 1, -1);
    return work;
}

bool KMorphTarget::Subdivide(KSubdivMesh* scratch, KTopoCaches* caches)
{
    if (!HasDeltas()) return true;
    // The scratch mesh arrives with the new level already on it. That level is dropped and made
    // again from the last cache, so it receives offsets spread from the level below. No frames are
    // involved: the stored values are spread as they are.
    CopyToSubdivMeshCallback copy(scratch);
    Traverse(copy, 1, -1);
    scratch->RemoveTopLevel();
    SpreadOffsetsOntoLast(*scratch, caches);
    ClearGeometry();
    SetFromSubdivMesh(scratch);
    return true;
}

bool KMorphTarget::SubdivideXfn(KSubdivMesh* scratch, KMeshBasesUV2* objectBases, KTopoCaches* caches,
                                KSubdivMesh** shapeOut)
{
    if (!HasDeltas()) return true;
    // Refilling the target from the mesh also recomputes the proxy from level 0. Adding a level
    // must not alter the cage offsets, so they are saved here and put back at the end.
    KeptCage cage = KeepCage();
    // Has to come before MakeShape, which otherwise would build the frames on the cage of the
    // scratch mesh instead of the object's.
    TakeBaseVertsIfNone(objectBases);
    // Brings the scratch mesh back to the old level count, on which the stored deltas and their
    // frames are based. With three levels including the new one, two remain and the shape gets one
    // step above its cage.
    scratch->RemoveTopLevel();
    KSubdivMesh* shape = MakeShape(*scratch, caches, scratch->GetLevelCount() - 1);
    // The caller owns this copy, which shows the shape before the new level. The early return
    // above leaves the pointer unset, so it should be initialised by the caller.
    if (shapeOut) *shapeOut = new KSubdivMesh(*shape, false);

    CopyToSubdivMeshCallback copy(scratch);
    Traverse(copy, 1, -1);
    KMeshBasesUV2* frames = nullptr;
    if (objectBases) {
        frames = new KMeshBasesUV2(shape, objectBases->GetUVSource(), 0);
        // Tangent values of neighbouring vertices refer to different axes and cannot be spread
        // between them. In object space they share one set of axes.
        TurnByFrames(*scratch, frames, 0);
    }
    if (caches) SpreadOffsetsOntoLast(*scratch, caches);
    if (frames) {
        if (caches) ResubdivideLast(*shape, caches);
        // The old frames describe the shape before the new level. The spread offsets need frames
        // of the refined shape to return to tangent space, so the shape is subdivided first and
        // the frames are built anew.
        delete frames;
        frames = new KMeshBasesUV2(shape, objectBases->GetUVSource(), 0);
        TurnByFrames(*scratch, frames, 1);
        delete frames;
    }
    ClearGeometry();
    SetFromSubdivMesh(scratch);
    PutBackCage(std::move(cage));
    delete shape;
    return true;
}

void KMorphTarget::TakeBaseVertsIfNone(KMeshBasesUV2* objectBases)
{
    // Positions the target already has are kept. Otherwise the object's cage stands in, read from
    // level 0 of its bases.
    if (baseVerts || !objectBases) return;
    const int n = objectBases->GetLevelVertCount(0);
    std::vector<KPoint3> cage(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) cage[static_cast<size_t>(i)] = *objectBases->GetLevelVert(i, 0);
    SetBaseVerts(cage.data(), n);
}

bool KMorphTarget::SubdivideXfnPosed(KSubdivMesh* oldNeutral, KSubdivMesh* newNeutral, KMeshBasesUV2* objectBases,
                                     KTopoCaches* caches)
{
    if (!HasDeltas()) return true;
    // Unlike SubdivideXfn, this does not borrow a cage from the object: a target without base
    // positions is refused and left unchanged.
    if (!baseVerts) return false;
    KeptCage cage = KeepCage();
    KSubdivMesh* shape = MakeShape(*oldNeutral, caches, oldNeutral->GetLevelCount() - 1);
    KSubdivMesh* work = MakeWork(*oldNeutral);
    if (objectBases) {
        // The pose goes onto a copy, because the plain shape is subdivided below and then posed
        // again with the new neutral. oldNeutral must have the levels from before the change and
        // newNeutral those from after it.
        KSubdivMesh posedOld(*shape, false);
        PoseShape(posedOld, *oldNeutral, objectBases);
        KMeshBasesUV2 frames(&posedOld, objectBases->GetUVSource(), 0);
        TurnByFrames(*work, &frames, 0);
    }
    if (caches) {
        SpreadOffsetsOntoLast(*work, caches);
        ResubdivideLast(*shape, caches);
    }
    if (objectBases) {
        // The new level changes both the shape and the neutral's offsets, so the frames for the
        // way back come from the refined shape with newNeutral on it.
        KSubdivMesh posedNew(*shape, false);
        PoseShape(posedNew, *newNeutral, objectBases);
        KMeshBasesUV2 frames(&posedNew, objectBases->GetUVSource(), 0);
        TurnByFrames(*work, &frames, 1);
    }
    const bool taken = TakeOffsets(work, shape);
    PutBackCage(std::move(cage));
    return taken;
}

KMorphTarget::KeptCage KMorphTarget::KeepCage() const { return KeptCage{proxyMap, proxyDeltas}; }

void KMorphTarget::PutBackCage(KeptCage&& cage)
{
    // An empty map means there was no proxy to save, and the one just computed stays in place.
    if (cage.map.empty()) return;
    proxyMap = std::move(cage.map);
    proxyDeltas = std::move(cage.deltas);
}

bool KMorphTarget::SubdivideColors(KColorDelta* scratch)
{
    if (!HasColorDeltas()) return true;
    CopyToSubdivColorCallback copy(scratch);
    // The store pushes what changed since its last look at the current
    // level: it looks at the cleared store first, so that what the walk lays
    // in reaches the cleared new level as it is, like fresh paint.
    scratch->Propagate();
    Traverse(copy, 1, -1);
    scratch->SetEdited(true);
    scratch->Propagate();
    ClearColors();
    int finest = scratch->GetLevelCount() - 1;
    int n = scratch->GetVertCount(finest);
    colorMap.assign(static_cast<size_t>(n > 0 ? n : 0), -1);
    for (int i = 0; i < n; ++i) {
        const KPoint3& c = scratch->GetColorAt(i, finest);
        float alpha = scratch->GetAlphaAt(i, finest);
        // Alpha decides what is stored: a vertex with a colour but alpha 0 gets no entry, while
        // black with alpha above 0 does.
        if (alpha != 0.0f) AppendEntry(colorMap, colorDeltas, i, KPoint4(c.x, c.y, c.z, alpha));
    }
    return true;
}

bool KMorphTarget::DeleteTopLevel(KSubdivMesh* objectMesh, KMeshBasesUV2* objectBases, KTopoCaches* caches)
{
    if (!HasDeltas()) return true;
    // Without base positions there is no shape to build frames on, so the finest vertices are cut
    // off and the remaining values stay as they are.
    if (!baseVerts) return CropFinestLevel(*objectMesh);
    KeptCage cage = KeepCage();
    int levels = objectMesh->GetLevelCount();
    KSubdivMesh* work = MakeWork(*objectMesh);
    // The shape first gets all the object's levels, to match the stored deltas. For three levels
    // that is two steps here and one step after the level is dropped.
    KSubdivMesh* shape = MakeShape(*objectMesh, caches, levels - 1);
    if (objectBases) {
        KMeshBasesUV2 frames(shape, objectBases->GetUVSource(), 0);
        TurnByFrames(*work, &frames, 0);
    }
    work->RemoveTopLevel();
    delete shape;
    // Removing the finest level changes the surface the frames stand on, so the same object-space
    // offset has other tangent values. The shape is built again one level lower to get the right
    // frames for the way back.
    shape = MakeShape(*objectMesh, caches, levels - 2);
    if (objectBases) {
        KMeshBasesUV2 frames(shape, objectBases->GetUVSource(), 0);
        TurnByFrames(*work, &frames, 1);
    }
    const bool taken = TakeOffsets(work, shape);
    PutBackCage(std::move(cage));
    return taken;
}

bool KMorphTarget::DeleteTopLevelXfn(KSubdivMesh* neutralOffsets, KSubdivMesh* objectMesh,
                                     KMeshBasesUV2* objectBases, KTopoCaches* caches)
{
    if (!HasDeltas()) return true;
    if (!baseVerts) return CropFinestLevel(*objectMesh);
    KeptCage cage = KeepCage();
    int levels = objectMesh->GetLevelCount();
    KSubdivMesh* work = MakeWork(*objectMesh);
    KSubdivMesh* shape = MakeShape(*objectMesh, caches, levels - 1);
    KMeshBasesUV2* frames = objectBases ? new KMeshBasesUV2(shape, objectBases->GetUVSource(), 0) : nullptr;
    KSubdivMesh offsets(*neutralOffsets, false);
    // The neutral's offsets are turned with the frames of the unposed shape, then added to it.
    // Only after that are the frames rebuilt, this time on the posed shape, for turning the
    // target's own offsets. Swapping these steps would mix the two frame sets.
    if (frames) TurnByFrames(offsets, frames, 0);
    AddOffsets(*shape, offsets);
    if (frames) {
        frames->Rebuild(shape, objectBases->GetUVSource());
        TurnByFrames(*work, frames, 0);
    }
    work->RemoveTopLevel();
    delete shape;
    shape = MakeShape(*objectMesh, caches, levels - 2);
    if (frames) {
        delete frames;
        frames = new KMeshBasesUV2(shape, objectBases->GetUVSource(), 0);
        // The offsets are already in object space from the first half and must not be turned
        // again. They still have the dropped level, but AddOffsets stops at the vertices of the
        // smaller shape.
        AddOffsets(*shape, offsets);
        frames->Rebuild(shape, objectBases->GetUVSource());
        TurnByFrames(*work, frames, 1);
        delete frames;
    }
    const bool taken = TakeOffsets(work, shape);
    PutBackCage(std::move(cage));
    return taken;
}

void KMorphTarget::RebuildProxy(KMeshBasesUV2* fineBases, KMeshBasesUV2* cageBases)
{
    if (!HasDeltas() || !fineBases || !cageBases) return;
    // The same walk as RebuildCageXfn, which leaves the bases in the modes it
    // used; here the caller gets them back as they were.
    int fineMode = fineBases->GetInverseMode(), cageMode = cageBases->GetInverseMode();
    RebuildCageXfn(fineBases, cageBases);
    fineBases->SetInverseMode(fineMode);
    cageBases->SetInverseMode(cageMode);
}

void KMorphTarget::RebuildProxy(KSubdivMesh* mesh)
{
    if (!HasDeltas() || !mesh) return;
    KSubdivMesh* work = MakeWork(*mesh);
    // With the finer levels gone the cage keeps the deltas of its own vertices, which become the
    // proxy. The deltas themselves are not changed.
    RemoveLevelsAbove(*work, 0);
    StoreProxyFrom(work);
    delete work;
}

// --------------------------------------------------------------- persistence

int KMorphTarget::Write(KChunkStream& s)
{
    int rc;
    if ((rc = s.BeginChunk(kTag))) return rc;
    // The first non-zero code ends the write at once and leaves the open chunks as they are, so
    // the stream is incomplete after an error.
    if (name && (rc = s.WriteMemberString(kTagName, name))) return rc;

    int iconBytes = 0;
    const void* icon = GetIconPixels(iconBytes);
    if (icon && iconBytes > 0 && (rc = s.WriteMemberData(kTagIcon, icon, static_cast<uint32_t>(iconBytes), 1)))
        return rc;

    if (!deltas.empty()) {
        // A proxy value is saved only inside the entry of a vertex that also
        // has a delta.
        for (size_t i = 0; i < deltaMap.size(); ++i) {
            if (deltaMap[i] == -1) continue;
            if ((rc = s.BeginChunk(kTagEntry))) return rc;
            if ((rc = s.WriteMemberUInt(kTagIndex, static_cast<uint32_t>(i)))) return rc;
            // The proxy value has to come before the delta: ReadEntry stops once it has an index
            // and a delta, and would not take in a proxy that followed them.
            if (i < proxyMap.size() && proxyMap[i] != -1 &&
                (rc = s.WriteMemberPoint3(kTagProxyDelta, proxyDeltas[proxyMap[i]])))
                return rc;
            if ((rc = s.WriteMemberPoint3(kTagDelta, deltas[deltaMap[i]]))) return rc;
            if ((rc = s.EndChunk())) return rc;
        }
    }

    if (!colorDeltas.empty()) {
        WriteColorToBlindDataCallback writer(s);
        Traverse(writer, 0, -1);
        // The walk cannot return a code, so the visitor keeps the error it met.
        if (writer.error) return writer.error;
    }

    if ((rc = s.WriteMemberInt(kTagDefaultColor, defaultColor ? 1 : 0))) return rc;
    if ((rc = s.BeginChunk(kTagSwatch))) return rc;
    if ((rc = s.WriteFloat3(color.x, color.y, color.z))) return rc;
    if ((rc = s.EndChunk())) return rc;
    // The block may hold more than baseVertCount positions, but exactly that many are written,
    // since ReadBaseVerts refuses any other length.
    if (baseVerts &&
        (rc = s.WriteMemberData(kTagBaseVerts, baseVerts,
                                static_cast<uint32_t>(baseVertCount) * static_cast<uint32_t>(sizeof(KPoint3)), 4)))
        return rc;
    for (KJoint* joint : joints) {
        if (!joint) continue;
        if ((rc = s.BeginChunk(kTagJoint))) return rc;
        if ((rc = joint->Write(s))) return rc;
        if ((rc = s.EndChunk())) return rc;
    }
    return s.EndChunk();
}

// Reads the index and the values of one entry; the entry is complete once an
// index and its value have been read. Inner chunks of other tags are closed
// at once.
int KMorphTarget::ReadEntry(KChunkStream& s)
{
    int32_t index = 0;
    KPoint3 delta, proxy;
    bool haveIndex = false, haveDelta = false, haveProxy = false;
    // A proxy is optional and does not keep the loop going. An entry lacking its index or delta is
    // read on until the stream reports an error.
    while (!(haveIndex && haveDelta)) {
        uint16_t tag = 0;
        int rc = s.ReadChunkBegin(tag);
        if (rc) return rc;
        switch (tag) {
        case kTagIndex:
            rc = s.ReadInt(index);
            haveIndex = true;
            break;
        case kTagDelta:
            rc = s.ReadPoint3(delta);
            haveDelta = true;
            break;
        case kTagProxyDelta:
            rc = s.ReadPoint3(proxy);
            haveProxy = true;
            break;
        default:
            break;
        }
        if (rc) return rc;
        if ((rc = s.ReadChunkEnd())) return rc;
    }
    // Checked before AppendEntry, which uses the index as it comes. The largest accepted index,
    // 268435456, would need a map of about 1 GiB with 4-byte ints.
    if (index < 0 || index > kMaxStoredIndex) return KChunkStream::kErrValue;
    AppendEntry(deltaMap, deltas, index, delta);
    if (haveProxy) AppendEntry(proxyMap, proxyDeltas, index, proxy);
    return 0;
}

int KMorphTarget::ReadColorEntry(KChunkStream& s)
{
    int32_t index = 0;
    KPoint4 value;
    bool haveIndex = false, haveColor = false;
    while (!(haveIndex && haveColor)) {
        uint16_t tag = 0;
        int rc = s.ReadChunkBegin(tag);
        if (rc) return rc;
        if (tag == kTagIndex) {
            rc = s.ReadInt(index);
            haveIndex = true;
        } else if (tag == kTagColor) {
            rc = s.ReadColor(value);
            haveColor = true;
        }
        if (rc) return rc;
        if ((rc = s.ReadChunkEnd())) return rc;
    }
    // The same limit as for deltas, applied before the colour map can grow.
    if (index < 0 || index > kMaxStoredIndex) return KChunkStream::kErrValue;
    AppendEntry(colorMap, colorDeltas, index, value);
    return 0;
}

// Base positions are adopted only when the block holds exactly one position
// per base vertex; anything else would be read past or left short later.
int KMorphTarget::ReadBaseVerts(KChunkStream& s)
{
    void* block = nullptr;
    uint32_t bytes = 0;
    int rc = s.ReadData(block, bytes, 4);
    if (rc) return rc;
    // An empty block is not an error, and the positions the target had are kept.
    if (!block || bytes == 0) return 0;
    // The product is formed in 64 bits, so that a large vertex count cannot wrap round to match a
    // short block.
    if (baseVertCount <= 0 ||
        static_cast<uint64_t>(bytes) != static_cast<uint64_t>(baseVertCount) * sizeof(KPoint3)) {
        std::free(block);
        return KChunkStream::kErrValue;
    }
    std::free(baseVerts);
    // The block from the stream is taken over without a copy and is freed later by this target.
    baseVerts = static_cast<KPoint3*>(block);
    return 0;
}

// The reader adds to what the target holds. Every chunk begin is dispatched
// by its tag at any depth, so a chunk of unknown tag that holds only further
// chunks is walked through; one that holds a value makes the next chunk-begin
// read fail.
int KMorphTarget::Read(KChunkStream& s)
{
    const int16_t entryDepth = s.GetDepth();
    for (bool first = true;; first = false) {
        // At the start the depth equals entryDepth too, which is why the first pass skips this
        // test. Later the same depth means the target's own chunk has been closed, and the read is
        // complete.
        if (!first && s.GetDepth() == entryDepth) return 0;
        if (s.IsChunkEnd()) {
            s.ReadChunkEnd();
            continue;
        }
        uint16_t tag = 0;
        int rc = s.ReadChunkBegin(tag);
        if (rc) return rc;
        switch (tag) {
        case kTag:
            // The target's chunk stays open and the loop goes on with its members. The other cases
            // leave the switch and reach the close at the bottom.
            continue;
        case kTagEntry:
            rc = ReadEntry(s);
            break;
        case kTagIcon: {
            void* block = nullptr;
            uint32_t bytes = 0;
            rc = s.ReadData(block, bytes, 1);
            if (rc == 0) SetIcon(block, static_cast<int>(bytes));
            break;
        }
        case kTagName: {
            char* text = nullptr;
            rc = s.ReadString(text);
            if (rc == 0) {
                std::free(name);
                // The string read from the stream becomes the name without a copy; on failure the
                // old name stays.
                name = text;
            }
            break;
        }
        case kTagColorEntry:
            rc = ReadColorEntry(s);
            break;
        case kTagDefaultColor: {
            int32_t value = 1;
            rc = s.ReadInt(value);
            if (rc == 0) defaultColor = (value == 1);
            break;
        }
        case kTagSwatch:
            // The colour is set directly because SetColor would also clear defaultColor. Write
            // puts the flag before the swatch, so that would undo the value just read.
            rc = s.ReadFloat3(color.x, color.y, color.z);
            break;
        case kTagBaseVerts:
            rc = ReadBaseVerts(s);
            break;
        case kTagJoint: {
            KJoint* joint = CreateJoint();
            if (joint) {
                // A joint joins the list after it has been read in full; one that fails is
                // deleted, and its code ends the read.
                rc = joint->Read(s);
                if (rc == 0)
                    joints.push_back(joint);
                else
                    delete joint;
            }
            break;
        }
        default:
            break;
        }
        if (rc) return rc;
        s.ReadChunkEnd();
    }
}

} // namespace DorvantaSDK
