#pragma once
// Where the progress window shows outside a window a person looks at: one terminal line that each
// change rewrites in place ("title: status  42%") and that the end of the progress closes.
#include <functional>
#include <string>

namespace reze {

// True while the progress window draws itself in the middle of a step: the Qt events it lets
// through then must not start the session's idle work or redraw the views.
bool progressIsDrawing();

struct ProgressLine {
    // Writes the text as it is (default: standard error).
    static std::function<void(const std::string&)> write;
    // Whether the output is a terminal that can rewrite a line (default: standard error is one).
    // Elsewhere (a log, a pipe) nothing is written: a rewritten line is noise there.
    static bool terminal;
    // The line for the state shown; percent from the range.
    static std::string text(const std::string& title, const std::string& status, int percent);
};

// The progress of a long step of the host's own (a scene opening), shown as the progressWindow
// command shows it: in the work window, or as the terminal line. It opens with the object and
// closes with it. A plug-in that opens and ends its own window in the middle of the step (a node
// reading its saved state) takes the window over; the step's next report opens it again.
class HostProgress {
public:
    HostProgress(const std::string& title, const std::string& status);
    ~HostProgress();
    HostProgress(const HostProgress&) = delete;
    HostProgress& operator=(const HostProgress&) = delete;
    // Progress in percent, with the status when one is given.
    void report(int percent, const std::string& status = std::string());

private:
    std::string title_, status_;
    int percent_ = -1;
};

}  // namespace reze
