#include "display/core/KFalloffCache.h"

#include <cstddef>

namespace DorvantaSDK {

KFalloffCache::KFalloffCache(int n)
    : values(std::size_t(n > 0 ? n : 0), 0.0f),
      positions(std::size_t(n > 0 ? n : 0), 0.0f),
      step(n > 0 ? float(1.0 / double(n)) : 0.0f)
{
}

KFalloffCache::~KFalloffCache() {}

float KFalloffCache::GetValue(float d, float r) const
{
    int n = int(values.size());
    if (n == 0) return 0.0f;
    if (d == 0.0f) return values[0];
    if (d == r) return values[std::size_t(n - 1)];
    float x = d / r;
    // Written so that a non-number is outside too.
    if (!(x >= 0.0f && x <= 1.0f)) return 0.0f;
    int i = int(x * float(n - 1));
    if (i >= n - 1) return values[std::size_t(n - 1)];
    // Samples lie at k / n while i comes from x (n - 1): t runs up to 2, which
    // carries the last two samples on to x = 1.
    float t = step > 0.0f ? (x - positions[std::size_t(i)]) / step : 0.0f;
    return values[std::size_t(i)] + (values[std::size_t(i + 1)] - values[std::size_t(i)]) * t;
}

}  // namespace DorvantaSDK
