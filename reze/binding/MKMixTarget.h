#pragma once

#include "core/morph/KMixTarget.h"

// The host's mix target: the core mix target with host joints. It has no
// swatch: it answers no icon and ignores one given. Its joints go with it.
class MKMixTarget : public DorvantaSDK::KMixTarget {
public:
    MKMixTarget(DorvantaSDK::KNode* owner, const char* name, int baseVertCount);
    explicit MKMixTarget(DorvantaSDK::KNode* owner);
    explicit MKMixTarget(const DorvantaSDK::KMixTarget& other);
    ~MKMixTarget() override;

    DorvantaSDK::KJoint* CreateJoint() override;
};
