#pragma once
// A pose part made on the host side: from its name and a list of joint names,
// or from the joints selected in the scene.
#include <reze/MObject.h>
#include <reze/MStringArray.h>

#include "core/morph/KPoseParts.h"

class MKPoseParts : public DorvantaSDK::KPoseParts {
public:
    // Empty name, no joints: what the collection's reader fills.
    MKPoseParts() {}
    // Each name is added once, in list order, with an information line.
    MKPoseParts(const char* partName, const MStringArray& jointNames);
    ~MKPoseParts() override {}

    DorvantaSDK::KPartJoint* CreateJoint() override { return CreatePartJoint(); }
    DorvantaSDK::KPartJoint* CreatePartJoint();

    // Adds every skin joint that is selected or lies below a selected joint;
    // answers how many were added.
    int AddSelectedJoints(const MObject& meshNode);
};
