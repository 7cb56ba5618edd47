#pragma once
// A morph key made from host times (ceiling rule).
#include <reze/MTime.h>

#include "core/morph/KMorphKey.h"

class MKMorphKey : public DorvantaSDK::KMorphKey {
public:
    MKMorphKey() {}
    // The value is the core's pseudo-random pick from 0 to 17.
    explicit MKMorphKey(const MTime& time);
    MKMorphKey(const MTime& time, int value);
    MKMorphKey(const MTime& time, int value, float weightIn, float weightOut);
    // The core key's frame, value and two floats, unconverted.
    explicit MKMorphKey(const DorvantaSDK::KMorphKey& key);
    ~MKMorphKey() override {}

    void SetTime(const MTime& time);
    // The list links; keys read from a stream are core keys.
    DorvantaSDK::KMorphKey* GetNext() const { return next; }
    DorvantaSDK::KMorphKey* GetPrev() const { return prev; }
};
