/*
 * Allocates zeroed tables for n samples spaced 1 / n; zero or negative n leaves both empty.
 */
#include "core/foundation/KFalloffCache.h"

#include <cstddef>

namespace DorvantaSDK {

KFalloffCache::KFalloffCache(int n)
    : values(std::size_t(n > 0 ? n : 0), 0.0f),
      positions(std::size_t(n > 0 ? n : 0), 0.0f),
      step(n > 0 ? float(1.0 / double(n)) : 0.0f)
{
}

KFalloffCache::~KFalloffCache() {}

}  // namespace DorvantaSDK
