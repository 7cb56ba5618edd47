#pragma once
// The window a person works in: the session's view with a one-line MEL command line under it
// (its result or error echoed beside it, earlier lines a key away), the current tool's property
// sheet beside the view, views that redraw when what they show changed, and a question before a
// scene with changes is closed (save, discard, cancel).
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QTimer;
class QWidget;

namespace reze {

class Host;

class Workspace {
public:
    // Builds the window around the session's views (once per session) and shows it.
    static Workspace& open(Host& host);
    // The session's window, or null.
    static Workspace* current();
    ~Workspace();

    QWidget* window() const;
    QLineEdit* commandLine() const { return line_; }
    QLabel* echo() const { return echo_; }
    QWidget* sheetArea() const { return side_; }

    // Runs a line as typed into the command line (undoable, as a person's command) and shows its
    // result or its error. False when it failed.
    bool run(const std::string& line);

    // Whether the scene changed since it was opened, saved, made new or the window opened.
    bool modified() const;
    void markUnmodified();

    // What the close question answered; the window closes unless it is "Cancel" or the save failed.
    enum class Close { Save, Discard, Cancel };
    // Asks (when the scene changed) and acts on the answer; true when the window may close.
    bool mayClose();

private:
    explicit Workspace(Host& host);
    friend class WorkspaceEvents;
    void recall(int step);
    bool save();
    // A warning or error shown by the host: beside the command line at once, or when a line typed
    // there is running, once it has run.
    // (kind: a JournalEntry::Kind)
    void messageShown(int kind, std::string text);
    void showMessage(int kind, const std::string& text);

    Host& host_;
    QLineEdit* line_ = nullptr;
    QLabel* echo_ = nullptr;
    QWidget* side_ = nullptr;
    std::vector<std::string> history_;
    int recalled_ = 0;
    unsigned long cleanEdits_ = 0;
    std::vector<unsigned long> callbacks_;
    QTimer* redrawSoon_ = nullptr;
    bool running_ = false;
    std::string runError_, runWarning_;
};

}  // namespace reze
