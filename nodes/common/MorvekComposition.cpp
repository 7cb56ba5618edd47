// The multi-mesh steps both node classes share.
#include "nodes/common/MorvekComposition.h"

#include <algorithm>
#include <cstdint>
#include <vector>
#include <reze/MDGModifier.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MObjectArray.h>
#include <reze/MPlugArray.h>
#include <reze/MPoint.h>
#include <reze/MPxNode.h>
#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/foundation/KEdgeListFlagged.h"
#include "core/foundation/KMeshComp.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KSubdivMeshComp.h"
#include "core/subdiv/KTopoCaches.h"
#include "nodes/common/MorvekCodeUndo.h"
#include "nodes/common/MorvekEngineHooks.h"
#include "nodes/common/MorvekLinkShares.h"
#include "reze/binding/MKNode.h"

using namespace DorvantaSDK;

namespace {

// The change value of the lead's level-count query.
const int kFollowerLevelQuery = 101010;

}  // namespace

// The finest level's count stands for the whole global range, and callers walk 0 to n - 1 with it.
// With 3 levels it asks level 2; with none it still asks level 0.
int MorvekAllVertCount(const KSubdivMeshI& mesh) {
    const int levels = mesh.GetLevelCount();
    return mesh.GetLevelVertCount(levels > 0 ? levels - 1 : 0);
}

void MorvekTransformVerts(KSubdivMesh& mesh, const MMatrix& m) {
    const int n = MorvekAllVertCount(mesh);
    for (int i = 0; i < n; ++i) {
        const KPoint3& p = mesh.GetGlobalVert(i);
        // The point is a row vector with w = 1, so the matrix's translation counts. There is no
        // divide by w afterwards, so `m` has to be affine.
        const MPoint q = MPoint(p.x, p.y, p.z, 1.0) * m;
        mesh.SetGlobalVert(i, KPoint3(float(q.x), float(q.y), float(q.z)));
    }
}

void MorvekCopyVerts(const KSubdivMeshI& from, KSubdivMeshI& to, int count) {
    // The smallest of the three counts bounds the loop, so no index leaves either mesh; a `count`
    // of zero or less copies nothing.
    const int n = std::min({count, MorvekAllVertCount(from), MorvekAllVertCount(to)});
    for (int i = 0; i < n; ++i) to.SetGlobalVert(i, from.GetGlobalVert(i));
}

bool MorvekTakeShare(KMorphDelta& delta, const KSubdivMesh& piece, KWorkArea::Event changed) {
    KSubdivMesh* own = delta.GetDeltaMesh();
    const int n = MorvekAllVertCount(piece);
    // Tested before the first write, so a refused piece leaves the follower's delta as it was.
    if (!own || piece.GetLevelCount() != own->GetLevelCount() || n != MorvekAllVertCount(*own)) return false;
    bool differs = false;
    for (int i = 0; i < n; ++i) {
        const KPoint3& v = piece.GetGlobalVert(i);
        // The compare has to come before the overwrite below, or nothing would ever differ. After
        // the first difference only the copying goes on.
        if (!differs) differs = v != own->GetGlobalVert(i);
        own->SetGlobalVert(i, v);
    }
    // An identical piece raises no event, yet still counts as taken.
    if (differs) delta.WorkArea().On(changed);
    return true;
}

void MorvekAddLevelsUpTo(KSubdivMesh& mesh, KTopoCaches* caches, int levelCount) {
    while (mesh.GetLevelCount() < levelCount) {
        // The index of the finest level so far: going from 2 levels to 3 asks for the cache of
        // level 1.
        const int below = mesh.GetLevelCount() - 1;
        auto* cache = caches ? dynamic_cast<KQuadLevelTopoCache*>(caches->GetCache(below)) : nullptr;
        bool ok = false;
        if (cache) {
            ok = mesh.ResubdivideQuads(cache, false);
        } else if (KMesh* finest = mesh.GetTopLevelMesh()) {
            // The edge list is built from `finest`, so it is deleted before it; both belong to
            // this function.
            KEdgeListFlagged* edges = new KEdgeListFlagged(finest);
            ok = mesh.SubdivideQuads(true, true, edges);
            delete edges;
            delete finest;
        }
        // Without this return a step that fails would be tried again without end. The mesh may
        // therefore finish with fewer levels than asked for.
        if (!ok) return;
    }
}

void MorvekGatherCompositeSelection(KNode& lead) {
    KMeshObject* object = lead.GetMeshObject();
    KSubdivMeshComp* composite = object ? object->GetCompMesh() : nullptr;
    if (!composite || composite->GetMeshCount() == 0) return;
    // The owner of every piece: the lead, then the followers in list order.
    std::vector<const KMeshObject*> owners{object};
    // A follower without a node or mesh object still takes a slot, as null, so that owners[k + 1]
    // stays the owner of piece k + 1.
    for (int k = 0; k < lead.GetFollowerCount(); ++k)
        owners.push_back(lead.GetFollower(k) ? lead.GetFollower(k)->GetMeshObject() : nullptr);
    const int pieces = std::min(composite->GetMeshCount(), static_cast<int>(owners.size()));
    // Copies a piece's own face flags to where its faces start in the composite: offset 100 and 40
    // faces fill entries 100 to 139. Where the own list is shorter, the rest stays unselected.
    auto place = [&](std::vector<uint8_t>& into, int level, int piece, const std::vector<uint8_t>* own) {
        if (!own) return;
        const int at = composite->GetOffsets(piece).faceOffset[level];
        const int count = std::min(static_cast<int>(own->size()), composite->GetMesh(piece)->GetLevelFaceCount(level));
        for (int f = 0; f < count && at + f < static_cast<int>(into.size()); ++f) into[at + f] = (*own)[f];
    };

    std::vector<uint8_t>& base = object->CompFaceSelRef();
    base.assign(static_cast<size_t>(composite->GetLevelFaceCount(0)), 0);
    for (int m = 0; m < pieces; ++m)
        if (owners[m]) place(base, 0, m, &owners[m]->GetBaseFaceSelection());
    const int levels = composite->GetLevelCount();
    std::vector<std::vector<uint8_t>>& perLevel = object->CompLevelFaceSelRef();
    // With a single level this list stays empty, and the base selection serves as the finest one
    // below.
    perLevel.clear();
    if (levels > 1)
        for (int l = 0; l < levels; ++l) {
            perLevel.emplace_back(static_cast<size_t>(composite->GetLevelFaceCount(l)), 0);
            for (int m = 0; m < pieces; ++m)
                if (owners[m]) place(perLevel.back(), l, m, owners[m]->GetLevelFaceSelection(l));
        }

    // A vertex of the finest level may be edited when none of its faces is unselected.
    const int top = levels > 1 ? levels - 1 : 0;
    const std::vector<uint8_t>& faces = top > 0 ? perLevel[top] : base;
    const int n = composite->GetLevelVertCount(top);
    // Entries start at 1 and are only ever cleared, so the order of the faces does not matter: a
    // vertex shared by a selected and an unselected face ends at 0. A vertex that no face uses
    // keeps its 1.
    std::vector<uint8_t> mask(static_cast<size_t>(std::max(n, 0)), 1);
    const int faceCount = std::min(composite->GetLevelFaceCount(top), static_cast<int>(faces.size()));
    for (int f = 0; f < faceCount; ++f) {
        if (faces[f]) continue;
        const KMeshFace* face = composite->GetLevelFace(f, top);
        if (!face) continue;
        for (int c = 0; c < 3; ++c) {
            const int v = composite->GetFaceVertIndex(face->v[c], f, top);
            if (v >= 0 && v < n) mask[v] = 0;
        }
    }
    object->CompVertSelRef().swap(mask);
}

bool MorvekFollowerLevelsMatch(const MPlug& followers, int code, int levels) {
    MObjectArray reached;
    bool passedOver = false;
    MorvekFollowersToReach(followers, reached, &passedOver);
    if (passedOver) return false;
    // When nothing was reached and nothing passed over, the loop does not run and the answer is
    // true.
    for (unsigned int i = 0; i < reached.length(); ++i) {
        MFnDependencyNode follower(reached[i]);
        MPlug answer = follower.findPlug("param0");
        MPlug command = follower.findPlug("commnad");
        MPlug trigger = follower.findPlug("execute0");
        // A node that cannot be asked cannot answer the lead's count either.
        const MorvekCodeUndo::OwnSend own;
        int count = -1;
        // The order of these tests matters: the code is in place before the trigger is set, and
        // the answer is read only after that. The first failure skips the rest.
        if (answer.isNull() || command.isNull() || trigger.isNull() || !command.setValue(code) ||
            !trigger.setValue(kFollowerLevelQuery) || !answer.getValue(count) || count != levels)
            return false;
    }
    return true;
}

void MorvekSendCode(const MObject& follower, int code, const char* trigger, int value) {
    const MorvekCodeUndo::OwnSend own;
    MFnDependencyNode fn(follower);
    // The code goes in before the trigger, so that it is already there when the trigger is set.
    fn.findPlug("commnad").setValue(code);
    fn.findPlug(trigger).setValue(value);
}

void MorvekUnlinkFollowers(const MPlug& followers) {
    MPlugArray destinations;
    // The flags ask for the plugs that `followers` feeds, not for one that feeds it. The list is
    // complete before the first disconnect, so breaking connections does not disturb the loop.
    followers.connectedTo(destinations, false, true);
    for (unsigned int i = 0; i < destinations.length(); ++i) {
        // With a modifier of its own, a connection that cannot be broken does not hold up the
        // others.
        MDGModifier unlink;
        if (unlink.disconnect(followers, destinations[i])) unlink.doIt();
    }
}

bool MorvekStorePoseSkin(MKNode& lead, int item, int space, const MMatrix& worldToObj) {
    // The skin is made from the node's meshes alone: the old one goes first, so that the two
    // (each a copy of the level's mesh) are never held together; it stays when none can be made.
    if (!lead.CanMakePoseSkin(space)) return false;
    lead.SetPoseSkin(nullptr);
    KMesh* own = lead.MakePoseSkin(item, space);
    // The old skin is already gone here, so this failure leaves the lead without one.
    if (!own) return false;
    KMeshObject* object = lead.GetMeshObject();
    KSubdivMeshI* current = object ? object->GetSubdivMeshI() : nullptr;
    // Without a composite there are no other pieces to join, and the lead's own skin is the whole
    // skin.
    if (!current || !current->IsComposite()) {
        lead.SetPoseSkin(own);
        return true;
    }
    // The joined mesh takes copies, so `own` and each follower's `skin` are deleted once they are
    // in. The lead goes first and the followers in list order, to match the composite's pieces.
    auto* joined = new KMeshComp(*own);
    delete own;
    for (int k = 0; k < lead.GetFollowerCount(); ++k) {
        auto* follower = dynamic_cast<MKNode*>(lead.GetFollower(k));
        KMesh* skin = follower ? follower->MakeFollowerPoseSkin(item, space, worldToObj) : nullptr;
        // One missing skin gives up the whole: leaving it out would shift each later piece against
        // the composite.
        if (!skin) {
            delete joined;
            lead.SetPoseSkin(nullptr);
            return false;
        }
        joined->AddMesh(*skin);
        delete skin;
    }
    lead.SetPoseSkin(joined);
    return true;
}

void MorvekSplitStrokeUndo(KMorphDelta& delta, const std::vector<KNode*>& followers, int refreshCode) {
    // Piece 0 is the lead's, so piece 1 maps to followers[0]. A piece past the list, or one whose
    // node is not an MKNode, gets no restore function.
    auto shareOf = [&](int piece) -> KMorphDelta::ShareRestore {
        auto* node = piece - 1 < static_cast<int>(followers.size()) ? dynamic_cast<MKNode*>(followers[piece - 1]) : nullptr;
        if (!node) return nullptr;
        MObject handle;
        node->getNodeObject(handle);
        // This closure outlives the call, so it keeps the node's handle and not a pointer: the
        // node may be deleted before the undo runs. Each undo checks the handle and looks the node
        // up afresh.
        return [handle, refreshCode](const std::vector<KMorphDelta::UndoVert>& entries) {
            if (!MObjectHandle(handle).isValid()) return false;
            auto* follower = dynamic_cast<MKNode*>(MFnDependencyNode(handle).userNode());
            KMorphDelta* own = follower ? follower->GetMorphDelta() : nullptr;
            KSubdivMesh* mesh = own ? own->GetDeltaMesh() : nullptr;
            if (!mesh) return false;
            // Stays in scope until the closure returns, so both the writes and the refresh happen
            // while it is held.
            MorvekOwnShares shares(follower, MorvekOwnShares::kWrite);
            const int n = mesh->GetVertCount();
            // An index that the mesh does not have is skipped, and the other entries are still put
            // back.
            for (const KMorphDelta::UndoVert& e : entries)
                if (e.index >= 0 && e.index < n) mesh->SetVert(e.index, e.value);
            const int kRefreshValue = 1001;
            MorvekSendCode(handle, refreshCode, "execute", kRefreshValue);
            return true;
        };
    };
    delta.SplitUndo(shareOf);
}
