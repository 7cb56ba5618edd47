/*
 * Maps nested steps onto one scale, which the outermost step alone shows. Steps form a stack
 * through g_innermost, so they must end in the reverse order of their start. Each takes its range
 * from its parent's current part, and values climb to the outermost step, which opens the window
 * only after the delay and never moves it back.
 */
#include "reze/binding/MKProgressStep.h"

namespace {

MKProgressStep* g_innermost = nullptr;
double g_delay = 1.0;

float Clamped(float f) { return f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f; }

}  // namespace

MKProgressStep::MKProgressStep(const char* name)
    : m_name(name), m_start(std::chrono::steady_clock::now()), m_parent(g_innermost), m_window(true)
{
    // The range is fixed here, so the parent must set its part before the nested step is made.
    // Under a parent spanning 0 to 1 with part 0.2 to 0.6, this step's 0.5 becomes 0.4.
    if (m_parent) {
        m_low = m_parent->Absolute(m_parent->m_partFrom);
        m_high = m_parent->Absolute(m_parent->m_partTo);
    }
    g_innermost = this;
}

MKProgressStep::~MKProgressStep()
{
    if (g_innermost == this) g_innermost = m_parent;
    if (m_parent) {
        // The part this step filled is done.
        m_parent->Show(m_high);
    } else if (m_shown) {
        m_window.End();
    }
}

float MKProgressStep::Absolute(float own) const { return m_low + Clamped(own) * (m_high - m_low); }

// Leaves a part of no width, so nested progress stays at this point until Part is called.
void MKProgressStep::Report(float fraction) { Part(fraction, fraction); }

void MKProgressStep::Part(float from, float to)
{
    m_partFrom = Clamped(from);
    // A reversed range shrinks to its start: 0.6 to 0.2 becomes 0.6 to 0.6.
    m_partTo = Clamped(to) < m_partFrom ? m_partFrom : Clamped(to);
    Show(Absolute(m_partFrom));
}

bool MKProgressStep::ReportNested(float fraction)
{
    MKProgressStep* step = g_innermost;
    if (!step) return false;
    // In a part from 0.5 to 0.8, a nested 0.5 is 0.65 of the step, then placed in the step's own
    // range.
    step->Show(step->Absolute(step->m_partFrom + Clamped(fraction) * (step->m_partTo - step->m_partFrom)));
    return true;
}

bool MKProgressStep::Running() { return g_innermost != nullptr; }

void MKProgressStep::Show(float absolute)
{
    if (m_parent) {
        MKProgressStep* outermost = m_parent;
        while (outermost->m_parent) outermost = outermost->m_parent;
        outermost->Show(absolute);
        return;
    }
    // Recorded even while the window is held back, so it starts from the progress already made.
    if (absolute > m_reached) m_reached = absolute;
    if (!m_shown) {
        const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        // A window some other user holds open stays theirs to close.
        if (ran < g_delay || MKProgressCallback::IsWindowOpen()) return;
        m_shown = true;
        m_window.Begin();
        m_window.SetStatus(m_name.c_str());
        m_percentShown = 0;
    }
    const int percent = static_cast<int>(m_reached * 100.0f);
    // Sends a command only when the whole percentage rises: 0.421 and then 0.429 both give 42, and
    // the second is skipped.
    if (percent <= m_percentShown) return;
    m_percentShown = percent;
    m_window.SetProgress(m_reached);
}

void MKProgressStep::SetDelay(double seconds) { g_delay = seconds; }
