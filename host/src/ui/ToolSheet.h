#pragma once
// The tool property window: the current tool's settings, built and filled by the tool's own MEL
// procedures ("<class>Properties" builds the controls once, "<class>Values <tool>" fills them from
// the tool). It follows the current tool: a new tool brings its own sheet. It follows the tool's
// settings too: every undo and redo, whatever ran it (a key, a line, a script), fills it again.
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

    // Shows the sheet's windows where `place` puts them.
    void placeWindows();
    // Where the sheet's windows go when shown (the work window docks them beside the view); by
    // default they show as windows of their own.
    std::function<void(QWidget*)> place;

private:
    void hide();
    Host* host_;
    bool open_ = false;
    std::string tool_;
    std::vector<std::string> windows_;
    std::map<std::string, std::vector<std::string>> byTool_;   // by tool class
    std::vector<unsigned long> undoCallbacks_;
};

void registerToolPropertyWindow(Mel& mel);

}  // namespace reze
