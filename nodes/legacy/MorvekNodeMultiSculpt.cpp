// Multi-mesh sculpting of the legacy node over its followers: the start check and set-up, the
// composites of positions and deltas (piece 0 the lead, piece i + 1 follower i of the engine's
// follower list, all in the lead's object space), the hand-back of the deltas, the node's
// matrices and the pose skin joined with the followers'. The lead talks to its followers only
// through their command plugs; each write runs the follower's operation at once.
//
// The hand-back goes by the follower list built with the composites, not by what "followers"
// feeds at that moment: piece 0 always goes back to the lead, and a piece no follower takes is
// reported instead of being dropped silently.
#include <cstdio>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MObjectArray.h>
#include <reze/MPlugArray.h>
#include "core/engine/KMeshObject.h"
#include "core/foundation/KLog.h"
#include "core/morph/KMixTargetSet.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KSubdivMeshComp.h"
#include "nodes/common/MorvekComposition.h"
#include "nodes/common/MorvekEngineHooks.h"
#include "nodes/common/MorvekLinkShares.h"
#include "nodes/legacy/MorvekNode.h"
#include "reze/util/GraphWalks.h"

using namespace DorvantaSDK;
using namespace MorvekLegacyAttr;
using DorvantaSDK::LogStepIfOpen;

namespace {

// The change values of the lead's requests to its followers.
const int kFollowerNeutralCheck = 9999;
const int kFollowerRefresh = 1001;
const int kFollowerLevelChange = 909;

// The legacy node behind a destination of "followers", or null for a node of any other type.
MorvekNode* legacyNodeOf(const MObject& node) {
    MFnDependencyNode fn(node);
    if (fn.typeId() != MorvekNode::id) return nullptr;
    return dynamic_cast<MorvekNode*>(fn.userNode());
}

}  // namespace

int MorvekNode::levelCount() const {
    KMorphDelta* delta = GetMorphDelta();
    KSubdivMeshI* mesh = delta ? delta->GetMesh() : nullptr;
    return mesh ? mesh->GetLevelCount() : 0;
}

bool MorvekNode::leadsFollowers() const {
    bool on = false;
    plug(aMultiSculpt).getValue(on);
    MPlugArray destinations;
    return on && plug(aFollowers).connectedTo(destinations, false, true) && destinations.length() > 0;
}

// ------------------------------------------------------------------ the engine's hooks

bool MorvekNode::doMultiSculpt() {
    LogStepIfOpen("MorvekNode::doMultiSculpt()\n");
    if (!leadsFollowers()) {
        LogStepIfOpen("MorvekNode::doMultiSculpt() -- done 1\n");
        return false;
    }
    if (!MorvekFollowerLevelsMatch(plug(aFollowers), MorvekLegacyCode::eGetNumLevels, levelCount())) {
        MGlobal::displayWarning("Morvek: Can not start multi mesh sculping, numbers of subdivisions do not match");
        LogStepIfOpen("MorvekNode::doMultiSculpt() -- done 3\n");
        return false;
    }
    LogStepIfOpen("MorvekNode::doMultiSculpt() -- done 2\n");
    return true;
}

bool MorvekNode::initMultiSculpt() {
    // The start check has warned already when the levels differ.
    if (!leadsFollowers() || !MorvekFollowerLevelsMatch(plug(aFollowers), MorvekLegacyCode::eGetNumLevels, levelCount()))
        return false;
    MObjectArray reached;
    MorvekFollowersToReach(plug(aFollowers), reached);
    for (unsigned int i = 0; i < reached.length(); ++i)
        MorvekSendCode(reached[i], MorvekLegacyCode::eEnsureNeutralFromInput, "execute0",
                       kFollowerNeutralCheck);
    return buildComposition();
}

bool MorvekNode::finishMultiSculpt() {
    bool on = false;
    plug(aMultiSculpt).getValue(on);
    MPlug followers = plug(aFollowers);
    if (!on || !followers.isConnected()) return false;
    MPlugArray destinations;
    followers.connectedTo(destinations, false, true);
    if (destinations.length() > 0) splitComposition();
    plug(aMultiSculpt).setValue(false);
    MorvekUnlinkFollowers(followers);
    return false;
}

bool MorvekNode::forwardLevelChange(int code) {
    MObjectArray reached;
    bool passedOver = false;
    MorvekFollowersToReach(plug(aFollowers), reached, &passedOver);
    // A node of another type is sent nothing, and so has not changed its levels.
    bool all = !passedOver;
    for (unsigned int i = 0; i < reached.length(); ++i) {
        MorvekSendCode(reached[i], code, "execute", kFollowerLevelChange);
        int done = 0;
        MPlug answer = MFnDependencyNode(reached[i]).findPlug("param0");
        if (answer.isNull() || !answer.getValue(done) || done != 1) all = false;
    }
    return all;
}

// ------------------------------------------------------------------ the composites

bool MorvekNode::buildComposition() {
    MMatrix worldToObj;
    getWorldToObjMatrix(worldToObj, true);
    KMeshObject* object = GetMeshObject();
    KMorphDelta* delta = GetMorphDelta();
    KSubdivMesh* deltaMesh = delta ? delta->GetDeltaMesh() : nullptr;
    if (!object || !object->GetMesh() || !deltaMesh) return false;
    // Composed already (a second start in the session): the composites in place keep the strokes
    // they hold, and the follower list its followers, whose shares they are.
    if (object->GetCompMesh() || delta->GetMeshComp()) return false;
    FollowersRef().clear();

    auto* positions = new KSubdivMeshComp(object->GetMesh());
    auto* deltas = new KSubdivMeshComp(deltaMesh);
    MPlugArray destinations;
    plug(aFollowers).connectedTo(destinations, false, true);
    for (unsigned int i = 0; i < destinations.length(); ++i) {
        MorvekNode* follower = legacyNodeOf(destinations[i].node());
        if (!follower || follower == this) continue;
        KSubdivMesh* world = follower->copyWorldMesh();
        KSubdivMesh* offsets = follower->copyDeltaMesh();
        // Both composites take the follower or neither does, so that their pieces stay in step
        // with the follower list.
        const bool fits = world && offsets && world->GetLevelCount() == positions->GetLevelCount() &&
                          offsets->GetLevelCount() == deltas->GetLevelCount() &&
                          MorvekAllVertCount(*world) == MorvekAllVertCount(*offsets);
        if (fits) MorvekTransformVerts(*world, worldToObj);
        if (fits && positions->AddMesh(world) && deltas->AddMesh(offsets)) {
            FollowersRef().push_back(follower);
            follower->setGeomShapeVisibility(false);
        } else {
            MGlobal::displayWarning("MorvekNode: " + follower->name() +
                                    " does not fit the multi mesh sculpt and is left out");
        }
        delete world;
        delete offsets;
    }
    // A follower that only the position composite took leaves the two out of step: nothing is
    // attached then, and the session sculpts the lead alone.
    if (positions->GetMeshCount() != deltas->GetMeshCount()) {
        for (KNode* f : FollowersRef())
            if (auto* node = dynamic_cast<MorvekNode*>(f)) node->setGeomShapeVisibility(true);
        FollowersRef().clear();
        delete positions;
        delete deltas;
        return false;
    }
    delta->SetMeshComp(deltas);
    object->SetCompMesh(positions);
    // A follower is never in a session of its own: it keeps its work area as the session found
    // it, so that a weighted mix target stores on its share what the session changed there, as
    // the lead's does on its own.
    for (KNode* f : FollowersRef()) {
        if (f->IsSculpting()) continue;
        KSubdivMeshI*& entry = f->EntryCacheRef();
        delete entry;
        entry = f->GetDeltaMesh() ? new KSubdivMesh(*f->GetDeltaMesh(), false) : nullptr;
    }
    MorvekGatherCompositeSelection(*this);
    MorvekLinkLead::setComposed(*this, true);
    return false;
}

bool MorvekNode::handBack(const std::vector<KNode*>& followers, bool copy, bool release, KWorkArea::Event changed) {
    KMeshObject* object = GetMeshObject();
    KMorphDelta* delta = GetMorphDelta();
    KSubdivMeshComp* positions = object ? object->GetCompMesh() : nullptr;
    KSubdivMeshComp* pieces = delta ? delta->GetMeshComp() : nullptr;
    if (!positions || !pieces || positions->GetMeshCount() != pieces->GetMeshCount() || pieces->GetMeshCount() == 0)
        return false;
    if (KSubdivMesh* own = delta->GetDeltaMesh()) {
        KSubdivMesh* piece0 = pieces->GetMesh(0);
        MorvekCopyVerts(*piece0, *own, MorvekAllVertCount(*piece0));
    }
    for (int m = 1; m < pieces->GetMeshCount(); ++m) {
        const int k = m - 1;
        auto* follower = k < static_cast<int>(followers.size()) ? dynamic_cast<MorvekNode*>(followers[k]) : nullptr;
        if (!follower || !follower->setDeltaFromMesh(pieces->GetMesh(m), copy, changed)) {
            char text[96];
            std::snprintf(text, sizeof text, "MorvekNode: multi mesh part %i could not be handed back", m);
            MGlobal::displayWarning(text);
            continue;
        }
        if (!release) continue;
        // The follower's share of the session ends here, as the lead's own work does.
        follower->StampSessionEnd();
        follower->setGeomShapeVisibility(true);
        MorvekSendCode(follower->thisMObject(), MorvekLegacyCode::eRefreshFollowerOutput, "execute", kFollowerRefresh);
    }
    return true;
}

// What a path wrote into the nodes' own deltas reaches the composite, and the session draws it.
void MorvekNode::takeUpShares() {
    refreshComposition();
    if (!IsSculpting()) return;
    fillSculptCache();
    refreshSculptDisplay();
}

void MorvekNode::showFollowers(bool shown) {
    for (KNode* f : FollowersRef())
        if (auto* follower = dynamic_cast<MorvekNode*>(f)) follower->setGeomShapeVisibility(shown);
}

void MorvekNode::splitComposition() {
    MorvekLinkLead::setComposed(*this, false);
    const std::vector<KNode*> followers = FollowersRef();
    FollowersRef().clear();
    KMorphDelta* undone = GetMorphDelta();
    KMeshObject* sculpted = GetMeshObject();
    if (undone && undone->GetMeshComp() && sculpted && sculpted->GetCompMesh() &&
        sculpted->GetCompMesh()->GetMeshCount() == undone->GetMeshComp()->GetMeshCount())
        MorvekSplitStrokeUndo(*undone, followers, MorvekLegacyCode::eRefreshFollowerOutput);
    handBack(followers, false, true);
    for (KNode* f : followers) {
        if (f->IsSculpting()) continue;
        delete f->EntryCacheRef();
        f->EntryCacheRef() = nullptr;
    }
    // Whatever was handed back, the composites go: a lead left holding them (their part counts
    // differ) would sculpt pieces nobody owns any more.
    KMeshObject* object = GetMeshObject();
    KMorphDelta* delta = GetMorphDelta();
    KSubdivMeshComp* positions = object ? object->GetCompMesh() : nullptr;
    KSubdivMeshComp* deltas = delta ? delta->GetMeshComp() : nullptr;
    if (delta) delta->SetMeshComp(nullptr);
    if (object) object->SetCompMesh(nullptr);
    delete deltas;
    delete positions;
    // The display caches and octrees were built over the composites just freed: they go too and
    // are built again over the node's own meshes when next needed.
    if (deltas || positions) {
        ClearDisplayCaches();
        ClearOctTrees();
    }
}

void MorvekNode::splitCompositionQuiet(KWorkArea::Event changed) { handBack(FollowersRef(), true, false, changed); }

void MorvekNode::refreshComposition() {
    KMorphDelta* delta = GetMorphDelta();
    KMeshObject* object = GetMeshObject();
    KSubdivMeshComp* deltas = delta ? delta->GetMeshComp() : nullptr;
    KSubdivMesh* own = delta ? delta->GetDeltaMesh() : nullptr;
    if (!delta || !delta->GetMesh() || !delta->GetMesh()->IsComposite() || !object || !object->GetCompMesh() ||
        !deltas || !own || deltas->GetMeshCount() != GetFollowerCount() + 1)
        return;
    KSubdivMesh* piece0 = deltas->GetMesh(0);
    MorvekCopyVerts(*own, *piece0, MorvekAllVertCount(*piece0));
    for (int k = 0; k < GetFollowerCount(); ++k) {
        auto* follower = dynamic_cast<MorvekNode*>(GetFollower(k));
        KSubdivMesh* copy = follower ? follower->copyDeltaMesh() : nullptr;
        if (!copy) continue;
        MorvekCopyVerts(*copy, *deltas->GetMesh(k + 1), MorvekAllVertCount(*copy));
        delete copy;
    }
}

void MorvekNode::evalFollowerTracks() {
    KMorphDelta* delta = GetMorphDelta();
    if (!delta || !delta->GetMesh() || !delta->GetMesh()->IsComposite()) return;
    int level = 0;
    if (IsSculpting())
        level = delta->GetMesh()->GetCurrentLevel();
    else
        plug(aNumRenderSubdivLvls).getValue(level);
    // Each follower's delta is object space over its own surface, as the composite takes it: the
    // evaluation is turned through the follower's own frames.
    for (int k = 0; k < GetFollowerCount(); ++k) {
        auto* follower = dynamic_cast<MorvekNode*>(GetFollower(k));
        if (!follower) continue;
        KMeshObject* object = follower->GetMeshObject();
        follower->evalAnimStateInObjectSpace(GetCurrentTime(), level + 1, object ? object->GetBases() : nullptr);
    }
}

// ------------------------------------------------------------------ the follower's side

KSubdivMesh* MorvekNode::copyDeltaMesh() {
    KMorphDelta* delta = GetMorphDelta();
    KSubdivMesh* deltaMesh = delta ? delta->GetDeltaMesh() : nullptr;
    if (!deltaMesh) return nullptr;
    // The delta is in object space in a session and outside one, as the composite holds it.
    return new KSubdivMesh(*deltaMesh);
}

KSubdivMesh* MorvekNode::copyWorldMesh() {
    KMeshObject* object = GetMeshObject();
    if (!object || !object->GetMesh()) return nullptr;
    auto* copy = new KSubdivMesh(*object->GetMesh());
    // The positions take as many levels as the delta has, so that both pieces match.
    KMorphDelta* delta = GetMorphDelta();
    if (KSubdivMesh* deltaMesh = delta ? delta->GetDeltaMesh() : nullptr)
        MorvekAddLevelsUpTo(*copy, object->GetTopoCaches(), deltaMesh->GetLevelCount());
    MMatrix objToWorld;
    getObjToWorldMatrix(objToWorld, false);
    MorvekTransformVerts(*copy, objToWorld);
    return copy;
}

bool MorvekNode::setDeltaFromMesh(KSubdivMesh* mesh, bool, KWorkArea::Event changed) {
    // The node keeps its delta in object space outside its own session too: its part is taken
    // as it is (no copy needed).
    KMorphDelta* delta = GetMorphDelta();
    return mesh && delta && MorvekTakeShare(*delta, *mesh, changed);
}

bool MorvekNode::heldByLeadSession() const {
    MorvekLinkLead* lead = MorvekLinkLead::of(this);
    return lead && &lead->linkEngine() != static_cast<const KNode*>(this);
}

void MorvekNode::askForSession() {
    if (!IsSculpting() && !heldByLeadSession()) MGlobal::executeCommand("MorvekSculpt -mode 0", false, false);
}

// ------------------------------------------------------------------ matrices

bool MorvekNode::outputShapeWorld(MMatrix& world) {
    MPlug out(thisMObject(), outputGeom);
    if (out.numElements() == 0) return false;
    MPlugArray fed;
    out.elementByPhysicalIndex(0).connectedTo(fed, false, true);
    if (fed.length() != 1 || fed[0].isNull()) return false;
    return GetWorldTranform(fed[0].node(), world);
}

void MorvekNode::getWorldToObjMatrix(MMatrix& out, bool fresh) {
    if (IsSculpting() && !fresh) return MKNode::getWorldToObjMatrix(out);
    MMatrix world;
    if (outputShapeWorld(world)) out = world.inverse();
}

void MorvekNode::getObjToWorldMatrix(MMatrix& out, bool fresh) {
    out.setToIdentity();
    if (IsSculpting() && !fresh) return MKNode::getObjToWorldMatrix(out);
    MMatrix world;
    if (outputShapeWorld(world)) out = world;
}

// ------------------------------------------------------------------ pose skin

bool MorvekNode::updatePoseSkin(int item) {
    MMatrix worldToObj;
    getWorldToObjMatrix(worldToObj, false);
    return MorvekStorePoseSkin(*this, item, getBlendSpace(), worldToObj);
}
