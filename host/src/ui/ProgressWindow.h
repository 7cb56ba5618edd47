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

}  // namespace reze
