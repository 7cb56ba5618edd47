#pragma once

#include <type_traits>

#include "core/foundation/KPoint4.h"

namespace DorvantaSDK {

// A painted colour with its alpha and the stencil value of the same vertex,
// smoothed as one value so that all three share the face counts.
struct KColorStencil {
    KPoint4 color;  // r, g, b, alpha
    float stencil;

    KColorStencil() : color(), stencil(0.0f) {}
    KColorStencil(const KPoint4& c, float s) : color(c), stencil(s) {}

    KColorStencil operator+(const KColorStencil& o) const { return KColorStencil(color + o.color, stencil + o.stencil); }
    KColorStencil operator-(const KColorStencil& o) const { return KColorStencil(color - o.color, stencil - o.stencil); }
    KColorStencil operator*(float s) const { return KColorStencil(color * s, stencil * s); }
    KColorStencil& operator+=(const KColorStencil& o)
    {
        color += o.color;
        stencil += o.stencil;
        return *this;
    }
    KColorStencil& operator-=(const KColorStencil& o)
    {
        color -= o.color;
        stencil -= o.stencil;
        return *this;
    }
    KColorStencil& operator/=(float s)
    {
        color /= s;
        stencil /= s;
        return *this;
    }
};

static_assert(std::is_trivially_copyable<KColorStencil>::value, "smoothed values are block-allocated");

}  // namespace DorvantaSDK
