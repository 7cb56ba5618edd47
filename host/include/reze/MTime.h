/*
 * Stores a number with the unit it counts in and converts on demand through as. Arithmetic on two
 * times converts the right operand to the left one's unit and keeps that unit, while a plain
 * number counts in the object's own unit. Comparisons go through seconds, so times in different
 * units can be compared.
 */
#pragma once
// A time value in a unit; film (24 per second) is the default UI unit.

class MTime {
public:
    enum Unit {
        kInvalid = 0,
        kHours,
        kMinutes,
        kSeconds,
        kMilliseconds,
        kGames,      // 15 per second
        kFilm,       // 24 per second
        kPALFrame,   // 25 per second
        kNTSCFrame,  // 30 per second
        kShowScan,   // 48 per second
        kPALField,   // 50 per second
        kNTSCField,  // 60 per second
        k2FPS, k3FPS, k4FPS, k5FPS, k6FPS, k8FPS, k10FPS, k12FPS, k16FPS, k20FPS,
        k40FPS, k75FPS, k80FPS, k100FPS, k120FPS, k125FPS, k150FPS, k200FPS, k240FPS,
        k250FPS, k300FPS, k375FPS, k400FPS, k500FPS, k600FPS, k750FPS, k1200FPS,
        k1500FPS, k2000FPS, k3000FPS, k6000FPS,
        kUserDef,
        kLast
    };

    MTime() = default;
    // The default unit is looked up at each call, so MTime(10) follows the UI unit of that moment,
    // whereas MTime() is 0 in kFilm whatever the UI unit is.
    MTime(double v, Unit u = uiUnit()) : value_(v), unit_(u) {}

    double value() const { return value_; }
    Unit unit() const { return unit_; }
    // Replaces the number and leaves the unit alone, so the same value means a different duration
    // under another unit.
    void setValue(double v) { value_ = v; }
    void setUnit(Unit u);
    double as(Unit u) const;
    double asUnits(Unit u) const { return as(u); }

    // For 1 in kSeconds plus 12 in kFilm, the right side converts to 12 / 24 = 0.5 and the result
    // is 1.5 in kSeconds.
    MTime operator+(const MTime& o) const { return MTime(value_ + o.as(unit_), unit_); }
    MTime operator-(const MTime& o) const { return MTime(value_ - o.as(unit_), unit_); }
    MTime operator+(double d) const { return MTime(value_ + d, unit_); }
    MTime operator-(double d) const { return MTime(value_ - d, unit_); }
    MTime operator*(double d) const { return MTime(value_ * d, unit_); }
    MTime operator/(double d) const { return MTime(value_ / d, unit_); }
    MTime& operator+=(const MTime& o) { value_ += o.as(unit_); return *this; }
    MTime& operator-=(const MTime& o) { value_ -= o.as(unit_); return *this; }
    MTime& operator+=(double d) { value_ += d; return *this; }
    MTime& operator-=(double d) { value_ -= d; return *this; }
    // Steps by one of the current unit, which is a frame in kFilm but a whole hour in kHours.
    MTime& operator++() { value_ += 1.0; return *this; }
    MTime operator++(int) { MTime t = *this; value_ += 1.0; return t; }
    MTime& operator--() { value_ -= 1.0; return *this; }
    // Compares the converted doubles exactly, without a tolerance, so rounding in a conversion can
    // make nearly equal times differ.
    bool operator==(const MTime& o) const { return as(kSeconds) == o.as(kSeconds); }
    bool operator!=(const MTime& o) const { return !(*this == o); }
    bool operator<(const MTime& o) const { return as(kSeconds) < o.as(kSeconds); }
    bool operator>(const MTime& o) const { return as(kSeconds) > o.as(kSeconds); }
    // Built by negating >, so a NaN value, which is neither less nor greater, passes both <= and
    // >=.
    bool operator<=(const MTime& o) const { return !(*this > o); }
    bool operator>=(const MTime& o) const { return !(*this < o); }

    // Units per second of a fixed unit; 0 for kInvalid and kUserDef.
    static double unitsPerSecond(Unit u);
    static Unit uiUnit();
    static bool setUIUnit(Unit u);

private:
    double value_ = 0.0;
    Unit unit_ = kFilm;
};
