#pragma once
// Whole numbers and floats from values that come from outside (MEL words, scene files, plug-in
// writes). A plain cast of a NaN, an infinity or a number beyond the type's range is undefined;
// these are the host's only ways to make an integer from a double.
#include <cmath>
#include <limits>
#include <type_traits>

namespace reze {

// The integer part of v, when v is finite and that part fits T; otherwise false and `out` is
// left as it was.
template <class T>
bool toWhole(double v, T& out) {
    static_assert(std::is_integral<T>::value, "an integer type is expected");
    if (!std::isfinite(v)) return false;
    const double t = std::trunc(v);
    // The bounds as doubles: the lowest is exact, one past the highest is a power of two.
    const double lo = (double)std::numeric_limits<T>::lowest();
    const double pastHi = ((double)(std::numeric_limits<T>::max() / 2 + 1)) * 2.0;
    if (t < lo || t >= pastHi) return false;
    out = (T)t;
    return true;
}

// True when v is a number a float holds as a finite value: not a NaN, an infinity, nor a double
// past a float's range (1e39), which would become an infinity. The host's only test of a number
// narrowed to a float.
inline bool fitsFloat(double v) {
    return std::isfinite(v) && std::fabs(v) <= (double)std::numeric_limits<float>::max();
}

// The integer part of v held to T's range, and 0 for NaN: for reads that must answer something.
template <class T>
T saturated(double v) {
    T out = 0;
    if (std::isnan(v) || toWhole(v, out)) return out;
    return v < 0 ? std::numeric_limits<T>::lowest() : std::numeric_limits<T>::max();
}

}  // namespace reze
