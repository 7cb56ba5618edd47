// The legacy node's highlights in the vertex colours (the active pose parts), the scene joints
// set from a pose, and the host's own vertex-colour display of the shapes the node feeds.
#include <reze/M3dView.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MObjectArray.h>
#include "core/foundation/KLog.h"
#include "core/morph/KPoseTarget.h"
#include "nodes/common/MorvekEngineHooks.h"
#include "nodes/common/MorvekPosePartSteps.h"
#include "nodes/legacy/MorvekNode.h"
#include "reze/util/SkinJoints.h"
#include "reze/binding/MKJoint.h"

using namespace DorvantaSDK;

int MorvekNode::updatePartsHiglight() {
    LogStepIfOpen("MorvekNode::updatePartsHiglight");
    MorvekPaintPartsHighlight(*this, thisMObject(), "MorvekNode: ", false);
    return 0;
}

void MorvekNode::hidePartsHighlight() { MorvekHidePartsHighlight(*this); }

void MorvekNode::applyPoseToJoints(int index) {
    std::vector<KPoseTarget*>& poses = GetPoses();
    if (index < 0 || index >= static_cast<int>(poses.size())) {
        MGlobal::displayError("MorvekNode: there is no pose target with such index.");
        return;
    }
    KPoseTarget* pose = poses[static_cast<size_t>(index)];
    MObjectArray joints;
    if (!pose || !CollectJoints(thisMObject(), joints)) return;
    // Every record of a joint's name is written, in the pose's order; records naming no driving
    // joint are passed over.
    for (unsigned int k = 0; k < joints.length(); ++k) {
        const MString name = MFnDependencyNode(joints[k]).name();
        for (KJoint* record : pose->Joints()) {
            auto* j = dynamic_cast<MKJoint*>(record);
            if (j && j->GetName() && name == j->GetName()) j->Set(joints[k], true, true, true, false);
        }
    }
    MStatus st;
    M3dView view = M3dView::active3dView(&st);
    if (st) view.refresh();
}

void MorvekNode::setDisplayColors(bool value) { MorvekSetDownstreamDisplayColors(thisMObject(), value); }
