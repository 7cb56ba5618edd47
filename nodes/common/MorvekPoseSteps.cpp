// The pose steps both node classes share.
#include "nodes/common/MorvekPoseSteps.h"

#include <memory>
#include <reze/MGlobal.h>
#include "core/foundation/KScalarSmoother.h"
#include "core/morph/KJointRBF.h"
#include "core/engine/KMeshObject.h"
#include "core/morph/KJointRBFdelta.h"
#include "core/morph/KPoseTarget.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/common/MorvekCodeUndo.h"
#include "nodes/common/MorvekNodeServices.h"
#include "reze/util/GraphWalks.h"
#include "reze/binding/MKJointRBFdelta.h"
#include "reze/binding/MKNode.h"

using namespace DorvantaSDK;

namespace {

// A space setting written back after a refusal: its reaction has nothing to do.
bool s_writingBack = false;
// Settings put back ahead of the content that replaces what they carry.
bool s_settingsAhead = false;

}  // namespace

bool MorvekRemovePoseFromDriver(MKNode& node, KPoseTarget* pose) {
    KJointRBFdelta* rbf = node.GetRbfDelta();
    if (!rbf || !node.getPoseAnimOn()) return false;
    for (int j = 0; j < rbf->GetJointCount(); ++j)
        if (KJointRBF* joint = rbf->GetJoint(j)) joint->RemovePose(pose);
    return true;
}

void MorvekUpdatePoseWeights(MKNode& node, const MObject& nodeObject, int blur, const char* prefix,
                             const std::function<void(KJointRBFdelta* old)>& retire) {
    auto* rbf = dynamic_cast<MKJointRBFdelta*>(node.GetRbfDelta());
    if (!rbf) {
        MGlobal::displayError(MString(prefix) + "nothing to update.");
        return;
    }
    if (!node.HasPoseDeltas()) {
        MGlobal::displayWarning(MString(prefix) + "no poses stored.");
        return;
    }
    MObject skin;
    if (!FindSkinCluster(nodeObject, skin)) {
        MGlobal::displayWarning(MString(prefix) + "SkinCluster node not found before Morvek.");
        return;
    }
    if (blur == 0) {
        auto* fresh = new MKJointRBFdelta(skin, &node);
        retire(rbf);
        *node.RbfDeltaRef() = fresh;
        fresh->ComputeDelta(skin, -1);
        return;
    }
    KSubdivMesh* mesh = node.GetSubdivMesh();
    std::unique_ptr<KMesh> base(mesh ? mesh->GetLevelMesh(0) : nullptr);
    if (!base) return;
    KScalarSmoother workspace(base->GetFaceCount(), base->GetVertCount(), base->GetFaces());
    rbf->ReloadSmoothedWeights(skin, &workspace, blur);
    rbf->ComputeDeltaXfn(-1);
}

int MorvekSpaceNamed(int value) { return value == eSpaceTangent ? eSpaceTangent : eSpaceObject; }

bool MorvekCarryIntoSpace(MKNode& node, KPoseTarget* target, int space) {
    if (!target) return false;
    if (!target->HasDeltas()) {
        target->SetSpace(space);
        return false;
    }
    KMeshObject* object = node.GetMeshObject();
    const int result = target->ConvertSpace(space, object ? object->GetBases() : nullptr);
    // An undo or redo writes the setting back over targets its content already put in that
    // space: nobody asked for a change then, so there is nothing to warn of.
    if (result == 0 && !MGlobal::isUndoing() && !MGlobal::isRedoing())
        MGlobal::displayWarning("Target already in specified space.");
    else if (result == -1)
        MGlobal::displayError("Can not convert target to specified space.");
    // Offsets left as they were keep what derives from them: rebuilt, a cage read back by a redo
    // (whose setting is written again after the content) came out differing in its last bits.
    return result == 1;
}

bool MorvekSpaceChangeAllowed(MKNode& node, MPlug setting, const std::vector<KPoseTarget*>& targets, int space) {
    if (s_writingBack) return false;
    if (s_settingsAhead) return true;
    KMeshObject* object = node.GetMeshObject();
    const KMeshBasesUV2* bases = object ? object->GetBases() : nullptr;
    for (const KPoseTarget* t : targets) {
        if (!t || !t->HasDeltas() || t->CanConvertSpace(space, bases)) continue;
        MGlobal::displayError("Can not convert target to specified space.");
        s_writingBack = true;
        setting.setValue(t->GetSpace());
        s_writingBack = false;
        return false;
    }
    return true;
}

void MorvekSpaceWritten(MKNode& node, const MPlug& written, bool holdsContent, const std::vector<KPoseTarget*>& targets,
                        const std::function<void()>& change) {
    if (!MorvekCodeUndo::RunsNow()) {
        if (MGlobal::isRedoing()) MorvekSpaceChangeAllowed(node, written, targets, MorvekSpaceNamed(written.asInt()));
        return;
    }
    MorvekCodeUndo::RunSetting(node, written, holdsContent, MorvekNodeOperationDepth() > 0, change);
}

MorvekSettingsAheadOfContent::MorvekSettingsAheadOfContent() : m_was(s_settingsAhead) { s_settingsAhead = true; }

MorvekSettingsAheadOfContent::~MorvekSettingsAheadOfContent() { s_settingsAhead = m_was; }
