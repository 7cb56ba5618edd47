/*
 * Copies a sculpt node's level state out of the engine and writes it back on undo or redo. The
 * path starts with carriesAcross, whose answer goes to both captures so that the two records have
 * the same shape; keepAltered then trims their colour values as a pair. putBack first asks fits
 * whether the node still matches, then does its writes inside a callback given to the engine's
 * PutBackActiveLevel. Detail caches are copied in both directions, so a record keeps its own
 * meshes and can be put back more than once.
 */
#include "commands/ActiveLevelRecord.h"

#include "commands/NodeState.h"
#include "core/engine/KMeshObject.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KSubdivMeshComp.h"

using DorvantaSDK::KColorDelta;
using DorvantaSDK::KMorphDelta;
using DorvantaSDK::KPoint3;
using DorvantaSDK::KSubdivMesh;

namespace {

// The delta mesh, or the pieces of the composite the lead's multi-mesh session sculpts.
std::vector<KSubdivMesh*> piecesOf(const KMorphDelta& delta) {
    // An entry can be null, so each caller tests a piece or its recorded size before using it.
    std::vector<KSubdivMesh*> out;
    if (const DorvantaSDK::KSubdivMeshComp* composite = delta.GetMeshComp())
        for (int i = 0; i < composite->GetMeshCount(); ++i) out.push_back(composite->GetMesh(i));
    else
        out.push_back(delta.GetDeltaMesh());
    return out;
}

// Counts the finest level's vertices: with 4 levels it asks for level 3, and with none it asks for
// level 0 rather than -1.
int pointCount(const KSubdivMesh& mesh) {
    const int levels = mesh.GetLevelCount();
    return mesh.GetLevelVertCount(levels > 0 ? levels - 1 : 0);
}

// A null cache stays null in the record, so putBack also restores the absence of one.
std::unique_ptr<KSubdivMesh> copyOf(const KSubdivMesh* mesh) {
    return mesh ? std::make_unique<KSubdivMesh>(*mesh) : nullptr;
}

// The delta frees its caches with delete, so it gets a raw copy of its own while the record keeps
// the kept mesh.
KSubdivMesh* newCopy(const std::unique_ptr<KSubdivMesh>& kept) { return kept ? new KSubdivMesh(*kept) : nullptr; }

}  // namespace

// Call this before the level change: it reads the refresh flag and the current level that the
// change starts from.
ActiveLevelRecord::Carries ActiveLevelRecord::carriesAcross(const MObject& node) {
    MKNode* engine = NodeState::engineOf(node);
    KMorphDelta* delta = engine ? engine->GetMorphDelta() : nullptr;
    const DorvantaSDK::KSubdivMeshI* levels = delta ? delta->GetMesh() : nullptr;
    Carries carries;
    // Past this line engine and delta are non-null, since levels is reached through them. With 5
    // levels, detail can be carried from levels 0 to 3 but not from 4, which has no finer level.
    if (!levels) return carries;
    // The detail kept for the finer levels is laid back on them as the level leaves a coarser one
    // after the delta changed there.
    carries.detail = delta->NeedsRefresh() && levels->GetCurrentLevel() < levels->GetLevelCount() - 1 &&
                     (delta->GetMeshComp() || delta->LeaderCache());
    // Paint made at a level below the finest is pushed down the finer levels as the level changes.
    const KColorDelta* colours = engine->GetColorDelta();
    carries.colours = !levels->IsComposite() && colours && colours->PushesEdits();
    return carries;
}

ActiveLevelRecord ActiveLevelRecord::capture(const MObject& node, Carries carries) {
    ActiveLevelRecord r;
    MKNode* engine = NodeState::engineOf(node);
    KMorphDelta* delta = engine ? engine->GetMorphDelta() : nullptr;
    const DorvantaSDK::KSubdivMeshI* levels = delta ? delta->GetMesh() : nullptr;
    // The record is still at its defaults here, with level -1, so valid() is false and putBack
    // refuses it.
    if (!levels || !engine->GetMeshObject()) return r;
    r.m_node = node;
    r.m_level = levels->GetCurrentLevel();
    r.m_levelCount = levels->GetLevelCount();
    if (const KSubdivMesh* object = engine->GetMeshObject()->GetMesh()) {
        r.m_objectLevels = object->GetLevelCount();
        for (int i = 0; i < object->GetLevelVertCount(0); ++i) r.m_objectBase.push_back(object->GetGlobalVert(i));
    }
    r.m_pieces = delta->GetMeshComp() ? delta->GetMeshComp()->GetMeshCount() : 0;
    r.m_refresh = delta->NeedsRefresh();
    r.m_dirty = levels->IsDirty();
    r.m_leaderDetail = copyOf(delta->LeaderCache());
    // Null caches are kept as null entries, so index k means the same follower here and in
    // putBack.
    for (const KSubdivMesh* detail : delta->FollowerCaches()) r.m_followerDetails.push_back(copyOf(detail));
    // Each piece gets a vector, left empty for a null piece, so index p names the same piece in
    // fits and putBack.
    if (carries.detail)
        for (const KSubdivMesh* piece : piecesOf(*delta)) {
            r.m_points.emplace_back();
            if (piece)
                for (int i = 0; i < pointCount(*piece); ++i) r.m_points.back().push_back(piece->GetGlobalVert(i));
        }
    // The level part is kept whether or not paint is pushed; carries.colours passes that second
    // choice on to KeepLevel.
    if (const KColorDelta* colours = engine->GetColorDelta(); colours && !levels->IsComposite()) {
        r.m_colourLevel = true;
        r.m_colours = colours->KeepLevel(carries.colours);
    }
    return r;
}

void ActiveLevelRecord::keepAltered(ActiveLevelRecord& before, ActiveLevelRecord& after) {
    if (before.m_colourLevel && after.m_colourLevel) KColorDelta::KeepAltered(before.m_colours, after.m_colours);
}

// Compares counts and not positions, so a mesh whose points merely moved still fits. putBack
// indexes and dereferences without further tests on the strength of this answer.
bool ActiveLevelRecord::fits() const {
    MKNode* engine = NodeState::engineOf(m_node);
    KMorphDelta* delta = engine ? engine->GetMorphDelta() : nullptr;
    const DorvantaSDK::KSubdivMeshI* levels = delta ? delta->GetMesh() : nullptr;
    if (!valid() || !levels || levels->GetLevelCount() != m_levelCount) return false;
    const KSubdivMesh* object = engine->GetMeshObject() ? engine->GetMeshObject()->GetMesh() : nullptr;
    if (!object || size_t(object->GetLevelVertCount(0)) != m_objectBase.size()) return false;
    if ((delta->GetMeshComp() ? delta->GetMeshComp()->GetMeshCount() : 0) != m_pieces) return false;
    if (delta->FollowerCaches().size() != m_followerDetails.size()) return false;
    const KColorDelta* colours = engine->GetColorDelta();
    if (m_colourLevel && !(colours && colours->Fits(m_colours))) return false;
    // With no points recorded putBack writes none, so the piece sizes do not matter.
    if (m_points.empty()) return true;
    const std::vector<KSubdivMesh*> pieces = piecesOf(*delta);
    if (pieces.size() != m_points.size()) return false;
    // A null piece counts as 0 points, as capture stored it. A record of 386 points against a null
    // piece therefore fails here and is not dereferenced later.
    for (size_t p = 0; p < pieces.size(); ++p)
        if (size_t(pieces[p] ? pointCount(*pieces[p]) : 0) != m_points[p].size()) return false;
    return true;
}

bool ActiveLevelRecord::putBack() const {
    if (!fits()) return false;
    MKNode* engine = NodeState::engineOf(m_node);
    KMorphDelta* delta = engine->GetMorphDelta();
    // The object mesh and the pieces are looked up inside the callback, so the writes reach the
    // meshes present when the engine runs it.
    return engine->PutBackActiveLevel(m_level, m_objectLevels, [&] {
        KSubdivMesh* object = engine->GetMeshObject()->GetMesh();
        for (size_t i = 0; i < m_objectBase.size(); ++i) object->SetGlobalVert(int(i), m_objectBase[i]);
        const std::vector<KSubdivMesh*> pieces = piecesOf(*delta);
        for (size_t p = 0; p < m_points.size(); ++p)
            for (size_t i = 0; i < m_points[p].size(); ++i) pieces[p]->SetGlobalVert(int(i), m_points[p][i]);
        // The slot is refilled right after the delete, so the delta is not left with a dangling
        // pointer; deleting a null cache does nothing.
        delete delta->LeaderCache();
        delta->LeaderCache() = newCopy(m_leaderDetail);
        for (size_t k = 0; k < m_followerDetails.size(); ++k) {
            delete delta->FollowerCaches()[k];
            delta->FollowerCaches()[k] = newCopy(m_followerDetails[k]);
        }
        // Both marks are set after the points and caches, so the recorded values stand whatever
        // those writes did to them.
        delta->SetRefresh(m_refresh);
        delta->GetMesh()->SetDirty(m_dirty);
        if (m_colourLevel) engine->GetColorDelta()->PutBackLevel(m_colours);
    });
}
