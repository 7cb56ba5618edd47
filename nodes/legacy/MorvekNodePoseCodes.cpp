// The legacy node's pose name, pose switch and pose creation codes. A pose is captured from the
// current sculpt and the skeleton that drives the node; joints that share a name cannot be told
// apart by the pose data, so a duplicate is renamed (after the user agrees) or the capture stops.
#include <vector>
#include <reze/MGlobal.h>
#include <reze/MTime.h>
#include "core/engine/KMeshObject.h"
#include "core/morph/KJointRBF.h"
#include "core/morph/KJointRBFdelta.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KPoseTarget.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "nodes/common/MorvekTargetDataSteps.h"
#include "nodes/legacy/MorvekNode.h"
#include "reze/util/GraphWalks.h"
#include "reze/util/SkinJoints.h"
#include "reze/binding/MKPoseTarget.h"

using namespace DorvantaSDK;
using namespace MorvekLegacyAttr;

namespace {

const char* const kNoSuchPose = "MorvekNode: there is no pose with this index.";

int intOf(const MPlug& p) {
    int v = 0;
    p.getValue(v);
    return v;
}

// Whether i indexes the pose list (the pose itself may be null); prints `indexError` when not.
bool poseIndexValid(KNode& node, int i, const char* indexError) {
    if (i >= 0 && i < static_cast<int>(node.GetPoses().size())) return true;
    MGlobal::displayError(indexError);
    return false;
}

}  // namespace

void MorvekNode::addPoseCodes(CodeOp* table) {
    table[MorvekLegacyCode::eGetPoseName] = &MorvekNode::GetPoseName;
    table[MorvekLegacyCode::eSetPoseName] = &MorvekNode::SetPoseName;
    table[MorvekLegacyCode::eTogglePoseEnabled] = &MorvekNode::TogglePoseEnabled;
    table[MorvekLegacyCode::eCreatePose] = &MorvekNode::CreatePose;
}

void MorvekNode::GetPoseName(MPlugArray&) {
    const int i = intOf(plug(aParam0));
    if (!poseIndexValid(*this, i, kNoSuchPose)) {
        plug(aParam2).setValue(MString("error"));
        return;
    }
    KPoseTarget* pose = GetPoses()[i];
    if (!pose) {
        MGlobal::displayError("MorvekNode: null pose target\n");
        plug(aParam2).setValue(MString("error"));
        return;
    }
    plug(aParam2).setValue(MString(pose->GetName() ? pose->GetName() : ""));
}

void MorvekNode::SetPoseName(MPlugArray&) {
    MString name;
    plug(aParam2).getValue(name);
    const int i = intOf(plug(aParam0));
    if (!poseIndexValid(*this, i, "MorvekNode: there is no pose target with this index.")) {
        plug(aParam2).setValue(MString("error"));
        return;
    }
    KPoseTarget* pose = GetPoses()[i];
    if (!pose) {
        MGlobal::displayError("MorvekNode: null pose target.");
        plug(aParam2).setValue(MString("error"));
        return;
    }
    pose->SetName(name.asChar());
    storeBlindData();
}

void MorvekNode::TogglePoseEnabled(MPlugArray& affected) {
    const int i = intOf(plug(aParam0));
    if (!poseIndexValid(*this, i, kNoSuchPose)) return;
    KPoseTarget* pose = GetPoses()[i];
    if (!pose) {
        MGlobal::displayError("MorvekNode: null pose target.");
        return;
    }
    // The host pose rewrites its swatch with the switch.
    pose->SetEnabled(!pose->IsEnabled());
    dirtyOutputGeom(affected);
    changeStamp += MTime(100.0, changeStamp.unit());
    inputDirty = true;
}

void MorvekNode::teachPoseToRbfJoints(KPoseTarget* pose) {
    KJointRBFdelta* rbf = GetRbfDelta();
    if (!rbf || !getPoseAnimOn()) return;
    for (int j = 0; j < rbf->GetJointCount(); ++j) {
        KJointRBF* joint = rbf->GetJoint(j);
        if (!joint) continue;
        bool known = false;
        for (int k = 0; k < joint->GetSampleCount() && !known; ++k) known = joint->GetSamplePose(k) == pose;
        if (known) joint->UpdatePoseJoint(pose, -1);
        else joint->AddPose(pose);
    }
    inputDirty = true;
}

void MorvekNode::CreatePose(MPlugArray&) {
    KMeshBasesUV2* bases = storeBases();
    const int i = intOf(plug(aParam0));
    if (!poseIndexValid(*this, i, "MorvekNode: there is no pose with such index\n")) return;
    if (KMorphTarget* n = GetNeutralTarget(); n && !n->HasDeltas()) {
        MGlobal::displayWarning("MorvekNode: you need to create NEUTRAL first.");
        return;
    }
    if (KMorphDelta* delta = GetMorphDelta(); delta && delta->GetMeshComp()) splitCompositionQuiet();
    auto* pose = dynamic_cast<MKPoseTarget*>(GetPoses()[i]);
    if (!pose) {
        MGlobal::displayError("MorvekNode: null target.\n");
        storeBlindData();
        return;
    }
    const MMatrix world = getNodeTransform();
    MObject skin;
    if (!FindSkinCluster(thisMObject(), skin)) {
        MGlobal::displayWarning("Morvek: need to have SkinCluster before Morvek to create Pose.");
        storeBlindData();
        return;
    }
    pose->DeleteJoints();
    // A declined rename leaves the pose without joints and the node state unstored.
    if (!MorvekRecordSkinJoints(thisMObject(), pose)) return;
    if (!pose->SetFromNodeDelta(world, bases)) MGlobal::displayError("MorvekNode: can not create target.\n");
    MGlobal::executeCommand("MorvekUpdatePoseSwatches", false, false);
    teachPoseToRbfJoints(pose);
    storeBlindData();
}
