// Seconds to key ticks by the two rounding rules of the track operations.
#include "reze/binding/MKKeyTime.h"

#include <cmath>
#include <cstdint>

namespace {

// Limits a tick count to what a key holds; NaN gives 0.
int ToTicks(double v)
{
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return (int)v;
}

float SecondsOf(const MTime& time) { return (float)time.as(MTime::kSeconds); }

} // namespace

int MKKeyTime::Ceiling(const MTime& time) { return CeilingOfSeconds(SecondsOf(time)); }

int MKKeyTime::CeilingOfSeconds(float seconds)
{
    const float f = (float)((double)seconds * 4000.0);
    return ToTicks((double)(float)std::ceil((double)f));
}

int MKKeyTime::Truncation(const MTime& time) { return ToTicks((double)SecondsOf(time) * 4000.0); }

MTime MKKeyTime::HostTime(int ticks, MTime::Unit unit)
{
    const double seconds = ticks / 4000.0;
    const double perSecond = MTime::unitsPerSecond(unit);
    if (perSecond > 0.0) {
        const double frame = std::round(seconds * perSecond);
        if (std::fabs(frame / perSecond * 4000.0 - ticks) <= 1.0) return MTime(frame, unit);
    }
    return MTime(seconds, MTime::kSeconds);
}
