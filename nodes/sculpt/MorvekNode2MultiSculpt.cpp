// The engine's multi-mesh hooks: whether a multi-mesh session can start, its set-up over the
// composites and its end, the node's matrices, and the pose skin joined with the followers'. The
// lead talks to its followers only through their command plugs.
#include <reze/MDGModifier.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MPlugArray.h>
#include "core/engine/KMeshObject.h"
#include "core/foundation/KLog.h"
#include "core/foundation/KMeshComp.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/common/MorvekSessionDisplay.h"
#include "nodes/sculpt/MorvekNode2.h"

using namespace DorvantaSDK;
using namespace MorvekAttr;

namespace {

// The change values of the lead's queries and requests to its followers.
const int kFollowerLevelQuery = 101010;
const int kFollowerNeutralCheck = 9999;

}  // namespace

bool MorvekNode2::followerLevelsMatch() {
    KSubdivMesh* deltaMesh = GetDeltaMesh();
    const int levels = deltaMesh ? deltaMesh->GetLevelCount() : 0;
    MPlugArray destinations;
    plug(aFollowers).connectedTo(destinations, false, true);
    for (unsigned int i = 0; i < destinations.length(); ++i) {
        MFnDependencyNode follower(destinations[i].node());
        MPlug answer = follower.findPlug("param0");
        MPlug code = follower.findPlug("commnad");
        MPlug trigger = follower.findPlug("execute0");
        // A node that cannot be asked cannot answer the lead's count either.
        int count = -1;
        if (answer.isNull() || code.isNull() || trigger.isNull() || !code.setValue(MorvekCode::eGetNumLevels) ||
            !trigger.setValue(kFollowerLevelQuery) || !answer.getValue(count) || count != levels)
            return false;
    }
    return true;
}

bool MorvekNode2::doMultiSculpt() {
    LogStepIfOpen("MorvekNode2::doMultiSculpt()\n");
    if (!leadsMultiSculpt()) {
        LogStepIfOpen("MorvekNode2::doMultiSculpt() -- done 1\n");
        return false;
    }
    if (!followerLevelsMatch()) {
        MGlobal::displayWarning("Morvek: Can not start multi mesh sculping, numbers of subdivisions do not match");
        LogStepIfOpen("MorvekNode2::doMultiSculpt() -- done 3\n");
        return false;
    }
    LogStepIfOpen("MorvekNode2::doMultiSculpt() -- done 2\n");
    return true;
}

bool MorvekNode2::initMultiSculpt() {
    // The start check has warned already when the levels differ.
    if (!leadsMultiSculpt() || !followerLevelsMatch()) return false;
    MPlugArray destinations;
    plug(aFollowers).connectedTo(destinations, false, true);
    for (unsigned int i = 0; i < destinations.length(); ++i)
        sendCode(destinations[i].node(), MorvekCode::eRebuildNeutralJointsIfEmpty, "execute0", kFollowerNeutralCheck);
    return composeFollowers() != 0;
}

bool MorvekNode2::finishMultiSculpt() {
    MPlug followers = plug(aFollowers);
    if (!plugBool(aMultiSculpt) || !followers.isConnected()) return false;
    MPlugArray destinations;
    followers.connectedTo(destinations, false, true);
    if (destinations.length() > 0) decomposeFollowers();
    plug(aMultiSculpt).setValue(false);
    for (unsigned int i = 0; i < destinations.length(); ++i) {
        MDGModifier unlink;
        if (unlink.disconnect(followers, destinations[i])) unlink.doIt();
    }
    return false;
}

// ------------------------------------------------------------------ matrices

void MorvekNode2::getWorldToObjMatrix(MMatrix& out, bool live) {
    if (IsSculpting() && !live) return MKNode::getWorldToObjMatrix(out);
    MMatrix world;
    if (MorvekOutputWorld(plug(aOutputGeom), world, nullptr)) out = world.inverse();
}

void MorvekNode2::getObjToWorldMatrix(MMatrix& out, bool live) {
    out.setToIdentity();
    if (IsSculpting() && !live) return MKNode::getObjToWorldMatrix(out);
    MMatrix world;
    if (MorvekOutputWorld(plug(aOutputGeom), world, nullptr)) out = world;
}

// ------------------------------------------------------------------ pose skin

bool MorvekNode2::updatePoseSkin(int item) {
    const int space = getBlendSpace();
    KMesh* own = MakePoseSkin(item, space);
    if (!own) return false;
    KMeshObject* object = GetMeshObject();
    KSubdivMeshI* current = object ? object->GetSubdivMeshI() : nullptr;
    if (!current || !current->IsComposite()) {
        SetPoseSkin(own);
        return true;
    }
    // A multi-mesh session: the followers' skins follow the lead's in the lead's object space.
    auto* joined = new KMeshComp(*own);
    delete own;
    MMatrix worldToObj;
    getWorldToObjMatrix(worldToObj, false);
    for (int k = 0; k < GetFollowerCount(); ++k) {
        auto* follower = dynamic_cast<MKNode*>(GetFollower(k));
        KMesh* skin = follower ? follower->MakeFollowerPoseSkin(item, space, worldToObj) : nullptr;
        if (!skin) {
            delete joined;
            SetPoseSkin(nullptr);
            return false;
        }
        joined->AddMesh(*skin);
        delete skin;
    }
    SetPoseSkin(joined);
    return true;
}
