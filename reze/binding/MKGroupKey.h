#pragma once
// A performance-group key made from host times (ceiling rule).
#include <reze/MTime.h>

#include "core/morph/KGroupKey.h"
#include "reze/binding/MKKeyTime.h"

class MKGroupKey : public DorvantaSDK::KGroupKey {
public:
    MKGroupKey() {}
    MKGroupKey(const MTime& time, int value) : KGroupKey(MKKeyTime::Ceiling(time), value) {}
    // x and y are limited to [-1, 1] (NaN gives 0): a pad point never
    // leaves the pad.
    MKGroupKey(const MTime& time, float x, float y, int value)
        : KGroupKey(MKKeyTime::Ceiling(time), Limit(x), Limit(y), value)
    {
    }

    void SetTime(const MTime& t) { KGroupKey::SetTime(MKKeyTime::Ceiling(t)); }

    // A pad coordinate held to the pad (NaN gives 0), as the constructor holds x and y.
    static float Limit(float v) { return !(v == v) ? 0.0f : v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v; }
};
