#pragma once
// The node's pose parts; its reader makes host pose parts.
#include "core/morph/KPosePartsCollection.h"

class MKPosePartsCollection : public DorvantaSDK::KPosePartsCollection {
public:
    MKPosePartsCollection() {}
    ~MKPosePartsCollection() override {}

    DorvantaSDK::KPoseParts* CreateParts() override;
};
