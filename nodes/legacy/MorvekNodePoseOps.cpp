// The legacy node's operations on pose targets (shapes that the skin joints drive through the
// joint RBF delta): loading a pose into the work area, swatches, the pose list, importing and
// extracting a pose, and the joint RBF weights.
#include <vector>
#include <reze/MGlobal.h>
#include "core/engine/KMeshObject.h"
#include "core/morph/KJointRBFdelta.h"
#include "core/morph/KPoseTarget.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/common/MorvekEntryReferrers.h"
#include "nodes/common/MorvekPoseSteps.h"
#include "nodes/common/MorvekTargetDataSteps.h"
#include "nodes/legacy/MorvekNode.h"
#include "reze/binding/MKPoseTarget.h"

using namespace DorvantaSDK;
using namespace MorvekLegacyAttr;

namespace {

const char* const kNoSuchPoseDot = "MorvekNode: there is no pose with such index.";
const char* const kNullPose = "MorvekNode: null pose.";
const char* const kNullTarget = "MorvekNode: null target\n";

void runMel(const char* command) { MGlobal::executeCommand(command, false, false); }

// A null pose passes through as null, so wrapping checkedPose in this leaves one test for a bad
// index, an empty slot and a pose of another type. The last of these prints no message.
MKPoseTarget* asPose(KPoseTarget* p) { return dynamic_cast<MKPoseTarget*>(p); }

}  // namespace

// The code value is the index into the table, so the table must have room for the largest code
// listed here.
void MorvekNode::addPoseOpCodes(CodeOp* table) {
    table[MorvekLegacyCode::eCreateDeltaFromPose] = &MorvekNode::CreateDeltaFromPose;
    table[MorvekLegacyCode::eClearPoseSwatchFlag] = &MorvekNode::ClearPoseSwatchFlag;
    table[MorvekLegacyCode::eUpdatePoseSwatch] = &MorvekNode::UpdatePoseSwatch;
    table[MorvekLegacyCode::eGetNumPoses] = &MorvekNode::codeGetNumPoses;
    table[MorvekLegacyCode::eAddPose] = &MorvekNode::codeAddPose;
    table[MorvekLegacyCode::eDeletePose] = &MorvekNode::codeDeletePose;
    table[MorvekLegacyCode::eImportPose] = &MorvekNode::ImportPose;
    table[MorvekLegacyCode::eExtractPose] = &MorvekNode::ExtractPose;
    table[MorvekLegacyCode::eUpdatePoseDeltas] = &MorvekNode::UpdatePoseDeltas;
    table[MorvekLegacyCode::eIsPoseEmpty] = &MorvekNode::IsPoseEmpty;
}

int MorvekNode::intOperand(MorvekLegacyAttr::Id a) {
    int value = 0;
    plug(a).getValue(value);
    return value;
}

// A bad index and an empty slot both give null, each with its own message, so callers just stop on
// null. With 3 poses, indices 0 to 2 reach the slot, while -1 and 3 print indexError.
KPoseTarget* MorvekNode::checkedPose(int i, const char* indexError, const char* nullError) {
    std::vector<KPoseTarget*>& poses = GetPoses();
    if (i < 0 || i >= static_cast<int>(poses.size())) {
        MGlobal::displayError(indexError);
        return nullptr;
    }
    if (!poses[i]) MGlobal::displayError(nullError);
    return poses[i];
}

void MorvekNode::refreshSwatch(MKPoseTarget* pose, const MMatrix& world) {
    if (!pose) return;
    // The flag is cleared first because UpdateSwatch only writes an existing swatch again while
    // the flag is set; without this line the picture would keep the old shape.
    pose->SetSwatchRendered(false);
    pose->UpdateSwatch(world);
}

void MorvekNode::CreateDeltaFromPose(MPlugArray& affected) {
    // Read once at the start, so that the three places that depend on the sculpt session agree for
    // the whole operation.
    const bool session = IsSculpting();
    if (session) SetDisplayChanged(true);
    const int i = intOperand(aParam0);
    std::vector<KPoseTarget*>& poses = GetPoses();
    if (i < 0 || i >= static_cast<int>(poses.size())) {
        MGlobal::displayError("MorvekNode: there is no pose target with such index.");
        return;
    }
    KPoseTarget* pose = poses[i];
    if (!pose) {
        MGlobal::displayError(kNullTarget);
    } else {
        KMeshObject* object = GetMeshObject();
        // The mesh is subdivided from the pose's own base vertices, if it has them, before the
        // bases are loaded. The bases passed to the load below are thus fetched after the cage has
        // changed.
        if (object && pose->GetBaseVerts()) object->Resubdivide(pose->GetBaseVerts(), this, -1);
        KMeshBasesUV2* bases = loadBases();
        if (!LoadTargetToDeltaXfn(pose, bases)) MGlobal::displayError("MorvekNode: can not create delta from pose.");
        skipTrackEval = true;
        // The pose's shape has just gone into the work area, so the RBF delta's mesh is set to
        // zero on its levels and holds no correction to add on top of it.
        if (KJointRBFdelta* rbf = GetRbfDelta())
            if (KSubdivMesh* rbfMesh = rbf->GetDeltaMesh()) rbfMesh->ZeroAllLevels();
        bool jointsOn = false;
        plug(aPoseJointsOn).getValue(jointsOn);
        // The joints move to the pose only if the switch is on and the pose has joint records to
        // take them from.
        if (jointsOn && !pose->Joints().empty()) applyPoseJoints(pose);
        // Outside a sculpt session the output has to be evaluated again to show the shape. During
        // a session the display refresh after this block does that work instead.
        if (!session) {
            inputDirty = true;
            dirtyOutputGeom(affected);
        }
    }
    if (session) refreshSculptDisplay();
    storeBlindData();
}

void MorvekNode::ClearPoseSwatchFlag(MPlugArray&) {
    // Nothing is drawn here: clearing the flag makes the next UpdateSwatch render the picture
    // anew.
    if (MKPoseTarget* pose = asPose(checkedPose(intOperand(aParam0), kNoSuchPoseDot, kNullPose)))
        pose->SetSwatchRendered(false);
}

void MorvekNode::UpdatePoseSwatch(MPlugArray&) {
    // The rendered flag stays: a pose whose swatch exists is only written again.
    KPoseTarget* pose = checkedPose(intOperand(aParam0), "MorvekNode: there is no pose with such index\n", kNullTarget);
    if (MKPoseTarget* p = asPose(pose)) p->UpdateSwatch(getNodeTransform());
}

void MorvekNode::codeGetNumPoses(MPlugArray&) { plug(aParam0).setValue(static_cast<int>(GetPoses().size())); }

void MorvekNode::codeAddPose(MPlugArray&) {
    KPoseTarget* pose = nullptr;
    KPoseTarget* cached = nullptr;
    AddPose(pose, cached);
    // If no pose comes back from AddPose, the pointer is still null and refreshSwatch does
    // nothing, but the node data is stored all the same.
    refreshSwatch(asPose(pose), getNodeTransform());
    storeBlindData();
}

void MorvekNode::codeDeletePose(MPlugArray& affected) {
    const int i = intOperand(aParam0);
    std::vector<KPoseTarget*>& poses = GetPoses();
    // Only the range is tested, so an empty slot in the list can be deleted too.
    if (i < 0 || i >= static_cast<int>(poses.size())) {
        MGlobal::displayError(kNoSuchPoseDot);
        return;
    }
    // The referrers are told before the deletion, while the index still names the pose that is
    // going.
    if (MorvekEntryReferrers(*this).poseDeleting(i)) inputDirty = true;
    if (!DeletePose(i)) MGlobal::displayError("MorvekNode: can not delete pose target.");
    // The output is evaluated again, without the pose's correction.
    else dirtyOutputGeom(affected);
    storeBlindData();
}

void MorvekNode::ImportPose(MPlugArray&) {
    if (IsSculpting()) SetDisplayChanged(true);
    const int i = intOperand(aParam0);
    // This value ends the import without a message, unlike other indices outside the list, which
    // checkedPose reports.
    if (i == -100) return;
    MKPoseTarget* pose = asPose(checkedPose(i, kNoSuchPoseDot, kNullPose));
    if (!pose) return;
    MObject source;
    plug(aParam2).getValue(source);
    if (source.isNull()) {
        MGlobal::displayError("MorvekNode: null source object.");
        failCode(MStatus::kFailure);
        return;
    }
    // The source is checked before the pose is touched, so a null or unfitting shape fails the
    // code and leaves the pose as it was.
    if (!MorvekShapeFitsNode(*this, source, "MorvekNode: ")) {
        failCode(MStatus::kFailure);
        return;
    }
    SetPoseFromMesh(source, pose);
    // The pose's cage derived as a scene of this node opened derives it.
    RebuildTargets();
    runMel("release_morvekImportPoseBox");
    // The swatch is drawn after the cages are derived, so it shows the finished pose; the panel is
    // told last, once the picture has been updated.
    refreshSwatch(pose, getNodeTransform(true));
    runMel("MorvekUpdatePoseSwatches");
}

void MorvekNode::ExtractPose(MPlugArray&) {
    if (MKPoseTarget* pose = asPose(checkedPose(intOperand(aParam0), kNoSuchPoseDot, kNullPose))) pose->CreateMesh(-1);
}

void MorvekNode::UpdatePoseDeltas(MPlugArray&) {
    int blur = 100;
    plug(aPoseWeightsBlurIter).getValue(blur);
    // The old delta goes with the node's other retired objects.
    MorvekUpdatePoseWeights(*this, thisMObject(), blur, "MorvekNode: ", [this](KJointRBFdelta* old) {
        // The node's list holds the object as an untyped pointer, so the deleter must cast it
        // back: deleting through void* would not run the destructor.
        retired.emplace_back(old, [](void* p) { delete static_cast<KJointRBFdelta*>(p); });
    });
}

void MorvekNode::IsPoseEmpty(MPlugArray&) {
    const int i = intOperand(aParam0);
    const std::vector<KPoseTarget*>& poses = GetPoses();
    const KPoseTarget* pose = i >= 0 && i < static_cast<int>(poses.size()) ? poses[i] : nullptr;
    // "param0" brings the index in and takes the answer out, 1 for empty and 0 for a pose that
    // holds shape or colour offsets. A bad index or an empty slot also answers 1, with no message,
    // so a caller must set the index again before the next code.
    plug(aParam0).setValue(pose && (pose->HasDeltas() || pose->HasColorDeltas()) ? 0 : 1);
}
