// The engine's multi-mesh hooks: whether a multi-mesh session can start, its set-up over the
// composites and its end, the node's matrices, and the pose skin joined with the followers'. The
// lead talks to its followers only through their command plugs.
#include <reze/MDGModifier.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MObjectArray.h>
#include <reze/MPlugArray.h>
#include "core/engine/KMeshObject.h"
#include "core/foundation/KLog.h"
#include "core/foundation/KMeshComp.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/common/MorvekSessionDisplay.h"
#include "nodes/common/MorvekComposition.h"
#include "nodes/sculpt/MorvekNode2.h"

using namespace DorvantaSDK;
using namespace MorvekAttr;

namespace {

// The change value of the lead's request to its followers.
const int kFollowerNeutralCheck = 9999;

}  // namespace

bool MorvekNode2::followerLevelsMatch() {
    KSubdivMesh* deltaMesh = GetDeltaMesh();
    return MorvekFollowerLevelsMatch(plug(aFollowers), MorvekCode::eGetNumLevels,
                                     deltaMesh ? deltaMesh->GetLevelCount() : 0);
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
    MObjectArray followers;
    connectedFollowers(followers);
    for (unsigned int i = 0; i < followers.length(); ++i)
        sendCode(followers[i], MorvekCode::eRebuildNeutralJointsIfEmpty, "execute0", kFollowerNeutralCheck);
    return composeFollowers() != 0;
}

bool MorvekNode2::finishMultiSculpt() {
    MPlug followers = plug(aFollowers);
    if (!plugBool(aMultiSculpt) || !followers.isConnected()) return false;
    MPlugArray destinations;
    followers.connectedTo(destinations, false, true);
    if (destinations.length() > 0) decomposeFollowers();
    plug(aMultiSculpt).setValue(false);
    MorvekUnlinkFollowers(followers);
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
    MMatrix worldToObj;
    getWorldToObjMatrix(worldToObj, false);
    return MorvekStorePoseSkin(*this, item, getBlendSpace(), worldToObj);
}
