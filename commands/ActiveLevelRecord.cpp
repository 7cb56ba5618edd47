#include "commands/ActiveLevelRecord.h"

#include "commands/NodeState.h"
#include "core/engine/KMeshObject.h"
#include "core/foundation/KMesh.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KQuadTriSubdivLevel.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KSubdivMeshComp.h"
#include "core/subdiv/KTopoCaches.h"

using DorvantaSDK::KMeshObject;
using DorvantaSDK::KMorphDelta;
using DorvantaSDK::KPoint3;
using DorvantaSDK::KSubdivMesh;

namespace {

// The sculpt object of the node, then that of each follower of its multi-mesh session.
std::vector<KMeshObject*> objectsOf(const MKNode& engine) {
    std::vector<KMeshObject*> out{engine.GetMeshObject()};
    for (int k = 0; k < engine.GetFollowerCount(); ++k)
        out.push_back(engine.GetFollower(k) ? engine.GetFollower(k)->GetMeshObject() : nullptr);
    return out;
}

// The mesh of the subdivision record of quad level `i` of an object; null where there is none.
DorvantaSDK::KMesh* recordMesh(const KMeshObject* object, int i) {
    const DorvantaSDK::KTopoCaches* records = object ? object->GetTopoCaches() : nullptr;
    auto* record = records ? dynamic_cast<DorvantaSDK::KQuadLevelTopoCache*>(records->GetCache(i)) : nullptr;
    return record && record->GetLevel() ? record->GetLevel()->GetMesh() : nullptr;
}

std::vector<std::vector<KPoint3>> recordPoints(const KMeshObject* object) {
    std::vector<std::vector<KPoint3>> out;
    const int count = object && object->GetTopoCaches() ? object->GetTopoCaches()->GetCount() : 0;
    for (int i = 0; i < count; ++i) {
        out.emplace_back();
        if (const DorvantaSDK::KMesh* m = recordMesh(object, i))
            for (int v = 0; v < m->GetVertCount(); ++v) out.back().push_back(*m->GetVert(v));
    }
    return out;
}

// The delta mesh, or the pieces of the composite the lead's multi-mesh session sculpts.
std::vector<KSubdivMesh*> piecesOf(const KMorphDelta& delta) {
    std::vector<KSubdivMesh*> out;
    if (const DorvantaSDK::KSubdivMeshComp* composite = delta.GetMeshComp())
        for (int i = 0; i < composite->GetMeshCount(); ++i) out.push_back(composite->GetMesh(i));
    else
        out.push_back(delta.GetDeltaMesh());
    return out;
}

int pointCount(const KSubdivMesh& mesh) {
    const int levels = mesh.GetLevelCount();
    return mesh.GetLevelVertCount(levels > 0 ? levels - 1 : 0);
}

std::unique_ptr<KSubdivMesh> copyOf(const KSubdivMesh* mesh) {
    return mesh ? std::make_unique<KSubdivMesh>(*mesh) : nullptr;
}

KSubdivMesh* newCopy(const std::unique_ptr<KSubdivMesh>& kept) { return kept ? new KSubdivMesh(*kept) : nullptr; }

}  // namespace

bool ActiveLevelRecord::carriesDetail(const MObject& node) {
    MKNode* engine = NodeState::engineOf(node);
    KMorphDelta* delta = engine ? engine->GetMorphDelta() : nullptr;
    const DorvantaSDK::KSubdivMeshI* levels = delta ? delta->GetMesh() : nullptr;
    // The detail kept for the finer levels is laid back on them as the level leaves a coarser one
    // after the delta changed there.
    return levels && delta->NeedsRefresh() && levels->GetCurrentLevel() < levels->GetLevelCount() - 1 &&
           (delta->GetMeshComp() || delta->LeaderCache());
}

ActiveLevelRecord ActiveLevelRecord::capture(const MObject& node, bool withPoints) {
    ActiveLevelRecord r;
    MKNode* engine = NodeState::engineOf(node);
    KMorphDelta* delta = engine ? engine->GetMorphDelta() : nullptr;
    const DorvantaSDK::KSubdivMeshI* levels = delta ? delta->GetMesh() : nullptr;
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
    for (const KSubdivMesh* detail : delta->FollowerCaches()) r.m_followerDetails.push_back(copyOf(detail));
    for (const KMeshObject* object : objectsOf(*engine)) r.m_records.push_back(recordPoints(object));
    if (withPoints)
        for (const KSubdivMesh* piece : piecesOf(*delta)) {
            r.m_points.emplace_back();
            if (piece)
                for (int i = 0; i < pointCount(*piece); ++i) r.m_points.back().push_back(piece->GetGlobalVert(i));
        }
    return r;
}

bool ActiveLevelRecord::fits() const {
    MKNode* engine = NodeState::engineOf(m_node);
    KMorphDelta* delta = engine ? engine->GetMorphDelta() : nullptr;
    const DorvantaSDK::KSubdivMeshI* levels = delta ? delta->GetMesh() : nullptr;
    if (!valid() || !levels || levels->GetLevelCount() != m_levelCount) return false;
    const KSubdivMesh* object = engine->GetMeshObject() ? engine->GetMeshObject()->GetMesh() : nullptr;
    if (!object || size_t(object->GetLevelVertCount(0)) != m_objectBase.size()) return false;
    if ((delta->GetMeshComp() ? delta->GetMeshComp()->GetMeshCount() : 0) != m_pieces) return false;
    if (delta->FollowerCaches().size() != m_followerDetails.size()) return false;
    const std::vector<KMeshObject*> objects = objectsOf(*engine);
    if (objects.size() != m_records.size()) return false;
    for (size_t o = 0; o < objects.size(); ++o) {
        const int count = objects[o] && objects[o]->GetTopoCaches() ? objects[o]->GetTopoCaches()->GetCount() : 0;
        if (size_t(count) != m_records[o].size()) return false;
        for (int i = 0; i < count; ++i) {
            const DorvantaSDK::KMesh* m = recordMesh(objects[o], i);
            if (size_t(m ? m->GetVertCount() : 0) != m_records[o][i].size()) return false;
        }
    }
    if (m_points.empty()) return true;
    const std::vector<KSubdivMesh*> pieces = piecesOf(*delta);
    if (pieces.size() != m_points.size()) return false;
    for (size_t p = 0; p < pieces.size(); ++p)
        if (size_t(pieces[p] ? pointCount(*pieces[p]) : 0) != m_points[p].size()) return false;
    return true;
}

bool ActiveLevelRecord::putBack() const {
    if (!fits()) return false;
    MKNode* engine = NodeState::engineOf(m_node);
    KMorphDelta* delta = engine->GetMorphDelta();
    return engine->PutBackActiveLevel(m_level, m_objectLevels, [&] {
        KSubdivMesh* object = engine->GetMeshObject()->GetMesh();
        for (size_t i = 0; i < m_objectBase.size(); ++i) object->SetGlobalVert(int(i), m_objectBase[i]);
        const std::vector<KSubdivMesh*> pieces = piecesOf(*delta);
        for (size_t p = 0; p < m_points.size(); ++p)
            for (size_t i = 0; i < m_points[p].size(); ++i) pieces[p]->SetGlobalVert(int(i), m_points[p][i]);
        delete delta->LeaderCache();
        delta->LeaderCache() = newCopy(m_leaderDetail);
        for (size_t k = 0; k < m_followerDetails.size(); ++k) {
            delete delta->FollowerCaches()[k];
            delta->FollowerCaches()[k] = newCopy(m_followerDetails[k]);
        }
        delta->SetRefresh(m_refresh);
        delta->GetMesh()->SetDirty(m_dirty);
        const std::vector<KMeshObject*> objects = objectsOf(*engine);
        for (size_t o = 0; o < objects.size(); ++o)
            for (size_t i = 0; i < m_records[o].size(); ++i) {
                DorvantaSDK::KMesh* m = recordMesh(objects[o], int(i));
                for (size_t v = 0; m && v < m_records[o][i].size(); ++v) {
                    const KPoint3& p = m_records[o][i][v];
                    m->SetVert(int(v), p.x, p.y, p.z);
                }
            }
    });
}
