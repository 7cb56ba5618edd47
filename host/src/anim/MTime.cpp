/*
 * Converts time values between units through a table of units per second: dividing by a value's
 * own rate gives seconds, and multiplying by the target rate gives the target unit. A rate of 0
 * marks a unit the table does not list, and both conversion and the interface setting test for it.
 * The interface unit is kept on the current Host rather than in the time value.
 */
#include <reze/MTime.h>
#include "core/Host.h"

double MTime::unitsPerSecond(Unit u) {
    switch (u) {
    case kHours: return 1.0 / 3600.0;
    case kMinutes: return 1.0 / 60.0;
    case kSeconds: return 1.0;
    case kMilliseconds: return 1000.0;
    case kGames: return 15.0;
    case kFilm: return 24.0;
    case kPALFrame: return 25.0;
    case kNTSCFrame: return 30.0;
    case kShowScan: return 48.0;
    case kPALField: return 50.0;
    case kNTSCField: return 60.0;
    case k2FPS: return 2; case k3FPS: return 3; case k4FPS: return 4; case k5FPS: return 5;
    case k6FPS: return 6; case k8FPS: return 8; case k10FPS: return 10; case k12FPS: return 12;
    case k16FPS: return 16; case k20FPS: return 20; case k40FPS: return 40; case k75FPS: return 75;
    case k80FPS: return 80; case k100FPS: return 100; case k120FPS: return 120; case k125FPS: return 125;
    case k150FPS: return 150; case k200FPS: return 200; case k240FPS: return 240; case k250FPS: return 250;
    case k300FPS: return 300; case k375FPS: return 375; case k400FPS: return 400; case k500FPS: return 500;
    case k600FPS: return 600; case k750FPS: return 750; case k1200FPS: return 1200; case k1500FPS: return 1500;
    case k2000FPS: return 2000; case k3000FPS: return 3000; case k6000FPS: return 6000;
    default: return 0.0;
    }
}

double MTime::as(Unit u) const {
    if (u == unit_) return value_;
    double from = unitsPerSecond(unit_), to = unitsPerSecond(u);
    if (from == 0.0 || to == 0.0) return 0.0;
    // For example, 48 in kFilm is 48 / 24 * 30 = 60 in kNTSCFrame.
    return value_ / from * to;
}

void MTime::setUnit(Unit u) {
    // Convert before changing unit_: as() reads the old unit, and would return value_ unconverted
    // if both already matched.
    value_ = as(u);
    unit_ = u;
}

MTime::Unit MTime::uiUnit() {
    reze::Host* h = reze::Host::current();
    return h ? h->uiUnit : kFilm;
}

bool MTime::setUIUnit(Unit u) {
    if (unitsPerSecond(u) == 0.0) return false;
    if (reze::Host* h = reze::Host::current()) h->uiUnit = u;
    return true;
}
