#include "reze/binding/MKProgressStep.h"

namespace {

MKProgressStep* g_outermost = nullptr;
double g_delay = 1.0;

}  // namespace

MKProgressStep::MKProgressStep(const char* name)
    : m_name(name), m_start(std::chrono::steady_clock::now()), m_outer(g_outermost ? g_outermost : this)
{
    if (!g_outermost) g_outermost = this;
}

MKProgressStep::~MKProgressStep()
{
    if (g_outermost == this) g_outermost = nullptr;
    if (m_shown) m_window.End();
}

void MKProgressStep::Report(float fraction)
{
    if (m_outer != this) {
        m_outer->Report(fraction);
        return;
    }
    if (!m_shown) {
        const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        // A window some other user holds open stays theirs to close.
        if (ran < g_delay || MKProgressCallback::IsWindowOpen()) return;
        m_shown = true;
        m_window.Begin();
        m_window.SetStatus(m_name.c_str());
    }
    m_window.SetProgress(fraction < 0.0f ? 0.0f : fraction > 1.0f ? 1.0f : fraction);
}

void MKProgressStep::SetDelay(double seconds) { g_delay = seconds; }
