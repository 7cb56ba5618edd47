#pragma once

#include <cmath>

namespace DorvantaSDK {

// Single-precision sine and cosine that go through the double library
// functions and round once, so results match on every compiler and
// optimisation level. The double overloads keep unqualified calls with
// double arguments inside the namespace from being narrowed to float.
inline float sin(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }
inline float cos(float a) { return static_cast<float>(std::cos(static_cast<double>(a))); }
inline double sin(double a) { return std::sin(a); }
inline double cos(double a) { return std::cos(a); }
// The absolute value of a float through the double library function.
inline float FloatAbs(float a) { return static_cast<float>(std::fabs(static_cast<double>(a))); }

// Per-component clamps of the vector types; a NaN component is left as it
// is (every comparison with it is false).
inline void ClampComponents01(float* c, int n)
{
    for (int i = 0; i < n; ++i) {
        if (c[i] > 1.0f)
            c[i] = 1.0f;
        else if (c[i] < 0.0f)
            c[i] = 0.0f;
    }
}
inline void ClampComponentsMax1(float* c, int n)
{
    for (int i = 0; i < n; ++i)
        if (c[i] > 1.0f) c[i] = 1.0f;
}
inline void ClampComponentsMin0(float* c, int n)
{
    for (int i = 0; i < n; ++i)
        if (c[i] < 0.0f) c[i] = 0.0f;
}

// Number of leading zeros needed to pad n to nine digits: 9 minus the count
// of decimal digits of n for n > 0, 9 for n <= 0 (negative past 999,999,999).
inline int CountPadDigits(int n)
{
    if (n <= 0) return 9;
    int digits = 0;
    while (n > 0) {
        ++digits;
        n /= 10;
    }
    return 9 - digits;
}

}  // namespace DorvantaSDK
