#pragma once
// A joint listed in a pose part, by name only.
#include <reze/MObject.h>

#include "core/morph/KPartJoint.h"

class MKPartJoint : public DorvantaSDK::KPartJoint {
public:
    MKPartJoint() {}
    explicit MKPartJoint(const char* jointName) { SetName(jointName); }
    // The joint node's name; an unreadable name is reported and left empty.
    explicit MKPartJoint(const MObject& joint);
    ~MKPartJoint() override {}
};
