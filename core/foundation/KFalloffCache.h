#pragma once

#include <cstddef>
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
    // Inline: the brush gathers ask for it three or four times for every
    // vertex they weigh.
    float GetValue(float d, float r) const
    {
        const int n = static_cast<int>(values.size());
        if (n == 0) return 0.0f;
        if (d == 0.0f) return values[0];
        if (d == r) return values[std::size_t(n - 1)];
        const float x = d / r;
        // Written so that a non-number is outside too.
        if (!(x >= 0.0f && x <= 1.0f)) return 0.0f;
        const int i = int(x * float(n - 1));
        if (i >= n - 1) return values[std::size_t(n - 1)];
        // Samples lie at k / n while i comes from x (n - 1): t runs up to 2,
        // which carries the last two samples on to x = 1.
        const float t = step > 0.0f ? (x - positions[std::size_t(i)]) / step : 0.0f;
        return values[std::size_t(i)] + (values[std::size_t(i + 1)] - values[std::size_t(i)]) * t;
    }

    int GetSampleCount() const { return static_cast<int>(values.size()); }
    // Sample i's value and position; 0 outside the table.
    float GetSampleValue(int i) const { return i >= 0 && i < GetSampleCount() ? values[i] : 0.0f; }
    float GetSamplePosition(int i) const { return i >= 0 && i < GetSampleCount() ? positions[i] : 0.0f; }

    std::vector<float> values;
    std::vector<float> positions;
    float step;
};

}  // namespace DorvantaSDK
