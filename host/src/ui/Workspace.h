#pragma once
// The window a person works in: the session's view with a one-line MEL command line under it
// (earlier lines a key away), the last line's messages in full under that, every message of the
// session a button away, the current tool's property sheet beside the view, views that redraw
// when what they show changed, and a question before a scene with changes is closed (save,
// discard, cancel).
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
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
    // The last line's messages (or its result), whole, wrapped to the window's width.
    QLabel* echo() const { return echo_; }
    // Shows or hides the session's messages, oldest first; what it lists.
    QToolButton* historyButton() const { return historyButton_; }
    QPlainTextEdit* history() const { return historyText_; }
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
    // A warning or error shown by the host: under the command line at once, or when a line typed
    // there is running, with the line's other messages once it has run.
    // (kind: a JournalEntry::Kind)
    void messageShown(int kind, std::string text);
    // Shows messages under the command line (one a line, errors first) and adds them to the history.
    void showMessages(const std::vector<std::pair<int, std::string>>& messages);

    Host& host_;
    QLineEdit* line_ = nullptr;
    QLabel* echo_ = nullptr;
    QToolButton* historyButton_ = nullptr;
    QPlainTextEdit* historyText_ = nullptr;
    QWidget* side_ = nullptr;
    std::vector<std::string> history_;
    int recalled_ = 0;
    unsigned long cleanEdits_ = 0;
    std::vector<unsigned long> callbacks_;
    QTimer* redrawSoon_ = nullptr;
    bool running_ = false;
    std::vector<std::pair<int, std::string>> runMessages_;   // shown while a typed line ran
};

}  // namespace reze
