#pragma once
// Key times between the host and the core: the host speaks seconds, the core
// keeps signed 32-bit ticks of 1/4000 second. Two rounding rules are in use,
// fixed per operation, and they differ by one tick at most (1/24 s is 167
// ticks by the ceiling rule and 166 by truncation).
#include <reze/MTime.h>

enum class MKTimeRule { kCeiling, kTruncation };

struct MKKeyTime {
    static const int kTicksPerSecond = 4000;

    // ceil of seconds x 4000 taken as a float, through double and back to
    // float; limited to the tick range (NaN gives 0).
    static int Ceiling(const MTime& time);
    // The same rule on a time in seconds: the tick a frame is played at is the tick a key set at
    // that frame holds, so that a frame with a key plays it.
    static int CeilingOfSeconds(float seconds);
    // seconds x 4000 in double precision, toward zero; limited likewise.
    static int Truncation(const MTime& time);
    static int Ticks(const MTime& time, MKTimeRule rule)
    {
        return rule == MKTimeRule::kCeiling ? Ceiling(time) : Truncation(time);
    }
    // ticks / 4000 as a float.
    static float Seconds(int ticks) { return (float)(ticks / 4000.0); }
    // The host time a key at `ticks` is shown at. A whole frame of the `unit` (the UI unit by
    // default) within one tick is the frame itself: neither rule can hold a frame that is not a
    // whole number of ticks (frame 20 of film is 3333.33), and a curve key at ticks / 4000 s would
    // then sit beside its frame (19.998) instead of on it. Any other tick count is ticks / 4000 s.
    static MTime HostTime(int ticks, MTime::Unit unit = MTime::uiUnit());
};
