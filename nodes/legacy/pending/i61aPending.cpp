// Members of the legacy node that other work builds; these bodies only let this branch link and
// run until that work lands.
#include <reze/M3dView.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MObjectArray.h>
#include "core/morph/KPoseTarget.h"
#include "nodes/legacy/MorvekNode.h"
#include "plugin/SkinJoints.h"
#include "reze/binding/MKJoint.h"

using namespace DorvantaSDK;
using namespace MorvekLegacyAttr;

// This node builds no multi-mesh composition yet (its multi-sculpt hooks refuse), so there is none
// to split or refresh.
void MorvekNode::splitCompositionQuiet() {}
void MorvekNode::refreshComposition() {}

void MorvekNode::applyPoseToJoints(int pose) {
    if (pose < 0 || pose >= static_cast<int>(GetPoses().size())) {
        MGlobal::displayError("MorvekNode: there is no pose target with such index.");
        return;
    }
    KMorphTarget* target = GetPoses()[static_cast<size_t>(pose)];
    MObjectArray joints;
    if (!target || !CollectJoints(thisMObject(), joints)) return;
    for (unsigned int k = 0; k < joints.length(); ++k) {
        const MString name = MFnDependencyNode(joints[k]).name();
        for (KJoint* record : target->Joints()) {
            auto* j = dynamic_cast<MKJoint*>(record);
            if (j && j->GetName() && name == j->GetName()) j->Set(joints[k], true, true, true, false);
        }
    }
    M3dView::active3dView().refresh();
}
