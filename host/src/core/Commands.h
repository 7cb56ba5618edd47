#pragma once
// The command registry, the command result, the undo queue and tool contexts.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>
#include <reze/MPxCommand.h>
#include <reze/MPxContextCommand.h>
#include <reze/MPxContext.h>
#include <reze/MPxNode.h>
#include <reze/MStatus.h>
#include "mel/MelValue.h"

class MPxContext;

namespace reze {

class Host;
class Mel;

struct CommandType {
    std::string name;
    MCreatorFunction creator = nullptr;
    MCreateSyntaxFunction syntaxFn = nullptr;
    MSyntax syntax;
    bool hasSyntax = false;
    bool isContext = false;
    void* plugin = nullptr;
};

class Commands {
public:
    explicit Commands(Host& host) : host_(host) {}
    ~Commands();

    MStatus registerCommand(const std::string& name, MCreatorFunction creator, MCreateSyntaxFunction syntax,
                            bool isContext, void* plugin);
    MStatus deregisterCommand(const std::string& name, bool isContext, void* plugin);
    const CommandType* find(const std::string& name) const;
    // Removes whatever the plug-in still has registered; returns how many.
    int dropPlugin(void* plugin);

    // Runs a registered command on its words: one new object per invocation; an undoable
    // command that succeeds joins the undo queue when recording is on.
    MStatus run(const CommandType& t, const std::vector<std::string>& words, MelValue& result);
    // Puts an already done command on the undo queue (or into the open capture).
    void recordUndoable(std::unique_ptr<MPxCommand> cmd);

    MStatus undo();
    MStatus redo();
    void flushUndo();
    // How many commands undo, respectively redo, can take back or repeat.
    size_t undoDepth() const { return undo_.size(); }
    size_t redoDepth() const { return redo_.size(); }
    // Counts the changes the undo queue saw (commands done, undone, redone): a scene whose count
    // moved since it was saved or opened has changes a person could lose.
    unsigned long edits() const { return edits_; }
    // Undo recording: off while MEL runs with undo disabled, and while a script turned the
    // state off ("undoInfo -stateWithoutFlush off"), which keeps the queue as it is.
    int undoOff = 0;
    bool stateOn = true;
    bool recording() const { return undoOff == 0 && stateOn; }
    // What the queue is running now: an entry's undo, its redo, or neither.
    enum class Replay { kNone, kUndo, kRedo };
    Replay replaying() const { return replaying_; }

    // A capture collects the undoable commands run by a modifier's MEL so it can undo them.
    using Capture = std::vector<std::unique_ptr<MPxCommand>>;
    void beginCapture(Capture* c) { captures_.push_back(c); }
    void endCapture() { captures_.pop_back(); }

    // The result of the command being run.
    MelValue result;

    // Tool contexts made by context commands, by name, with the command object that made them
    // (it edits and queries its context later).
    struct Context {
        std::unique_ptr<MPxContextCommand> command;
        std::unique_ptr<MPxContext> context;
        std::string commandName;
    };
    std::unordered_map<std::string, Context> contexts;
    // Called before a context is deleted with its command (the tools let go of it first).
    std::function<void(MPxContext*)> onContextDropped;
    std::string currentContext = "selectSuperContext";

private:
    MStatus runContext(const CommandType& t, const std::vector<std::string>& words, MelValue& result);

    Host& host_;
    std::unordered_map<std::string, CommandType> byName_;
    std::vector<std::unique_ptr<MPxCommand>> undo_, redo_;
    std::vector<Capture*> captures_;
    unsigned long edits_ = 0;
    Replay replaying_ = Replay::kNone;
};

}  // namespace reze
