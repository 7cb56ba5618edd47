// Multi-mesh composition: a lead sculpts its own mesh and the meshes of the nodes its "followers"
// plug feeds as one. Its sculpt object and sculpt delta then hold composites whose piece 0 is the
// lead's own mesh and piece i + 1 that of follower i of the follower list; the followers' shares
// go back to them when the composition ends or before an operation needs every node's own delta.
#include <algorithm>
#include <cstdio>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MMatrix.h>
#include <reze/MObjectArray.h>
#include <reze/MPlugArray.h>
#include <reze/MPoint.h>
#include "core/engine/KMeshObject.h"
#include "core/foundation/KEdgeListFlagged.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KSubdivMeshComp.h"
#include "core/subdiv/KTopoCaches.h"
#include "display/core/KDisplayCache.h"
#include "nodes/common/MorvekFaceSelection.h"
#include "nodes/common/MorvekComposition.h"
#include "nodes/sculpt/MorvekNode2.h"
#include <reze/MDGMessage.h>
#include "reze/util/MorvekTypeIds.h"

using namespace DorvantaSDK;
using namespace MorvekAttr;

namespace {

// The change value that makes a follower rebuild its output after the hand-back.
const int kFollowerRefresh = 1001;

// The sculpt node behind a destination of "followers", or null for any other node.
MorvekNode2* sculptNodeOf(const MObject& node) {
    MFnDependencyNode fn(node);
    if (fn.typeId() != MTypeId(MorvekTypeIds::kSculptNode)) return nullptr;
    return dynamic_cast<MorvekNode2*>(fn.userNode());
}

MorvekNode2* sculptNodeOf(KNode* engine) { return dynamic_cast<MorvekNode2*>(engine); }

}  // namespace

// ------------------------------------------------------------------ the follower's side

KSubdivMesh* MorvekNode2::makeWorldBaseMesh() {
    KMeshObject* object = GetMeshObject();
    if (!object || !object->GetMesh()) return nullptr;
    auto* copy = new KSubdivMesh(*object->GetMesh());
    if (KSubdivMesh* deltaMesh = GetDeltaMesh())
        MorvekAddLevelsUpTo(*copy, object->GetTopoCaches(), deltaMesh->GetLevelCount());
    MMatrix objToWorld;
    getObjToWorldMatrix(objToWorld, false);
    MorvekTransformVerts(*copy, objToWorld);
    return copy;
}


KSubdivMesh* MorvekNode2::makeDeltaMeshCopy(int) {
    KSubdivMesh* deltaMesh = GetDeltaMesh();
    if (!deltaMesh) return nullptr;
    // The delta is in object space in a session and outside one, as the composite holds it.
    return new KSubdivMesh(*deltaMesh);
}

bool MorvekNode2::takeDeltaPart(KSubdivMesh* mesh, bool, KWorkArea::Event changed) {
    // The follower keeps its delta in object space outside its own session too: its part is
    // taken as it is (no copy needed).
    KMorphDelta* delta = GetMorphDelta();
    if (!mesh || !delta || !MorvekTakeShare(*delta, *mesh, changed)) return false;
    KSubdivMesh* deltaMesh = delta->GetDeltaMesh();
    if (deltaMesh->GetCurrentLevel() != mesh->GetCurrentLevel()) deltaMesh->SetCurrentLevel(mesh->GetCurrentLevel());
    return true;
}

// ------------------------------------------------------------------ the lead's side

void MorvekNode2::gatherCompositeSelection() { MorvekGatherCompositeSelection(*this); }

int MorvekNode2::composeFollowers() {
    KMeshObject* object = GetMeshObject();
    KMorphDelta* delta = GetMorphDelta();
    KSubdivMesh* deltaMesh = delta ? delta->GetDeltaMesh() : nullptr;
    if (!object || !object->GetMesh() || !deltaMesh) return 0;
    // Composed already: the composites in place keep the strokes they hold.
    if (object->GetCompMesh() || delta->GetMeshComp()) return 0;
    FollowersRef().clear();
    MMatrix worldToObj;
    getWorldToObjMatrix(worldToObj, true);
    const int level = deltaMesh->GetCurrentLevel();

    auto* baseComp = new KSubdivMeshComp(object->GetMesh());
    auto* deltaComp = new KSubdivMeshComp(deltaMesh);
    MPlugArray destinations;
    plug(aFollowers).connectedTo(destinations, false, true);
    for (unsigned int i = 0; i < destinations.length(); ++i) {
        MorvekNode2* follower = sculptNodeOf(destinations[i].node());
        if (!follower || follower == this) continue;
        KSubdivMesh* b = follower->makeWorldBaseMesh();
        KSubdivMesh* d = follower->makeDeltaMeshCopy(-1);
        // Both composites take the follower or neither does, so that the pieces stay in step
        // with the follower list.
        const bool fits = b && d && b->GetLevelCount() == baseComp->GetLevelCount() &&
                          d->GetLevelCount() == deltaComp->GetLevelCount() && MorvekAllVertCount(*b) == MorvekAllVertCount(*d);
        if (fits) {
            if (b->GetCurrentLevel() != level) b->SetCurrentLevel(level);
            MorvekTransformVerts(*b, worldToObj);
            if (d->GetCurrentLevel() != level) d->SetCurrentLevel(level);
        }
        if (fits && baseComp->AddMesh(b)) {
            if (deltaComp->AddMesh(d)) {
                FollowersRef().push_back(follower);
                follower->setGeomShapeVisibility(false);
            }
        } else {
            MGlobal::displayWarning("MorvekNode2: " + follower->name() +
                                    " does not fit the multi mesh sculpt and is left out");
        }
        delete b;
        delete d;
    }
    // A follower refused by the delta composite alone leaves the base composite one piece ahead:
    // the composition is then not attached at all.
    if (baseComp->GetMeshCount() != deltaComp->GetMeshCount()) {
        FollowersRef().clear();
        delete baseComp;
        delete deltaComp;
        return 0;
    }
    delta->SetMeshComp(deltaComp);
    object->SetCompMesh(baseComp);
    // A follower is never in a session of its own: it keeps its work area as the session found
    // it, so that a compensated mix target stores on its share what the session changed there, as
    // the lead's does on its own.
    for (KNode* f : FollowersRef()) {
        if (f->IsSculpting()) continue;
        KSubdivMeshI*& entry = f->EntryCacheRef();
        delete entry;
        entry = f->GetDeltaMesh() ? new KSubdivMesh(*f->GetDeltaMesh(), false) : nullptr;
    }
    gatherCompositeSelection();
    watchRemoval(true);
    MorvekLinkLead::setComposed(*this, true);
    std::printf("bcomp num meshes %i\n", baseComp->GetMeshCount());
    std::printf("dcomp num meshes %i\n", deltaComp->GetMeshCount());
    std::fflush(stdout);
    return 0;
}

namespace {

// The composites of a lead when both are attached with the same number of pieces.
bool matchingComposites(KMeshObject* object, KMorphDelta* delta) {
    KSubdivMeshComp* b = object ? object->GetCompMesh() : nullptr;
    KSubdivMeshComp* d = delta ? delta->GetMeshComp() : nullptr;
    return b && d && b->GetMeshCount() == d->GetMeshCount();
}

}  // namespace

// Piece 0 goes back to the lead and piece i + 1 to follower i of the list built by the
// composition, whatever "followers" feeds now; a piece nobody takes is reported, so that no
// stroke is dropped without a word.
static void handBack(MorvekNode2& lead, const std::vector<KNode*>& followers, bool copy, bool release,
                     KWorkArea::Event changed = KWorkArea::Event::Stroke) {
    KSubdivMeshComp* pieces = lead.GetMorphDelta()->GetMeshComp();
    if (KSubdivMesh* own = lead.GetDeltaMesh()) {
        KSubdivMesh* piece0 = pieces->GetMesh(0);
        MorvekCopyVerts(*piece0, *own, MorvekAllVertCount(*piece0));
    }
    for (int m = 1; m < pieces->GetMeshCount(); ++m) {
        const int k = m - 1;
        MorvekNode2* follower = k < static_cast<int>(followers.size()) ? sculptNodeOf(followers[k]) : nullptr;
        if (!follower || !follower->takeDeltaPart(pieces->GetMesh(m), copy, changed)) {
            char text[128];
            std::snprintf(text, sizeof text, "MorvekNode2: multi mesh part %i could not be handed back", m);
            MGlobal::displayWarning(text);
            continue;
        }
        if (!release) continue;
        // The follower's share of the session ends here, as the lead's own work does.
        follower->StampSessionEnd();
        follower->setGeomShapeVisibility(true);
        MorvekNode2::sendCode(follower->thisMObject(), MorvekCode::eReevaluateFollower, "execute", kFollowerRefresh);
    }
}

// A lead removed from the scene while composed hands each follower its share and shows it, as
// the end of its session would: the followers would otherwise keep their work areas as the session
// found them, hidden. A node removed in its own session ends it, so that its mesh is shown again
// and the tool's end later finds nothing to end. The removal breaks the links first, so the
// hand-back goes by the list and the mesh shown is the one the session hid.
// A follower removed while composed takes its share back and is shown while it still can, and so
// do the others: the session goes on over the lead alone.
void MorvekNode2::onNodeRemoved(MObject& node, void* lead) {
    auto* self = static_cast<MorvekNode2*>(lead);
    if (node != self->thisMObject()) {
        const std::vector<KNode*>& followers = self->FollowersRef();
        MorvekNode2* removed = sculptNodeOf(node);
        if (removed && std::find(followers.begin(), followers.end(), removed) != followers.end())
            self->decomposeFollowers();
        return;
    }
    if (self->composed()) self->decomposeFollowers();
    if (self->IsSculpting()) self->endSessionOnRemoval();
    self->watchRemoval(false);
}

void MorvekNode2::watchRemoval(bool on) {
    if (m_removalWatch) MMessage::removeCallback(m_removalWatch);
    m_removalWatch = on ? MDGMessage::addNodeRemovedCallback(onNodeRemoved, typeName, this) : 0;
}

int MorvekNode2::decomposeFollowers() {
    if (!IsSculpting()) watchRemoval(false);
    MorvekLinkLead::setComposed(*this, false);
    const std::vector<KNode*> followers = FollowersRef();
    FollowersRef().clear();
    KMeshObject* object = GetMeshObject();
    KMorphDelta* delta = GetMorphDelta();
    KSubdivMeshComp* baseComp = object ? object->GetCompMesh() : nullptr;
    KSubdivMeshComp* deltaComp = delta ? delta->GetMeshComp() : nullptr;
    if (!baseComp && !deltaComp) return 0;
    if (matchingComposites(object, delta)) {
        MorvekSplitStrokeUndo(*delta, followers, MorvekCode::eReevaluateFollower);
        handBack(*this, followers, false, true);
    }
    for (KNode* f : followers) {
        if (f->IsSculpting()) continue;
        delete f->EntryCacheRef();
        f->EntryCacheRef() = nullptr;
    }
    const int level = deltaComp ? deltaComp->GetCurrentLevel() : baseComp->GetCurrentLevel();
    if (delta) delta->SetMeshComp(nullptr);
    if (object) object->SetCompMesh(nullptr);
    delete deltaComp;
    delete baseComp;
    // The display caches and octrees were built over the composites just freed: they go too and
    // are built again over the node's own meshes when next needed.
    ClearDisplayCaches();
    ClearOctTrees();
    if (KSubdivMesh* own = GetDeltaMesh()) own->SetCurrentLevel(level);
    if (object) object->SetCurrentLevel(level);
    return 0;
}

int MorvekNode2::distributeFollowerDeltas(KWorkArea::Event changed) {
    if (matchingComposites(GetMeshObject(), GetMorphDelta())) handBack(*this, FollowersRef(), true, false, changed);
    return 0;
}

int MorvekNode2::refreshBaseComposite() {
    KMeshObject* object = GetMeshObject();
    KMorphDelta* delta = GetMorphDelta();
    KSubdivMeshComp* composite = object ? object->GetCompMesh() : nullptr;
    if (!delta || !delta->GetMesh() || !delta->GetMesh()->IsComposite() || !composite ||
        composite->GetMeshCount() != GetFollowerCount() + 1)
        return 0;
    KSubdivMesh* piece0 = composite->GetMesh(0);
    MorvekCopyVerts(*object->GetMesh(), *piece0, MorvekAllVertCount(*piece0));
    MMatrix worldToObj;
    getWorldToObjMatrix(worldToObj, false);
    for (int k = 0; k < GetFollowerCount(); ++k) {
        MorvekNode2* follower = sculptNodeOf(GetFollower(k));
        KSubdivMesh* b = follower ? follower->makeWorldBaseMesh() : nullptr;
        if (!b) continue;
        MorvekTransformVerts(*b, worldToObj);
        MorvekCopyVerts(*b, *composite->GetMesh(k + 1), MorvekAllVertCount(*b));
        delete b;
    }
    return 0;
}

int MorvekNode2::refreshDeltaComposite(int level) {
    KMeshObject* object = GetMeshObject();
    KMorphDelta* delta = GetMorphDelta();
    KSubdivMeshComp* composite = delta ? delta->GetMeshComp() : nullptr;
    KSubdivMesh* own = GetDeltaMesh();
    if (!own || !composite || !object || !object->GetCompMesh() || composite->GetMeshCount() != GetFollowerCount() + 1)
        return 0;
    const int l = level < 0 ? own->GetLevelCount() - 1 : level;
    KSubdivMesh* piece0 = composite->GetMesh(0);
    MorvekCopyVerts(*own, *piece0, piece0->GetLevelVertCount(l));
    for (int k = 0; k < GetFollowerCount(); ++k) {
        MorvekNode2* follower = sculptNodeOf(GetFollower(k));
        KSubdivMesh* d = follower ? follower->makeDeltaMeshCopy(l) : nullptr;
        if (!d) continue;
        MorvekCopyVerts(*d, *composite->GetMesh(k + 1), MorvekAllVertCount(*d));
        delete d;
    }
    return 0;
}

// What a path wrote into the nodes' own deltas reaches the composite, and the session draws it.
void MorvekNode2::takeUpShares() {
    refreshDeltaComposite(-1);
    if (!IsSculpting()) return;
    fillSculptCache();
    UpdateOctTreeRebuild();
    for (int i = 0; i < static_cast<int>(DisplayCachesRef().size()); ++i)
        if (KDisplayCache* cache = GetDisplayCacheAt(i)) cache->Invalidate();
    if (KDisplayCache* cache = GetDisplayCache()) cache->CalcAll();
}

// The session goes on over every mesh, as it did before the content was replaced: each node whose
// content was read is first set up from its input again, as its next evaluation would, so that the
// composites are built over the content read.
void MorvekNode2::putTogether() {
    if (!IsSculpting() || !leadsMultiSculpt()) return;
    MObjectArray followers;
    connectedFollowers(followers);
    for (unsigned int i = 0; i < followers.length(); ++i)
        if (MorvekNode2* follower = sculptNodeOf(followers[i])) follower->initBeforeCode(-1);
    initBeforeCode(-1);
    refreshAfterMultiMeshLevels();
}

void MorvekNode2::showFollowers(bool shown) {
    for (KNode* f : FollowersRef())
        if (MorvekNode2* follower = sculptNodeOf(f)) follower->setGeomShapeVisibility(shown);
}

bool MorvekNode2::composed() const {
    KMorphDelta* delta = GetMorphDelta();
    return delta && delta->GetMesh() && delta->GetMesh()->IsComposite();
}

void MorvekNode2::sendToComposedFollowers(int code, const char* trigger, int value, const int* param0,
                                          const float* param1) {
    for (int k = 0; k < GetFollowerCount(); ++k)
        if (MorvekNode2* follower = sculptNodeOf(GetFollower(k)))
            sendCode(follower->thisMObject(), code, trigger, value, param0, param1);
}

// The evaluation's names for the two refreshes.
void MorvekNode2::updateCompositeObject() { refreshBaseComposite(); }
void MorvekNode2::updateCompositeDelta(int level) { refreshDeltaComposite(level); }
