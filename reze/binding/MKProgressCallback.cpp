/*
 * Shows progress in one script-driven window whose open state is a single flag shared by the
 * objects, not a count. While a named step runs, ordinary objects pass their values to that step
 * instead; the step's own window object is exempt and goes on driving the window.
 */
#include "reze/binding/MKProgressCallback.h"
#include "reze/binding/MKProgressStep.h"
#include "reze/binding/MelQuoted.h"

#include <string>

#include <reze/MGlobal.h>

namespace {

// The one progress window of the plug-in is open.
bool windowOpen = false;

const char* const kOpenWindow =
    "progressWindow\t\t -title \"Dorvanta\"\t\t -minValue 0\t\t -maxValue 100         -progress 0\t\t "
    "-status \"  Progress: 0%\"\t     -isInterruptable false;";

void Run(const MString& mel) { MGlobal::executeCommand(mel, false, false); }

}  // namespace

MKProgressCallback::MKProgressCallback() : m_progress(0.0f) {}

MKProgressCallback::MKProgressCallback(bool stepWindow) : m_progress(0.0f), m_stepWindow(stepWindow) {}

MKProgressCallback::~MKProgressCallback() {}

bool MKProgressCallback::IsWindowOpen() { return windowOpen; }

// The step's own window must answer false: otherwise its SetProgress would report back to the
// step, whose Show calls SetProgress again.
bool MKProgressCallback::Nested() const { return !m_stepWindow && MKProgressStep::Running(); }

bool MKProgressCallback::Begin()
{
    if (Nested()) {
        m_progress = 0.0f;
        return true;
    }
    // With the window already open, this object's own progress is kept, not reset.
    if (windowOpen) return true;
    m_progress = 0.0f;
    Run(kOpenWindow);
    windowOpen = true;
    return true;
}

bool MKProgressCallback::SetProgress(float value)
{
    const bool nested = Nested();
    if (!windowOpen && !nested) Begin();
    // From 0.5, a value of -1 gives 0.52, 0.25 gives 0.25 and 1.5 gives 0.
    if (value > 1.0f)
        m_progress = 0.0f;
    else if (value != -1.0f)
        m_progress = value;
    else
        m_progress += 0.02f;
    // Reached by advancing: 0.99 plus 0.02 passes 1 and starts again at 0.
    if (m_progress > 1.0f) m_progress = 0.0f;
    if (nested)
        MKProgressStep::ReportNested(m_progress);
    else
        Show();
    return true;
}

bool MKProgressCallback::End()
{
    if (Nested()) {
        m_progress = 0.0f;
        return true;
    }
    if (!windowOpen) return true;
    Run("progressWindow -endProgress;");
    m_progress = 0.0f;
    windowOpen = false;
    return true;
}

void MKProgressCallback::SetStatus(const MString& text)
{
    m_status = text;
    // The text is kept but not shown, so the running step's name stays in the window.
    if (Nested()) return;
    if (!windowOpen) Begin();
    Show();
}

void MKProgressCallback::Show()
{
    // The percentage is cut, not rounded: 0.426 shows as 42.
    const int percent = static_cast<int>(m_progress * 100.0f);
    std::string status;
    if (m_status.length() == 0)
        status = "  Progress " + std::to_string(percent) + "%";
    else
        status = std::string(m_status.asChar()) + " (Progress " + std::to_string(percent) + "%)";
    Run(MString(("progressWindow -edit -progress " + std::to_string(percent) + " -status " + MelQuoted(status) + ";")
                    .c_str()));
}
