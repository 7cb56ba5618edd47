#pragma once

#include <chrono>
#include <string>

#include "reze/binding/MKProgressCallback.h"

// One long step of the plug-in (starting the sculpt tool, a subdivision, storing a target,
// saving or reading the sculpt state) in the host's progress window: the step's name and how far
// it got. The window opens only once the step has run for a second, at its next report, so quick
// steps show nothing; the step that opened it closes it. A step inside a step shows under the
// outermost one's name: its reports are the outer step's.
class MKProgressStep {
public:
    explicit MKProgressStep(const char* name);
    ~MKProgressStep();
    MKProgressStep(const MKProgressStep&) = delete;
    MKProgressStep& operator=(const MKProgressStep&) = delete;

    // How far the step got, 0 to 1.
    void Report(float fraction);

    // How long a step runs before it shows (a second unless set).
    static void SetDelay(double seconds);

private:
    std::string m_name;
    std::chrono::steady_clock::time_point m_start;
    MKProgressStep* m_outer;   // the outermost step, this one when none runs
    bool m_shown = false;
    MKProgressCallback m_window;
};
