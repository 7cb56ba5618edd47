// Pose parts made from joint names or from the joints selected in the scene.
#include "reze/binding/MKPoseParts.h"

#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MItSelectionList.h>
#include <reze/MObjectArray.h>
#include <reze/MSelectionList.h>

#include "reze/util/GraphWalks.h"
#include "reze/util/NodeQueries.h"
#include "reze/util/SkinJoints.h"
#include "reze/binding/MKPartJoint.h"

using namespace DorvantaSDK;

MKPoseParts::MKPoseParts(const char* partName, const MStringArray& jointNames)
{
    SetName(partName);
    for (unsigned int i = 0; i < jointNames.length(); ++i)
        if (AddJoint(jointNames[i].asChar())) MGlobal::displayInfo(MString("MKPoseParts: added ") + jointNames[i]);
}

KPartJoint* MKPoseParts::CreatePartJoint() { return new MKPartJoint(); }

// Adds the joints that are both in the mesh's skin cluster and in the selected hierarchies.
// Without a skin cluster, a selection or skin joints it warns and returns 0, leaving the part
// unchanged.
int MKPoseParts::AddSelectedJoints(const MObject& meshNode)
{
    MObject skin;
    if (!FindSkinCluster(meshNode, skin)) {
        MGlobal::displayWarning("MKPoseParts: SkinCluseter not found.");
        return 0;
    }
    MSelectionList selection;
    MGlobal::getActiveSelectionList(selection);
    if (selection.length() == 0) {
        MGlobal::displayWarning("MKPoseParts: nothing is selected.");
        return 0;
    }
    // A joint can be listed twice here, once by its own selection and once below a selected
    // parent. The list is only searched for membership, so that adds nothing twice.
    MObjectArray picked;
    for (MItSelectionList it(selection, MFn::kJoint); !it.isDone(); it.next()) {
        MObject joint;
        if (!it.getDependNode(joint) || joint.isNull()) continue;
        picked.append(joint);
        EnumChildrenRecursive(joint, picked);
    }
    MObjectArray skinJoints;
    if (EnumJoints(skin, skinJoints) == 0) {
        MGlobal::displayWarning("MKPoseParts: Joints not found.");
        return 0;
    }
    int added = 0;
    // The outer loop runs over the skin's joints, so they are added in the skin's order, not in
    // the order of selection.
    for (unsigned int i = 0; i < skinJoints.length(); ++i) {
        bool held = false;
        for (unsigned int k = 0; k < picked.length() && !held; ++k) held = picked[k] == skinJoints[i];
        if (!held) continue;
        MKPartJoint* joint = new MKPartJoint(skinJoints[i]);
        // A refused joint still belongs to this function and is deleted; an accepted one is left
        // to the part and is not freed here.
        if (!AddJointObject(joint)) {
            delete joint;
            continue;
        }
        MGlobal::displayInfo(MString("MKPoseParts: added ") + joint->GetName().c_str());
        ++added;
    }
    if (added == 0) MGlobal::displayWarning("MKPoseParts: selected Joints not found.");
    return added;
}
