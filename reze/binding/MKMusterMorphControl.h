#pragma once
// The older master track on the host side: finds and unlinks at a time use
// the ceiling rule, its active-track find truncates.
#include "core/morph/KMusterMorphControl.h"
#include "reze/binding/MKMorphTrack.h"

class MKMusterMorphControl
    : public MKMorphTrack<DorvantaSDK::KMusterMorphControl, MKTimeRule::kCeiling, MKTimeRule::kCeiling> {
public:
    explicit MKMusterMorphControl(DorvantaSDK::KNode* node) : MKMorphTrack(node) {}
    ~MKMusterMorphControl() override {}

    // Into the active track (the master when nothing else is selected).
    void InsertKeyInActive(DorvantaSDK::KMorphKey* key) { InsertKeyToActive(key); }
    // FindKey of the active track, time and tolerance (seconds) truncated.
    DorvantaSDK::KMorphKey* FindKeyInActive(const MTime& time, const MTime& tolerance);
};
