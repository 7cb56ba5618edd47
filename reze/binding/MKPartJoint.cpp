// A pose part's joint named after a joint node.
#include "reze/binding/MKPartJoint.h"

#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>

MKPartJoint::MKPartJoint(const MObject& joint)
{
    MStatus st;
    MFnDependencyNode fn(joint, &st);
    MString nodeName;
    if (st) nodeName = fn.name(&st);
    if (!st) {
        MGlobal::displayError("MKPartJoint: can not get node name.");
        return;
    }
    SetName(nodeName.asChar());
}
