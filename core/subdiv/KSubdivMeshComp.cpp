/*
 * Joins several subdivision meshes that have the same number of levels into one composite with
 * continuous vertex and face numbering per level. Each level holds maps from a composite index to
 * a member and its local index, while the offset records serve the opposite direction, so both
 * must grow together when a mesh is added. Reads and writes look up the map entry, check the local
 * index against the member and forward the call to it, so geometry lives only in the members.
 * Calls without a level argument use the current level, which is taken from the first member and
 * set on all of them together.
 */
#include "core/subdiv/KSubdivMeshComp.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/foundation/KBlockArray.h"
#include "core/foundation/KMeshComp.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {

namespace {
// The fallbacks handed out by pointer: fresh on every call, so that a caller
// writing through one changes nothing another caller sees.
KPoint3* ZeroPoint() {
    // There is one object per thread, so a second call on the same thread returns the same address
    // and wipes what was written through the first. Do not hold the pointer across calls.
    static thread_local KPoint3 zero;
    zero = KPoint3();
    return &zero;
}

KMeshFace* DefaultFace() {
    static thread_local KMeshFace face;
    face = KMeshFace();
    return &face;
}

// Builds the identity map for the first member: composite index j leads to local index j. n must
// be positive, because malloc(0) may return null and that would be taken for a failed allocation.
KSubdivMeshComp::MapEntry* NewMap(int mesh, int n) {
    auto* map = static_cast<KSubdivMeshComp::MapEntry*>(std::malloc(sizeof(KSubdivMeshComp::MapEntry) * (size_t)n));
    if (!map) return nullptr;
    for (int j = 0; j < n; ++j) map[j] = KSubdivMeshComp::MapEntry{mesh, j};
    return map;
}
}  // namespace

KSubdivMeshComp::KSubdivMeshComp() : dirty(true) {}

KSubdivMeshComp::KSubdivMeshComp(const KSubdivMesh* mesh) : dirty(true) { AddMesh(mesh); }

// Deep copy: each member is cloned and each map gets its own block, since the destructor deletes
// and frees both. Map entries name members by index and not by pointer, so the duplicated maps fit
// the cloned members as long as their order is kept.
KSubdivMeshComp::KSubdivMeshComp(const KSubdivMeshComp& o) : KSubdivMeshI(), dirty(o.dirty) {
    for (const KSubdivMesh* m : o.meshes) meshes.push_back(new KSubdivMesh(*m));
    offsets = o.offsets;
    for (const Level& l : o.levels) {
        Level c{l.vertCount, l.faceCount, KBlockArray::Duplicate(l.vertMap, l.vertCount),
                KBlockArray::Duplicate(l.faceMap, l.faceCount)};
        levels.push_back(c);
    }
}

// The composite owns its members and the map blocks. Level holds raw pointers that clearing the
// vector would not release, hence the explicit call to FreeLevels.
KSubdivMeshComp::~KSubdivMeshComp() {
    for (KSubdivMesh* m : meshes) delete m;
    FreeLevels();
}

void KSubdivMeshComp::FreeLevels() {
    for (Level& l : levels) {
        std::free(l.vertMap);
        std::free(l.faceMap);
    }
    levels.clear();
}

// Appends a copy of S, so the caller keeps ownership of its mesh. A refused or failed call returns
// false with the members, offsets and maps unchanged. The level count must equal that of every
// member already held, because one level number addresses all members at once.
bool KSubdivMeshComp::AddMesh(const KSubdivMesh* S) {
    if (!S || S->GetVertCount() <= 0 || S->GetFaceCount() <= 0) return false;
    const int Lc = S->GetLevelCount();
    // The offset records have room for kMaxLevels levels.
    if (Lc <= 0 || Lc > kMaxLevels) return false;
    const int n = (int)meshes.size();
    for (const KSubdivMesh* m : meshes)
        if (m->GetLevelCount() != Lc) return false;
    // Empty levels are refused, which also keeps every map allocation below at a size above zero,
    // so a null result can only mean failure.
    for (int L = 0; L < Lc; ++L)
        if (S->GetLevelVertCount(L) <= 0 || S->GetLevelFaceCount(L) <= 0) return false;
    if (n > 0 && (int)levels.size() != Lc) return false;
    // The held maps are copied with memcpy further down, so each one has to exist before the work
    // starts.
    for (int L = 0; n > 0 && L < Lc; ++L)
        if (!levels[L].vertMap || !levels[L].faceMap) return false;

    std::unique_ptr<KSubdivMesh> C(new KSubdivMesh(*S));
    dirty = true;
    Offsets record;
    // The first member keeps these zeros, as its indices begin at 0 on every level. Levels above
    // Lc stay zero for every member.
    std::memset(&record, 0, sizeof record);
    // This copies the pointers and not the blocks, so grown and levels share their maps until the
    // loop replaces an entry.
    std::vector<Level> grown(levels);
    bool ok = true;
    for (int L = 0; L < Lc && ok; ++L) {
        const int nv = C->GetLevelVertCount(L), nf = C->GetLevelFaceCount(L);
        if (n == 0) {
            Level l{nv, nf, NewMap(0, nv), NewMap(0, nf)};
            grown.push_back(l);
            ok = l.vertMap && l.faceMap;
            continue;
        }
        Level& l = grown[L];
        const int V = l.vertCount, F = l.faceCount;
        // The count before appending is where the new member begins. If the first member has 8
        // vertices on this level and the new one 5, the offset is 8, composite vertices 8 to 12
        // map to {1, 0} to {1, 4}, and the total becomes 13.
        record.vertOffset[L] = V;
        record.faceOffset[L] = F;
        // Grown into fresh blocks so that a failure leaves the held maps as
        // they were.
        MapEntry* vm = static_cast<MapEntry*>(std::malloc(sizeof(MapEntry) * (size_t)(V + nv)));
        MapEntry* fm = static_cast<MapEntry*>(std::malloc(sizeof(MapEntry) * (size_t)(F + nf)));
        if (vm) {
            std::memcpy(vm, l.vertMap, sizeof(MapEntry) * (size_t)V);
            for (int j = 0; j < nv; ++j) vm[V + j] = MapEntry{n, j};
        }
        if (fm) {
            std::memcpy(fm, l.faceMap, sizeof(MapEntry) * (size_t)F);
            for (int j = 0; j < nf; ++j) fm[F + j] = MapEntry{n, j};
        }
        // Stored before the success check, so that when just one of the two allocations worked,
        // the cleanup below still finds that block and frees it.
        l = Level{V + nv, F + nf, vm, fm};
        ok = vm && fm;
    }
    if (!ok) {
        // Free only what this call made; the held levels stay.
        for (size_t L = 0; L < grown.size(); ++L) {
            // An equal pointer means the loop never got to this level, so its blocks still belong
            // to the held maps. A level whose vertex map failed holds null here, which differs
            // from the held pointer, and its face map is freed as it should be.
            if (L < levels.size() && grown[L].vertMap == levels[L].vertMap) continue;
            std::free(grown[L].vertMap);
            std::free(grown[L].faceMap);
        }
        return false;
    }
    // The old blocks are released only once every level has its replacement. The swap then
    // installs the new ones, and the stale pointers left in grown go away with the vector without
    // being freed again.
    for (size_t L = 0; n > 0 && L < levels.size(); ++L) {
        std::free(levels[L].vertMap);
        std::free(levels[L].faceMap);
    }
    levels.swap(grown);
    offsets.push_back(record);
    meshes.push_back(C.release());
    return true;
}

KSubdivMesh* KSubdivMeshComp::GetMesh(int m) const {
    return m >= 0 && m < (int)meshes.size() ? meshes[m] : nullptr;
}

// Common lookup behind the per-vertex calls. On a bad level or index it returns null and leaves
// local untouched, so callers start it at 0 and test the pointer first.
KSubdivMesh* KSubdivMeshComp::VertEntry(int i, int level, int& local) const {
    if (!ValidLevel(level) || i < 0 || i >= levels[level].vertCount) return nullptr;
    const MapEntry& e = levels[level].vertMap[i];
    local = e.local;
    return GetMesh(e.mesh);
}

KSubdivMesh* KSubdivMeshComp::FaceEntry(int i, int level, int& local) const {
    if (!ValidLevel(level) || i < 0 || i >= levels[level].faceCount) return nullptr;
    const MapEntry& e = levels[level].faceMap[i];
    local = e.local;
    return GetMesh(e.mesh);
}

// Returns 0 for a bad index, which is also the number of the first member. Use GetVertEntry where
// the two must be told apart, as its return value reports whether the lookup worked.
int KSubdivMeshComp::GetVertMesh(int i, int level) const {
    if (!ValidLevel(level) || i < 0 || i >= levels[level].vertCount) return 0;
    return levels[level].vertMap[i].mesh;
}

int KSubdivMeshComp::GetVertLocalIndex(int i, int level) const {
    if (!ValidLevel(level) || i < 0 || i >= levels[level].vertCount) return 0;
    return levels[level].vertMap[i].local;
}

int KSubdivMeshComp::GetFaceMesh(int i, int level) const {
    if (!ValidLevel(level) || i < 0 || i >= levels[level].faceCount) return 0;
    return levels[level].faceMap[i].mesh;
}

bool KSubdivMeshComp::GetVertEntry(int i, int& mesh, int& local) const {
    mesh = local = 0;
    const int cur = GetCurrentLevel();
    if (!ValidLevel(cur) || i < 0 || i >= levels[cur].vertCount) return false;
    mesh = levels[cur].vertMap[i].mesh;
    local = levels[cur].vertMap[i].local;
    return true;
}

// Shifts corner index v of composite face f from its member's numbering to the composite's. The
// member is found on faceLevel but the shift is taken from offsetLevel, so the two may differ.
// With a member whose vertex offset is 8 on offsetLevel, v = 2 gives 10. v itself is not range
// checked.
int KSubdivMeshComp::GetFaceVertIndex(int v, int f, int faceLevel, int offsetLevel) const {
    if (!ValidLevel(faceLevel) || !ValidLevel(offsetLevel) || f < 0 || f >= levels[faceLevel].faceCount) return 0;
    const int m = levels[faceLevel].faceMap[f].mesh;
    if (m < 0 || m >= (int)offsets.size()) return 0;
    return v + offsets[m].vertOffset[offsetLevel];
}

int KSubdivMeshComp::GetCompositeVert(int v, int m) const {
    const int cur = GetCurrentLevel();
    // The bound is the capacity of the record and not the number of levels in use. Neither v nor
    // the result is checked against a vertex count.
    if (m < 0 || m >= (int)offsets.size() || cur < 0 || cur >= kMaxLevels) return 0;
    return v + offsets[m].vertOffset[cur];
}

int KSubdivMeshComp::GetCompositeFace(int f, int m, int level) const {
    if (m < 0 || m >= (int)offsets.size() || level < 0 || level >= kMaxLevels) return 0;
    return f + offsets[m].faceOffset[level];
}

// ------------------------------------------------------------ KSubdivMeshI

int KSubdivMeshComp::GetVertCount() const {
    const int cur = GetCurrentLevel();
    return ValidLevel(cur) ? levels[cur].vertCount : 0;
}

int KSubdivMeshComp::GetFaceCount() const {
    const int cur = GetCurrentLevel();
    return ValidLevel(cur) ? levels[cur].faceCount : 0;
}

KPoint3* KSubdivMeshComp::GetVert(int i) const {
    int j = 0;
    KSubdivMesh* m = VertEntry(i, GetCurrentLevel(), j);
    // The map was sized when the member was added, but GetMesh hands the member out for writing,
    // so the local index is checked against its present count as well.
    return m && j >= 0 && j < m->GetVertCount() ? m->GetVert(j) : ZeroPoint();
}

// The face is the member's own, so its vertex indices are in the member's numbering.
// GetFaceVertIndex converts them to composite ones.
KMeshFace* KSubdivMeshComp::GetFace(int i) const {
    int j = 0;
    KSubdivMesh* m = FaceEntry(i, GetCurrentLevel(), j);
    return m && j >= 0 && j < m->GetFaceCount() ? m->GetFace(j) : DefaultFace();
}

void KSubdivMeshComp::SetVert(int i, const KPoint3& p) {
    if (meshes.empty()) return;
    int j = 0;
    KSubdivMesh* m = VertEntry(i, GetCurrentLevel(), j);
    if (m && j >= 0 && j < m->GetVertCount()) m->SetVert(j, p);
    dirty = true;
}

void KSubdivMeshComp::SetFace(int i, const KMeshFace& f) {
    int j = 0;
    KSubdivMesh* m = FaceEntry(i, GetCurrentLevel(), j);
    if (m && j >= 0 && j < m->GetFaceCount()) m->SetFace(j, f);
}

void KSubdivMeshComp::ZeroVerts() {
    for (KSubdivMesh* m : meshes) m->ZeroVerts();
}

void KSubdivMeshComp::ZeroAllLevels() {
    for (KSubdivMesh* m : meshes) m->ZeroAllLevels();
}

void KSubdivMeshComp::NegateAllLevels() {
    for (KSubdivMesh* m : meshes) m->NegateAllLevels();
}

void KSubdivMeshComp::AddToVert(int i, const KPoint3& d) {
    if (meshes.empty()) return;
    int j = 0;
    KSubdivMesh* m = VertEntry(i, GetCurrentLevel(), j);
    if (m && j >= 0 && j < m->GetVertCount()) m->AddToVert(j, d);
    dirty = true;
}

int KSubdivMeshComp::GetVertFaces(int v, std::vector<KMeshFace*>& list) const {
    int j = 0;
    KSubdivMesh* m = VertEntry(v, GetCurrentLevel(), j);
    return m && j >= 0 && j < m->GetVertCount() ? m->GetVertFaces(j, list) : 0;
}

KPoint3 KSubdivMeshComp::GetFaceNormal(int f) const {
    int j = 0;
    KSubdivMesh* m = FaceEntry(f, GetCurrentLevel(), j);
    return m && j >= 0 && j < m->GetFaceCount() ? m->GetFaceNormal(j) : KPoint3();
}

KPoint3 KSubdivMeshComp::GetVertNormal(int v) const {
    int j = 0;
    KSubdivMesh* m = VertEntry(v, GetCurrentLevel(), j);
    return m && j >= 0 && j < m->GetVertCount() ? m->GetVertNormal(j) : KPoint3();
}

// Merges the boxes of the members that have one. The first box found is assigned and not compared,
// so the incoming values of min and max do not matter. If no member yields a box, both are left as
// they were and the result is false.
bool KSubdivMeshComp::GetBBox(KPoint3& min, KPoint3& max, const KXform* xf) const {
    bool any = false;
    for (const KSubdivMesh* m : meshes) {
        KPoint3 lo, hi;
        if (!m->GetBBox(lo, hi, xf)) continue;
        if (!any) {
            min = lo;
            max = hi;
            any = true;
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            if (lo[k] < min[k]) min[k] = lo[k];
            if (hi[k] > max[k]) max[k] = hi[k];
        }
    }
    return any;
}

// Calls part on each member in order and gathers the results into a new mesh that the caller owns.
// part must return a mesh that can be deleted, because it is destroyed after being added. One null
// part or failed add discards everything and returns null, while a composite with no members gives
// an empty mesh.
template <class Part>
KMesh* KSubdivMeshComp::Compose(Part part) const {
    std::unique_ptr<KMeshComp> out(new KMeshComp());
    for (const KSubdivMesh* m : meshes) {
        std::unique_ptr<KMesh> p(part(m));
        if (!p || !out->AddMesh(*p)) return nullptr;
    }
    return out.release();
}

KMesh* KSubdivMeshComp::GetCurrentLevelMesh() const {
    return Compose([](const KSubdivMesh* m) { return m->GetCurrentLevelMesh(); });
}

KMesh* KSubdivMeshComp::GetTopLevelMesh() const {
    return Compose([](const KSubdivMesh* m) { return m->GetTopLevelMesh(); });
}

KMesh* KSubdivMeshComp::GetLevelMesh(int level) const {
    return Compose([level](const KSubdivMesh* m) { return m->GetLevelMesh(level); });
}

int KSubdivMeshComp::GetLevelCount() const { return meshes.empty() ? 0 : (int)levels.size(); }

int KSubdivMeshComp::GetLevelVertCount(int level) const {
    return ValidLevel(level) ? levels[level].vertCount : 0;
}

int KSubdivMeshComp::GetLevelFaceCount(int level) const {
    return ValidLevel(level) ? levels[level].faceCount : 0;
}

// Level access goes to the member's own level, checked against that level's
// count, whatever level is current.
KPoint3* KSubdivMeshComp::GetLevelVert(int i, int level) const {
    int j = 0;
    KSubdivMesh* m = VertEntry(i, level, j);
    return m && j >= 0 && j < m->GetLevelVertCount(level) ? m->GetLevelVert(j, level) : ZeroPoint();
}

KMeshFace* KSubdivMeshComp::GetLevelFace(int i, int level) const {
    int j = 0;
    KSubdivMesh* m = FaceEntry(i, level, j);
    return m && j >= 0 && j < m->GetLevelFaceCount(level) ? m->GetLevelFace(j, level) : DefaultFace();
}

void KSubdivMeshComp::AddToLevelVert(int i, const KPoint3& d, int level) {
    int j = 0;
    KSubdivMesh* m = VertEntry(i, level, j);
    if (m && j >= 0 && j < m->GetLevelVertCount(level)) m->AddToLevelVert(j, d, level);
}

// The first member speaks for all, which holds as long as levels are changed through
// SetCurrentLevel and not on a single member.
int KSubdivMeshComp::GetCurrentLevel() const { return meshes.empty() ? 0 : meshes[0]->GetCurrentLevel(); }

bool KSubdivMeshComp::SetCurrentLevel(int level) {
    // The unsigned cast turns a negative level into a huge value, so one comparison rejects both
    // ends. With no members the count is 0 and every level is refused.
    if ((unsigned)level >= (unsigned)GetLevelCount()) return false;
    for (KSubdivMesh* m : meshes) m->SetCurrentLevel(level);
    return true;
}

// The composite index is resolved through the current level's map, and the local index found there
// is passed on as the member's global vertex index. An index that does not resolve is ignored.
void KSubdivMeshComp::SetGlobalVert(int i, const KPoint3& p) {
    int j = 0;
    KSubdivMesh* m = VertEntry(i, GetCurrentLevel(), j);
    if (m && j >= 0 && j < m->GetVertCount()) m->SetGlobalVert(j, p);
}

const KPoint3& KSubdivMeshComp::GetGlobalVert(int i) const {
    int j = 0;
    KSubdivMesh* m = VertEntry(i, GetCurrentLevel(), j);
    if (m && j >= 0 && j < m->GetVertCount()) return m->GetGlobalVert(j);
    // A shared constant is enough here, unlike in ZeroPoint, since the caller gets a const
    // reference.
    static const KPoint3 zero;
    return zero;
}

void KSubdivMeshComp::AddToGlobalVert(int i, const KPoint3& d) {
    int j = 0;
    KSubdivMesh* m = VertEntry(i, GetCurrentLevel(), j);
    if (m && j >= 0 && j < m->GetVertCount()) m->AddToGlobalVert(j, d);
}

void KSubdivMeshComp::ZeroGlobalVerts() {
    for (KSubdivMesh* m : meshes) m->ZeroGlobalVerts();
}

}  // namespace DorvantaSDK
