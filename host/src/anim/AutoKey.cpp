// The auto-key mode: MAnimControl's switch and the autoKeyframe command that sets and queries it.
#include <reze/MAnimControl.h>

#include "anim/Anim.h"
#include "anim/AnimCommands.h"
#include "mel/Mel.h"
#include "nodes/MelArgs.h"

using namespace reze;

bool MAnimControl::autoKeyMode() { return Anim::get().autoKey; }

// The switch lives in the session's animation state, so a new session begins with that state's
// default.
MStatus MAnimControl::setAutoKeyMode(bool on) {
    Anim::get().autoKey = on;
    return MStatus::kSuccess;
}

namespace reze {

namespace {

// "autoKeyframe -state on|off|1|0" and "autoKeyframe -q -state".
MStatus autoKeyframe(Mel& m, const std::vector<MelValue>& w, MelValue& r) {
    // Whether -state takes a value depends on the mode: none in a query, one when setting. The
    // words are therefore scanned for the query flag before the argument table is built.
    bool query = false;
    for (auto& v : w) query = query || (v.type == MelValue::kString && (v.s == "-q" || v.s == "-query"));
    MelArgs a;
    if (!a.read(m, "autoKeyframe", w, {{"q", "query", 0}, {"st", "state", query ? 0 : 1}})) return MStatus::kFailure;
    if (query) {
        // A bare -q is an error, since the command has to be told what to answer.
        if (!a.has("state")) return m.fail("autoKeyframe: Name what to query (-state).");
        r = MelValue::ofInt(MAnimControl::autoKeyMode() ? 1 : 0);
        return MStatus::kSuccess;
    }
    if (a.has("state")) {
        const MelValue& v = a.values("state")[0];
        bool on = false;
        // Words are matched exactly and in lower case; an unknown one fails before the mode is
        // touched.
        if (v.type == MelValue::kString) {
            if (v.s == "on" || v.s == "true" || v.s == "yes") on = true;
            else if (v.s != "off" && v.s != "false" && v.s != "no")
                return m.fail("autoKeyframe: -state takes on, off, true, false, 1 or 0.");
        } else {
            // A value that is not a string is judged by its truth.
            on = v.truth();
        }
        MAnimControl::setAutoKeyMode(on);
    }
    r = MelValue::ofString("");
    return MStatus::kSuccess;
}

}  // namespace

void registerAutoKey(Mel& mel) { mel.addBuiltin("autoKeyframe", autoKeyframe); }

}  // namespace reze
