// The modal progress window: one per session, opened, edited, queried and
// closed through the progressWindow command. In batch nothing is drawn, but the
// window's state is kept so that scripts and tests can ask for it; it is never
// cancelled.
#include <algorithm>
#include <memory>
#include "mel/Mel.h"
#include "nodes/MelArgs.h"

namespace reze {

namespace {

struct ProgressState {
    bool open = false;
    std::string title, status;
    int minValue = 0, maxValue = 100, progress = 0;
    bool interruptable = true;
};

bool isQuery(const std::vector<MelValue>& words) {
    for (const MelValue& w : words)
        if (w.type == MelValue::kString && (w.s == "-q" || w.s == "-query")) return true;
    return false;
}

}  // namespace

void registerProgressWindow(Mel& mel) {
    auto state = std::make_shared<ProgressState>();
    mel.addBuiltin("progressWindow", [state](Mel& m, const std::vector<MelValue>& words, MelValue& r) {
        // In query mode the value flags name what to answer and take no value.
        const int v = isQuery(words) ? 0 : 1;
        MelArgs a;
        if (!a.read(m, "progressWindow", words,
                    {{"t", "title", v}, {"st", "status", v}, {"min", "minValue", v}, {"max", "maxValue", v},
                     {"pr", "progress", v}, {"ii", "isInterruptable", v}, {"ic", "isCancelled", 0},
                     {"e", "edit", 0}, {"q", "query", 0}, {"ep", "endProgress", 0}}))
            return MStatus(MStatus::kFailure);
        ProgressState& s = *state;
        if (a.has("query")) {
            if (a.has("title")) r = MelValue::ofString(s.title);
            else if (a.has("status")) r = MelValue::ofString(s.status);
            else if (a.has("minValue")) r = MelValue::ofInt(s.minValue);
            else if (a.has("maxValue")) r = MelValue::ofInt(s.maxValue);
            else if (a.has("progress")) r = MelValue::ofInt(s.progress);
            else if (a.has("isInterruptable")) r = MelValue::ofInt(s.interruptable);
            else r = MelValue::ofInt(0);   // isCancelled, and anything else: never cancelled in batch
            return MStatus(MStatus::kSuccess);
        }
        if (a.has("endProgress")) {
            *state = ProgressState();
            return MStatus(MStatus::kSuccess);
        }
        if (a.has("edit") && !s.open) return m.fail("progressWindow: No progress window is open.");
        if (!a.has("edit")) {
            // Opening starts from the defaults; a window already open is replaced.
            *state = ProgressState();
            s.open = true;
        }
        if (a.has("title")) s.title = a.str("title");
        if (a.has("status")) s.status = a.str("status");
        if (a.has("minValue")) s.minValue = (int)a.num("minValue");
        if (a.has("maxValue")) s.maxValue = (int)a.num("maxValue");
        if (a.has("isInterruptable")) s.interruptable = a.num("isInterruptable") != 0;
        if (a.has("progress")) s.progress = (int)a.num("progress");
        s.progress = std::max(s.minValue, std::min(s.maxValue, s.progress));
        r = MelValue::ofInt(1);
        return MStatus(MStatus::kSuccess);
    });
}

}  // namespace reze
