#pragma once
// The tool property window: the current tool's settings, built and filled by the tool's own MEL
// procedures ("<class>Properties" builds the controls once, "<class>Values <tool>" fills them from
// the tool). It follows the current tool: a new tool brings its own sheet. It follows the tool's
// settings too: every undo and redo, whatever ran it (a key, a line, a script), fills it again at
// once, and any other change the undo queue took (a setAttr, a command typed or run by a script or
// an editor) at the next idle turn, once for all the changes made since it was filled. A sheet
// whose windows were all closed is filled no more until it is opened again.
#include <functional>
#include <map>
#include <string>
#include <vector>

class QWidget;

namespace reze {

class Host;
class Mel;

class ToolSheet {
public:
    static ToolSheet& of(Host& host);
    explicit ToolSheet(Host& host);
    ~ToolSheet();
    ToolSheet(const ToolSheet&) = delete;
    ToolSheet& operator=(const ToolSheet&) = delete;

    // Builds (when the tool's procedure has not yet) and fills the current tool's sheet and shows
    // its windows. False when a procedure of the tool failed.
    bool open();
    // Fills the open sheet again from the tool.
    void refresh();
    bool isOpen() const { return open_; }
    // The windows of the sheet now shown.
    const std::vector<std::string>& windows() const { return windows_; }
    // The tool whose sheet is shown.
    const std::string& tool() const { return tool_; }
    // The undo queue's count of changes (Commands::edits) when the sheet was last filled.
    unsigned long filledAt() const { return filledAt_; }

    // Shows the sheet's windows where `place` puts them.
    void placeWindows();
    // Where the sheet's windows go when shown (the work window docks them beside the view); by
    // default they show as windows of their own.
    std::function<void(QWidget*)> place;

private:
    void hide();
    // Whether the sheet is open with a window of its still there.
    bool shown();
    Host* host_;
    bool open_ = false;
    // The undo queue's count of changes when the sheet was last filled.
    unsigned long filledAt_ = 0;
    std::string tool_;
    std::vector<std::string> windows_;
    std::map<std::string, std::vector<std::string>> byTool_;   // by tool class
    std::vector<unsigned long> callbacks_;
};

void registerToolPropertyWindow(Mel& mel);

}  // namespace reze
