#pragma once
// The one host session: owns the graph, the command layer, MEL, messages and the journals.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <reze/MStatus.h>
#include <reze/MTime.h>
#include <reze/MSelectionList.h>

class MPxDeformerNode;
class MDataBlock;
class MDataHandle;

namespace reze {

class Graph;
class Commands;
class Mel;
class Messages;
class Plugins;

// One line of the host's output or one executed MEL string.
struct JournalEntry {
    enum Kind { kMel, kInfo, kWarning, kError, kResult, kPrint };
    Kind kind;
    std::string text;
};

class Host {
public:
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The running session; null when none exists. There is at most one.
    static Host* current();
    static Host& get();
    // Which session this is, counted from 1: state kept per session beside the host (the DAG, the
    // animation's) is told apart by it, since a new session may be made at the address of the
    // last one.
    uint64_t serial() const { return serial_; }

    Graph& graph() { return *graph_; }
    Commands& commands() { return *commands_; }
    Mel& mel() { return *mel_; }
    Messages& messages() { return *messages_; }
    Plugins& plugins() { return *plugins_; }

    // Output: printed in one format and journaled; the work window's message line sees it too.
    void display(JournalEntry::Kind kind, const std::string& text);
    // A command echoed (MEL run with its display flag, an undo or redo named): an information line
    // printed and journaled as display's, which the message line does not take.
    void echoCommand(const std::string& text);
    // MEL print: the text as it is, no line end added.
    void print(const std::string& text);
    void journalMel(const std::string& text);
    const std::vector<JournalEntry>& journal() const { return journal_; }
    void clearJournal() { journal_.clear(); }
    // Printing to standard output can be switched off (tests read the journal instead).
    bool echo = true;
    // Sees every line of output as it is printed (the script editor's history file).
    std::function<void(JournalEntry::Kind, const std::string&)> outputHook;

    bool interactive = false;
    // The active selection.
    MSelectionList selection;
    // The objects whose components selection from the screen picks. Like the selection it refers
    // to nodes of the scene, so it is cleared with the scene and before a plug-in unloads.
    MSelectionList hilite;
    // Base of the user directories that internalVar reports (ends with "/").
    std::string userDir;
    MTime::Unit uiUnit = MTime::kFilm;
    MTime currentTime{0.0, MTime::kFilm};

    // Extension points for the parts of the host built on top of this core.
    // Moves the points of a deformer's output copy (set by the geometry part of the host).
    std::function<void(MPxDeformerNode*, MDataBlock&, MDataHandle&, unsigned int)> deformHook;
    std::vector<std::function<void()>> shutdownHooks;

private:
    std::unique_ptr<Graph> graph_;
    std::unique_ptr<Commands> commands_;
    std::unique_ptr<Mel> mel_;
    std::unique_ptr<Messages> messages_;
    std::unique_ptr<Plugins> plugins_;
    std::vector<JournalEntry> journal_;
    void output(JournalEntry::Kind kind, const std::string& text, bool toMessageLine);
    uint64_t serial_;
};

// Hands the memory the allocator keeps free (from work already done) back to the system, so
// that it does not stand under the next step's peak.
void releaseFreeMemory();

}  // namespace reze
