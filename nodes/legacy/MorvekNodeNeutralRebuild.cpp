// The legacy node's neutral rebuild: the current sculpt becomes the NEUTRAL, the NEUTRAL takes its
// joint records from the skeleton that drives the node, and (with "param0" 0) every other target is
// re-expressed as target + old NEUTRAL - current sculpt, so that its shape stays where it was over
// the new NEUTRAL. Swatches and the pose skin follow.
#include <memory>
#include <reze/MGlobal.h>
#include "core/engine/KMeshObject.h"
#include "core/morph/KMorphGroup.h"
#include "core/morph/KMorphTarget.h"
#include "core/morph/KPoseTarget.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/common/MorvekTargetDataSteps.h"
#include "nodes/legacy/MorvekNode.h"
#include "reze/util/GraphWalks.h"
#include "reze/util/SkinJoints.h"

using namespace DorvantaSDK;
using namespace MorvekLegacyAttr;

namespace {

bool holdsOffsets(const KMorphTarget* t) { return t && (t->HasDeltas() || t->HasColorDeltas()); }

void runMel(const char* command) { MGlobal::executeCommand(command, false, false); }

}  // namespace

int MorvekNode::updateNeutralFromInput() {
    KMeshBasesUV2* bases = storeBases();
    KMorphTarget* neutral = GetNeutralTarget();
    if (!neutral) {
        MGlobal::displayError("MorvekNode: null target.");
    } else {
        int mode = 0;
        plug(aParam0).getValue(mode);
        const MMatrix world = getNodeTransform();
        MObject skin;
        if (FindSkinCluster(thisMObject(), skin)) {
            neutral->DeleteJoints();
            // A declined rename leaves the NEUTRAL without joints and changes nothing else.
            if (!MorvekRecordSkinJoints(thisMObject(), neutral)) return 0;
        }
        KSubdivMesh* deltaMesh = GetDeltaMesh();
        if (mode == 0 && deltaMesh && MorvekAnyTargetHoldsDeltas(*this)) {
            KSubdivMesh rebase(*deltaMesh, false);
            const int n = deltaMesh->GetLevelVertCount(deltaMesh->GetLevelCount() - 1);
            // The work area is in object space: the targets compare with it in tangent space.
            std::unique_ptr<KSubdivMesh> current = MorvekTangentCopy(*deltaMesh, bases);
            MorvekRebaseTargets(*this, neutral, current.get(), n, rebase, world);
        }
        MorvekStoreDeltaAsNeutral(*this, bases, "MorvekNode: ");
        // The cages are derived through the NEUTRAL's shape, as the scene opened derives them.
        RebuildTargets();
        MorvekRestampSwatch(GetNeutralTarget(), world);
        runMel("MorvekUpdateNeutral");
        for (int i = 0; i < GetTargetCount(); ++i) MorvekRestampSwatch(GetTarget(i), world);
        runMel("MorvekUpdateSwatches");
        for (int g = 0; g < GetMorphGroupCount(); ++g)
            if (KMorphGroup* group = GetMorphGroup(g))
                for (int k = 0; k < 4; ++k) MorvekRestampSwatch(group->GetTarget(k), world);
        runMel("MorvekUpdateGrpSwatches");
        std::vector<KPoseTarget*>& poses = GetPoses();
        bool posed = false;
        for (KPoseTarget* p : poses) posed = posed || holdsOffsets(p);
        if (posed) {
            if (IsSculpting()) runMel("setToolTo selectSuperContext");
            // The joints are left in the last pose.
            for (size_t i = 0; i < poses.size(); ++i) {
                if (!holdsOffsets(poses[i])) continue;
                applyPoseToJoints(static_cast<int>(i));
                MorvekRestampSwatch(poses[i], world);
            }
            runMel("MorvekUpdatePoseSwatches");
        }
        int blendTarget = 0;
        plug(aBlendTarg).getValue(blendTarget);
        updatePoseSkin(blendTarget);
    }
    // The pose data is evaluated again over the new NEUTRAL.
    if (GetRbfDelta() && getPoseAnimOn()) poseUpdateFlag = true;
    return 0;
}

// This node keeps no second NEUTRAL: nothing is rebuilt from the pre-deformation input.
int MorvekNode::updateNeutralFromInputPreDef() { return 0; }
