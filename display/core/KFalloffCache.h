#pragma once

#include <vector>

namespace DorvantaSDK {

// The brush falloff curve, sampled at n equal steps over [0, 1): sample k
// sits at position k / n. The host-side subclass fills the samples from the
// node's falloff ramp in Update. Lookups are read-only and are made from all
// worker threads at once.
class KFalloffCache {
public:
    explicit KFalloffCache(int n);
    virtual ~KFalloffCache();
    // Refills the samples from the curve's source.
    virtual void Update() = 0;

    // The curve at d / r: the first sample at 0, the last at exactly r, 0
    // outside [0, r], otherwise the line through the two samples around it.
    float GetValue(float d, float r) const;

    int GetSampleCount() const { return static_cast<int>(values.size()); }
    // Sample i's value and position; 0 outside the table.
    float GetSampleValue(int i) const { return i >= 0 && i < GetSampleCount() ? values[i] : 0.0f; }
    float GetSamplePosition(int i) const { return i >= 0 && i < GetSampleCount() ? positions[i] : 0.0f; }

    std::vector<float> values;
    std::vector<float> positions;
    float step;
};

}  // namespace DorvantaSDK
