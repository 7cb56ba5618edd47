/*
 * Keeps face and vertex selection, masks and material ids in step between the base mesh and its
 * subdivision levels. The UpdateLevel methods refill the per-level arrays from the base arrays by
 * walking base faces through their child records down to the current level, and aim the cur
 * pointers into that level's array, so they have to run again once the mesh or its level changes.
 * Selection queries switch to the composite's arrays while one is attached. hasSelection and
 * hasMask are stored apart from the bytes, so writing the bytes directly does not refresh them.
 */
#include <algorithm>

#include "core/engine/KMeshObject.h"
#include "core/foundation/KAdjFaceList2.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KParallelFor.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KSubdivMeshComp.h"

namespace DorvantaSDK {

// The visitor gets the index within the level, while the stack holds global face ids, because
// GetFaceChildren looks faces up by global id. A face is visited when it is pushed, so parents
// come before their children. If every face splits into four, a walk to level 2 makes 1 + 4 + 16 =
// 21 visits.
template <class Visit>
void KMeshObject::WalkDown(int baseFace, int level, Visit visit, std::vector<std::pair<int, int>>& stack) const
{
    // Visited ahead of the checks, so the caller gets the base face even at level 0 or without a
    // mesh.
    visit(0, baseFace);
    if (level <= 0 || !mesh || !mesh->GetCollection()) return;
    KSubdivCollection* levels = mesh->GetCollection();
    // Depth-first over the child records (each entry a global face and its
    // depth); a child id that does not map into its level's faces is passed
    // over.
    stack.clear();
    stack.emplace_back(baseFace, 0);
    while (!stack.empty()) {
        const std::pair<int, int> top = stack.back();
        stack.pop_back();
        // Faces of the target level were already visited when pushed; dropping them here is what
        // ends the descent.
        if (top.second >= level) continue;
        const ISubdivLayer* layer = levels->GetLayer(top.second + 1);
        if (!layer) continue;
        const int faceCount = layer->GetFaceCount();
        const KChildRecord& children = mesh->GetFaceChildren(top.first);
        // Counting down leaves the lowest valid child on top of the stack, so its subtree is
        // expanded first.
        for (int k = KChildRecord::kSize - 1; k >= 0; --k) {
            const int child = children[k];
            if (child < 0) continue;
            const int local = layer->GlobalToLevelFace(child);
            if (local < 0 || local >= faceCount) continue;
            visit(top.second + 1, local);
            stack.emplace_back(child, top.second + 1);
        }
    }
}

namespace {

// Relaxed order is enough because no other data is read on the strength of a flag; the atomic
// store only keeps simultaneous writes to one byte from being a data race.
void SetShared(uint8_t& flag, uint8_t value) { __atomic_store_n(&flag, value, __ATOMIC_RELAXED); }

}  // namespace

// A relaxed store: faces marked on several workers at once share corners, and every mark
// writes the same value.
void KMeshObject::MarkFaceVerts(std::vector<uint8_t>& flags, int f, uint8_t value) const
{
    const KMeshFace* face = mesh->GetFace(f);
    const int n = static_cast<int>(flags.size());
    for (int c = 0; c < 3; ++c) {
        // The array may be shorter than the mesh's vertex list, so corners outside it are skipped
        // rather than written.
        const int v = static_cast<int>(face->v[c]);
        if (v >= 0 && v < n) SetShared(flags[v], value);
    }
}

// `marked` is called from several workers at once, so it may only read shared state.
void KMeshObject::MarkFacesVerts(std::vector<uint8_t>& flags, int faceCount, uint8_t value,
                                 const std::function<bool(int)>& marked) const
{
    KParallelFor(faceCount, 8192, [&](int begin, int end) {
        for (int f = begin; f < end; ++f)
            if (marked(f)) MarkFaceVerts(flags, f, value);
    });
}

// Needs an array for every depth from 0 to `level`, since the visitor indexes them without a
// check; callers run FillLevels first. The loop covers levels[0], which can be longer than the
// caller's base array, so `walked` has to turn away faces beyond its own data.
template <class Walked>
void KMeshObject::WalkDownAll(std::vector<std::vector<uint8_t>>& levels, std::vector<uint8_t>& verts, int level,
                              uint8_t value, Walked walked) const
{
    KParallelFor(static_cast<int>(levels[0].size()), 64, [&](int begin, int end) {
        // One stack per range: sharing it between workers would race, and reusing it from face to
        // face keeps its capacity.
        std::vector<std::pair<int, int>> stack;
        for (int f = begin; f < end; ++f) {
            if (!walked(f)) continue;
            WalkDown(
                f, level,
                [&](int depth, int local) {
                    SetShared(levels[depth][local], value);
                    if (depth == level) MarkFaceVerts(verts, local, value);
                },
                stack);
        }
    });
}

// ---------------------------------------------------------------- selection

bool KMeshObject::SetFaceSelected(int f, uint8_t value, bool propagate)
{
    // With propagate false only the base byte changes, and the level arrays stay behind until
    // UpdateLevelSelection runs. This suits a caller that sets many faces and derives once at the
    // end.
    if (!mesh || mesh->GetFaceCount() == 0 || mesh->GetVertCount() == 0) return false;
    if (f < 0 || f >= static_cast<int>(faceSel.size())) return false;
    faceSel[f] = value;
    if (propagate) {
        const int c = CurrentLevel();
        if (c > 0) {
            FillLevels(levelFaceSel, uint8_t(1));
            WalkDown(f, c, [&](int depth, int local) {
                levelFaceSel[depth][local] = value;
                // Corners take the value of the face set last, whatever the neighbouring faces
                // hold. UpdateLevelSelection decides shared corners by its own rule instead.
                if (depth == c) MarkFaceVerts(curVertSel, local, value);
            });
        } else if (curFaceSel) {
            curFaceSel[f] = value;
            MarkFaceVerts(curVertSel, f, value);
        }
    }
    // The flag is only raised here. Deselecting a face does not tell whether others remain, which
    // takes the scan in UpdateHasSelection.
    if (value) hasSelection = true;
    return true;
}

// Starts from all selected and clears what lies under unselected base faces, so a vertex stays
// selected only if no face around it is unselected. With two triangles sharing an edge and one of
// them selected, both shared vertices become 0 and only the selected triangle's third vertex keeps
// its 1.
void KMeshObject::UpdateLevelSelection()
{
    if (!mesh) return;
    const int c = CurrentLevel();
    curVertSel.assign(mesh->GetVertCount(), 1);
    FillLevels(levelFaceSel, uint8_t(1));
    if (c >= static_cast<int>(levelFaceSel.size())) return;
    // FillLevels only appends missing arrays, so existing ones must be reset here or old zeros
    // would survive. The walk stops at level c, so finer levels hold just this starting value.
    for (std::vector<uint8_t>& level : levelFaceSel) std::fill(level.begin(), level.end(), uint8_t(1));
    curFaceSel = levelFaceSel[c].data();
    // Every mark below writes 0 over the 1s: the faces go on the worker pool.
    const int f0 = static_cast<int>(faceSel.size());
    if (c > 0) {
        // The test f < f0 comes first because the loop may run past the end of faceSel.
        if (static_cast<int>(levelFaceSel[0].size()) >= f0)
            WalkDownAll(levelFaceSel, curVertSel, c, uint8_t(0), [&](int f) { return f < f0 && !faceSel[f]; });
    } else {
        const int n = std::min(f0, static_cast<int>(levelFaceSel[0].size()));
        for (int f = 0; f < n; ++f)
            if (!faceSel[f]) curFaceSel[f] = 0;
        MarkFacesVerts(curVertSel, f0, uint8_t(0), [&](int f) { return !faceSel[f]; });
    }
}

void KMeshObject::ClearSelection()
{
    std::fill(vertSel.begin(), vertSel.end(), uint8_t(0));
    std::fill(faceSel.begin(), faceSel.end(), uint8_t(0));
    if (compMesh) {
        std::fill(compVertSel.begin(), compVertSel.end(), uint8_t(0));
        std::fill(compFaceSel.begin(), compFaceSel.end(), uint8_t(0));
    } else if (mesh) {
        // Assigning also resizes the flags to the current level's vertex count, which a plain fill
        // would not do.
        curVertSel.assign(mesh->GetVertCount(), 0);
        FillLevels(levelFaceSel, uint8_t(0));
        for (std::vector<uint8_t>& level : levelFaceSel) std::fill(level.begin(), level.end(), uint8_t(0));
        if (CurrentLevel() < static_cast<int>(levelFaceSel.size())) curFaceSel = levelFaceSel[CurrentLevel()].data();
    }
    hasSelection = false;
}

namespace {

// One ring of faces around the faces whose byte equals `from`, then polygon
// completion across edges that are not polygon edges; every face reached
// gets `from`.
void SpreadSelection(const KMesh& base, std::vector<uint8_t>& sel, uint8_t from)
{
    // Without adjacency the selection is left as it was.
    KAdjFaceList2 adjacency(&base, nullptr, nullptr);
    if (!adjacency.HasFaceAdj()) return;
    const int n = std::min(static_cast<int>(sel.size()), base.GetFaceCount());
    // The ring pass reads sel and writes t. Writing into sel would let a face reached early spread
    // again in the same pass, growing by more than one ring.
    std::vector<uint8_t> t(sel);
    for (int f = 0; f < n; ++f) {
        if (sel[f] != from) continue;
        const KFaceAdj* a = adjacency.GetFaceAdj(f);
        // Open edges have no neighbour and pass nothing on, so shrinking does not eat in from the
        // mesh's open border.
        for (int e = 0; e < 3; ++e)
            if (a->has[e] && a->face[e] < n) t[a->face[e]] = from;
    }
    // This pass reads t, so polygons only just touched by the ring are completed as well. Bit e of
    // flags marks edge e as a polygon edge: with bits 0 and 1 set and bit 2 clear, only the
    // neighbour across edge 2 is added, which completes a quad made of two triangles.
    for (int f = 0; f < n; ++f) {
        if (t[f] != from) continue;
        const uint8_t flags = base.GetFace(f)->flags;
        if ((flags & KMeshFace::kAllEdges) == KMeshFace::kAllEdges) continue;
        const KFaceAdj* a = adjacency.GetFaceAdj(f);
        for (int e = 0; e < 3; ++e)
            if (!(flags & (1u << e)) && a->has[e] && a->face[e] < n) t[a->face[e]] = from;
    }
    sel.swap(t);
}

}  // namespace

// Spreads the byte 1, so only faces holding exactly 1 pass the selection on.
void KMeshObject::GrowSelection() { SpreadBaseSelection(1); }

// Spreads the byte 0: selected faces that share an edge with an unselected one lose their
// selection.
void KMeshObject::ShrinkSelection() { SpreadBaseSelection(0); }

void KMeshObject::SpreadBaseSelection(uint8_t from)
{
    if (!hasSelection || !mesh) return;
    // The level mesh is handed over to this method, which deletes it once the adjacency built on
    // it is gone.
    KMesh* base = mesh->GetLevelMesh(0);
    if (!base) return;
    SpreadSelection(*base, faceSel, from);
    delete base;
    // Only the base bytes were changed, so the level arrays and vertex flags are derived again.
    // hasSelection is not recomputed.
    UpdateLevelSelection();
}

// On the object's own arrays a masked element does not count: a face with faceSel 1 and faceMask 1
// leaves the flag false. The answer therefore depends on the mask too and goes stale when either
// changes. Elements beyond the end of the mask array count as unmasked.
void KMeshObject::UpdateHasSelection()
{
    hasSelection = false;
    if (compMesh) {
        for (uint8_t b : compFaceSel)
            if (b == 1) {
                hasSelection = true;
                return;
            }
        return;
    }
    if (!mesh) return;
    for (size_t f = 0; f < faceSel.size(); ++f)
        if (faceSel[f] && (f >= faceMask.size() || faceMask[f] != 1)) {
            hasSelection = true;
            return;
        }
    for (size_t v = 0; v < vertSel.size(); ++v)
        if (vertSel[v] && (v >= vertMask.size() || vertMask[v] != 1)) {
            hasSelection = true;
            return;
        }
}

bool KMeshObject::IsVertSelected(int i) const
{
    // The summary flag overrides the bytes, so when every selected element is masked and
    // UpdateHasSelection has run, no vertex reports as selected. The face queries do not consult
    // the flag.
    if (!hasSelection) return false;
    if (compMesh) return i >= 0 && i < static_cast<int>(compVertSel.size()) && compVertSel[i] != 0;
    if (curVertSel.empty() || i < 0 || i >= GetVertCount() || i >= static_cast<int>(curVertSel.size())) return false;
    return curVertSel[i] != 0;
}

bool KMeshObject::IsFaceSelected(int i) const
{
    if (compMesh) {
        const int level = compMesh->GetCurrentLevel();
        const std::vector<uint8_t>* sel = &compFaceSel;
        // The composite keeps its base faces in an array of their own; the per-level list is read
        // only above level 0.
        if (level > 0) {
            if (level >= static_cast<int>(compLevelFaceSel.size())) return false;
            sel = &compLevelFaceSel[level];
        }
        return i >= 0 && i < static_cast<int>(sel->size()) && (*sel)[i] != 0;
    }
    if (!curFaceSel || i < 0 || i >= GetFaceCount()) return false;
    return curFaceSel[i] != 0;
}

bool KMeshObject::IsFaceSelectedAt(int face, int level) const
{
    const std::vector<uint8_t>* sel = nullptr;
    if (compMesh)
        sel = level == 0 ? &compFaceSel
                         : (level > 0 && level < static_cast<int>(compLevelFaceSel.size()) ? &compLevelFaceSel[level]
                                                                                            : nullptr);
    else if (level >= 0 && level < static_cast<int>(levelFaceSel.size()))
        sel = &levelFaceSel[level];
    return sel && face >= 0 && face < static_cast<int>(sel->size()) && (*sel)[face] != 0;
}

// -------------------------------------------------------------------- masks

void KMeshObject::ClearMask()
{
    hasMask = false;
    if (!mesh) return;
    std::fill(vertMask.begin(), vertMask.end(), uint8_t(0));
    std::fill(faceMask.begin(), faceMask.end(), uint8_t(0));
    std::fill(curVertMask.begin(), curVertMask.end(), uint8_t(0));
    for (std::vector<uint8_t>& level : levelFaceMask) std::fill(level.begin(), level.end(), uint8_t(0));
}

void KMeshObject::InvertMask()
{
    // Without a mask nothing is flipped, so inverting an empty mask does not mask the whole mesh.
    if (!mesh || !hasMask) return;
    auto flip = [](std::vector<uint8_t>& bytes) {
        for (uint8_t& b : bytes) b = b == 0 ? 1 : 0;
    };
    flip(vertMask);
    flip(faceMask);
    // Flags are flipped in place rather than derived again, so a vertex on the mask's border,
    // masked before, becomes unmasked.
    flip(curVertMask);
    for (std::vector<uint8_t>& level : levelFaceMask) flip(level);
}

void KMeshObject::MaskFromSelection()
{
    if (!mesh) return;
    hasMask = false;
    auto copy = [this](uint8_t* mask, const uint8_t* sel, size_t n) {
        if (!mask || !sel) return;
        for (size_t i = 0; i < n; ++i) {
            // Any nonzero selection byte is stored as exactly 1, because UpdateLevelMask and
            // UpdateHasSelection compare mask bytes with 1.
            mask[i] = sel[i] ? 1 : 0;
            if (mask[i]) hasMask = true;
        }
    };
    copy(vertMask.data(), vertSel.data(), std::min(vertMask.size(), vertSel.size()));
    copy(faceMask.data(), faceSel.data(), std::min(faceMask.size(), faceSel.size()));
    copy(curVertMask.data(), curVertSel.data(), std::min(curVertMask.size(), curVertSel.size()));
    // Only the base and the current level receive the copy; arrays of other levels are not written
    // here.
    copy(curFaceMask, curFaceSel, curFaceMask && curFaceSel ? static_cast<size_t>(GetFaceCount()) : 0);
}

// Works the opposite way to the selection: vertices start at 0 and one masked face is enough to
// mask its corners. With two triangles sharing an edge and one of them masked, both shared
// vertices are masked.
void KMeshObject::UpdateLevelMask()
{
    if (!mesh) return;
    const int c = CurrentLevel();
    curVertMask.assign(mesh->GetVertCount(), 0);
    FillLevels(levelFaceMask, uint8_t(0));
    for (size_t l = 1; l < levelFaceMask.size(); ++l)
        std::fill(levelFaceMask[l].begin(), levelFaceMask[l].end(), uint8_t(0));
    if (c >= static_cast<int>(levelFaceMask.size())) return;
    curFaceMask = levelFaceMask[c].data();
    // Every mark below writes 1 over the 0s: the faces go on the worker pool.
    const int f0 = static_cast<int>(faceMask.size());
    if (c > 0) {
        if (static_cast<int>(levelFaceMask[0].size()) >= f0)
            WalkDownAll(levelFaceMask, curVertMask, c, uint8_t(1), [&](int f) { return f < f0 && faceMask[f] == 1; });
    } else {
        const int n = std::min(f0, static_cast<int>(levelFaceMask[0].size()));
        for (int f = 0; f < n; ++f)
            if (faceMask[f] == 1) curFaceMask[f] = 1;
        MarkFacesVerts(curVertMask, f0, uint8_t(1), [&](int f) { return faceMask[f] == 1; });
    }
}

bool KMeshObject::IsFaceUnmasked(int i) const
{
    // An index out of range, or a level array not yet set, also answers false, so false does not
    // by itself mean masked.
    if (!curFaceMask || i < 0 || i >= GetFaceCount()) return false;
    return curFaceMask[i] == 0;
}

bool KMeshObject::IsFaceUnmaskedAt(int face, int level) const
{
    if (level < 0 || level >= static_cast<int>(levelFaceMask.size())) return false;
    const std::vector<uint8_t>& mask = levelFaceMask[level];
    return face >= 0 && face < static_cast<int>(mask.size()) && mask[face] == 0;
}

bool KMeshObject::IsVertMasked(int i) const
{
    return i >= 0 && i < static_cast<int>(curVertMask.size()) && curVertMask[i] != 0;
}

// ------------------------------------------------------------- material ids

void KMeshObject::SetFaceMtlIds(const int* ids, int count)
{
    if (!ids) return;
    // A shorter list replaces only the leading ids and leaves the rest as they were; a longer one
    // is cut to the base face count.
    const int n = std::min(count, static_cast<int>(faceMtlIds.size()));
    std::copy(ids, ids + n, faceMtlIds.begin());
    // Has to be set before the call below, which returns at once while the ids are not valid.
    mtlIdsValid = true;
    UpdateLevelMtlIds();
}

int KMeshObject::GetMtlId(int face) const
{
    if (!mtlIdsValid || !curFaceMtlIds || face < 0 || face >= GetFaceCount()) return -1;
    return curFaceMtlIds[face];
}

int KMeshObject::GetMtlIdAt(int face, int level) const
{
    if (!mtlIdsValid || level < 0 || level >= static_cast<int>(levelFaceMtlIds.size())) return -1;
    const std::vector<int>& ids = levelFaceMtlIds[level];
    return face >= 0 && face < static_cast<int>(ids.size()) ? ids[face] : -1;
}

void KMeshObject::UpdateLevelMtlIds()
{
    if (!mtlIdsValid || !mesh) return;
    const int c = CurrentLevel();
    FillLevels(levelFaceMtlIds, -1);
    if (c >= static_cast<int>(levelFaceMtlIds.size())) return;
    std::vector<int>& base = levelFaceMtlIds[0];
    std::copy(faceMtlIds.begin(), faceMtlIds.begin() + std::min(faceMtlIds.size(), base.size()), base.begin());
    curFaceMtlIds = levelFaceMtlIds[c].data();
    // Level 0 is its own copy of the base ids, so no walk is needed; arrays of finer levels are
    // not refreshed in this case.
    if (c == 0) return;
    for (size_t l = 1; l < levelFaceMtlIds.size(); ++l)
        std::fill(levelFaceMtlIds[l].begin(), levelFaceMtlIds[l].end(), -1);
    const int f0 = static_cast<int>(faceMtlIds.size());
    std::vector<std::pair<int, int>> stack;
    for (int f = 0; f < f0; ++f) {
        const int id = faceMtlIds[f];
        // The finer levels were just filled with -1, so faces without a material need no walk.
        if (id == -1) continue;
        WalkDown(f, c, [&](int depth, int local) { levelFaceMtlIds[depth][local] = id; }, stack);
    }
}

// Edits only the level tables and leaves faceMtlIds alone, so a later UpdateLevelMtlIds brings the
// cleared ids back and the clearing has to be repeated after it. Nothing happens unless there is
// exactly one table per mesh level.
void KMeshObject::ClearMaterialFaces(std::vector<int> ids)
{
    if (ids.empty() || !mesh || static_cast<int>(levelFaceMtlIds.size()) != mesh->GetLevelCount()) return;
    for (std::vector<int>& level : levelFaceMtlIds)
        for (int& id : level)
            if (std::find(ids.begin(), ids.end(), id) != ids.end()) id = -1;
}

}  // namespace DorvantaSDK
