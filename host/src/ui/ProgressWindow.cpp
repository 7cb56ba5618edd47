// The modal progress window: one per session, opened, edited, queried and
// closed through the progressWindow command. Its state is kept so that scripts
// and tests can ask for it; it is never cancelled. In the work window it is
// drawn over the view at each change; elsewhere it is one rewritten terminal line.
#include "ui/ProgressWindow.h"
#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWidget>
#include "mel/Mel.h"
#include "nodes/MelArgs.h"
#include "ui/Workspace.h"

namespace reze {

namespace {
int g_drawing = 0;
}  // namespace

bool progressIsDrawing() { return g_drawing > 0; }

std::function<void(const std::string&)> ProgressLine::write = [](const std::string& text) {
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
};
bool ProgressLine::terminal = isatty(STDERR_FILENO) != 0;

std::string ProgressLine::text(const std::string& title, const std::string& status, int percent) {
    std::string line = title;
    if (!status.empty()) line += (line.empty() ? "" : ": ") + status;
    char pct[16];
    std::snprintf(pct, sizeof pct, "%s%3d%%", line.empty() ? "" : "  ", percent);
    return line + pct;
}

namespace {

struct ProgressState {
    bool open = false;
    std::string title, status;
    int minValue = 0, maxValue = 100, progress = 0;
    bool interruptable = true;

    int percent() const {
        return maxValue > minValue ? int(100.0 * (progress - minValue) / (maxValue - minValue) + 0.5) : 0;
    }
};

// What shows the state: a small window over the work window, or the terminal line.
struct ProgressShow {
    QPointer<QWidget> panel;
    QLabel* label = nullptr;
    QProgressBar* bar = nullptr;
    std::string lastLine;
    size_t lastWidth = 0;

    void show(const ProgressState& s) {
        if (Workspace* ws = Workspace::current()) {
            if (!panel) {
                panel = new QWidget(ws->window(), Qt::Tool);
                panel->setObjectName("progressWindow");
                auto* column = new QVBoxLayout(panel);
                label = new QLabel(panel);
                bar = new QProgressBar(panel);
                column->addWidget(label);
                column->addWidget(bar);
                panel->resize(360, 80);
            }
            panel->setWindowTitle(QString::fromStdString(s.title));
            label->setText(QString::fromStdString(s.status));
            bar->setRange(s.minValue, s.maxValue);
            bar->setValue(s.progress);
            panel->show();
            // The step that reports runs on this thread: draw now. The user's input, the idle
            // work and the views' redraws wait until the step is over: none may run in the middle
            // of it.
            panel->repaint();
            ++g_drawing;
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            --g_drawing;
            return;
        }
        if (!ProgressLine::terminal) return;
        const std::string line = ProgressLine::text(s.title, s.status, s.percent());
        if (line == lastLine) return;
        // Spaces clear what a longer line before left.
        std::string out = "\r" + line;
        if (lastWidth > line.size()) out += std::string(lastWidth - line.size(), ' ');
        ProgressLine::write(out);
        lastLine = line;
        lastWidth = line.size();
    }

    void end() {
        if (panel) {
            panel->hide();
            panel->deleteLater();
            panel = nullptr;
        }
        if (!lastLine.empty()) ProgressLine::write("\n");
        lastLine.clear();
        lastWidth = 0;
    }
};

// The window of the session whose progressWindow command was registered last.
struct ProgressWindow {
    ProgressState state;
    ProgressShow show;
};
std::weak_ptr<ProgressWindow> g_window;

bool isQuery(const std::vector<MelValue>& words) {
    for (const MelValue& w : words)
        if (w.type == MelValue::kString && (w.s == "-q" || w.s == "-query")) return true;
    return false;
}

}  // namespace

HostProgress::HostProgress(const std::string& title, const std::string& status) : title_(title), status_(status) {
    report(0);
}

HostProgress::~HostProgress() {
    auto w = g_window.lock();
    if (!w || !w->state.open || w->state.title != title_) return;
    w->show.end();
    w->state = ProgressState();
}

void HostProgress::report(int percent, const std::string& status) {
    auto w = g_window.lock();
    if (!w) return;
    if (!status.empty()) status_ = status;
    ProgressState& s = w->state;
    const bool ours = s.open && s.title == title_;
    if (ours && percent == percent_ && s.status == status_) return;
    if (!ours) s = ProgressState();
    s.open = true;
    s.interruptable = false;
    s.title = title_;
    s.status = status_;
    s.progress = std::max(s.minValue, std::min(s.maxValue, percent));
    percent_ = percent;
    w->show.show(s);
}

void registerProgressWindow(Mel& mel) {
    auto window = std::make_shared<ProgressWindow>();
    g_window = window;
    std::shared_ptr<ProgressState> state(window, &window->state);
    std::shared_ptr<ProgressShow> show(window, &window->show);
    mel.addBuiltin("progressWindow", [state, show](Mel& m, const std::vector<MelValue>& words, MelValue& r) {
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
            show->end();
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
        show->show(s);
        r = MelValue::ofInt(1);
        return MStatus(MStatus::kSuccess);
    });
}

}  // namespace reze
