#pragma once

#include "core/morph/KMixTargetSet.h"

// The node's mix-target set on the host: the core set whose reader makes
// host mix targets.
class MKMixTargetSet : public DorvantaSDK::KMixTargetSet {
public:
    explicit MKMixTargetSet(DorvantaSDK::KNode* owner);

    DorvantaSDK::KMixTarget* CreateMixTarget() override;
};
