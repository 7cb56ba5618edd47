#pragma once
// Splits a number for the displacement preview's labels.
#include <cmath>

// The fractional part of value, its whole part stored in whole, both with the sign of value
// (-2.75 gives -0.75 and stores -2.0).
inline float SplitFraction(float value, float& whole) { return std::modf(value, &whole); }
