#pragma once

#include <chrono>
#include <string>

#include "reze/binding/MKProgressCallback.h"

// One long step of the plug-in (starting the sculpt tool, a subdivision, storing a target,
// saving or reading the sculpt state) in the host's progress window: the step's name and how far
// it got. The window opens only once the step has run for a second, at its next report, so quick
// steps show nothing; the step that opened it closes it. The share shown only goes forward.
//
// Work nested in a step reports into a part of the step's range: a step inside a step fills the
// part its parent named last (`Part`), and so do the core's progress objects (MKProgressCallback)
// while a step runs, instead of opening a window of their own. Everything shows under the
// outermost step's name.
class MKProgressStep {
public:
    explicit MKProgressStep(const char* name);
    ~MKProgressStep();
    MKProgressStep(const MKProgressStep&) = delete;
    MKProgressStep& operator=(const MKProgressStep&) = delete;

    // How far the step got, 0 to 1. Nested work from here on adds nothing to the share shown.
    void Report(float fraction);
    // The step is at `from`; the nested work that follows fills the range up to `to`.
    void Part(float from, float to);

    // A share, 0 to 1, of the innermost running step's current part; false when no step runs.
    static bool ReportNested(float fraction);
    static bool Running();

    // How long a step runs before it shows (a second unless set).
    static void SetDelay(double seconds);

private:
    float Absolute(float own) const;
    void Show(float absolute);

    std::string m_name;
    std::chrono::steady_clock::time_point m_start;
    MKProgressStep* m_parent;           // the step this one runs in, none for the outermost
    float m_low = 0.0f, m_high = 1.0f;  // this step's range in the outermost step's terms
    float m_partFrom = 0.0f, m_partTo = 0.0f;
    float m_reached = 0.0f;             // the outermost step's share so far
    int m_percentShown = -1;
    bool m_shown = false;
    MKProgressCallback m_window;
};
