#pragma once

// The colour visitors of the target family: each walks a target's colour
// store (Traverse with a type-1 visitor) and lays the RGBA deltas into a
// colour store's painted colours and alphas. Every one walks the whole
// store; vertices at or past its limit are ignored.

#include "core/morph/KMorphTarget.h"

namespace DorvantaSDK {

class KColorDelta;

// Empties the store's colours, then copies each delta into the current
// level as painted colour and alpha.
class KMorphTarget::CopyToColorCallback : public KMorphTarget::ColorCallback {
public:
    explicit CopyToColorCallback(KColorDelta* store);
    bool Operate(int i, const KMorphTarget& target) override;
    KColorDelta* store;
};

// Empties the store's colours, then copies each delta by store index, as
// far as the levels up to the given level count reach (the current level's
// vertices when that is the base or less).
class KMorphTarget::CopyToSubdivColorLvlsCallback : public KMorphTarget::ColorCallback {
public:
    CopyToSubdivColorLvlsCallback(KColorDelta* store, int levelCount);
    bool Operate(int i, const KMorphTarget& target) override;
    KColorDelta* store;
    int limit;
};

// Lays each delta over the current level by its own alpha (BlendColor) and
// counts the vertices applied.
class KMorphTarget::ApplyToColorCallback : public KMorphTarget::ColorCallback {
public:
    explicit ApplyToColorCallback(KColorDelta* store);
    bool Operate(int i, const KMorphTarget& target) override;
    KColorDelta* store;
    int limit;
    int count;
};

// Moves the current level's painted colour and alpha toward each delta by a
// weight; the colour is clamped to [0, 1], the alpha is not.
class KMorphTarget::MultAndApplyToColorClallback : public KMorphTarget::ColorCallback {
public:
    MultAndApplyToColorClallback(KColorDelta* store, float weight);
    bool Operate(int i, const KMorphTarget& target) override;
    KColorDelta* store;
    int limit;
    float weight;
};

}  // namespace DorvantaSDK
