#pragma once
// Whole numbers from values that come from outside (flags, plug values, scene files, times). A
// plain cast of a NaN, an infinity or a number beyond the type's range is undefined; the
// plug-in makes its integers from such doubles only through these two.
#include <cmath>
#include <limits>
#include <type_traits>

namespace DorvantaSDK {

// The integer part of v when v is finite and that part fits T; otherwise false and `out` is left
// as it was.
template <class T>
bool ToWhole(double v, T& out)
{
    static_assert(std::is_integral<T>::value, "an integer type is expected");
    if (!std::isfinite(v)) return false;
    const double t = std::trunc(v);
    // Both bounds are exact as doubles: the lowest value, and one past the highest (a power of 2).
    const double lo = static_cast<double>(std::numeric_limits<T>::lowest());
    const double pastHi = static_cast<double>(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
    if (t < lo || t >= pastHi) return false;
    out = static_cast<T>(t);
    return true;
}

// The integer part of v held to T's range; 0 for NaN.
template <class T>
T SaturatedWhole(double v)
{
    T out = 0;
    if (std::isnan(v) || ToWhole(v, out)) return out;
    return v < 0 ? std::numeric_limits<T>::lowest() : std::numeric_limits<T>::max();
}

}  // namespace DorvantaSDK
