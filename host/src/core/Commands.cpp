/*
 * Registers commands by name, runs them on word lists, and keeps the undo and redo queues and the
 * named tool contexts. A run creates a command object, which leaves its value in the shared result
 * field through the MPxCommand methods at the end; an undoable success then moves to the undo
 * queue. Context commands branch off to runContext(), which creates, edits or queries a stored
 * context instead. Both paths save the result field first and put it back afterwards, so one
 * command can run inside another.
 */
#include "core/Commands.h"

#include <reze/MPxContext.h>
#include "core/Host.h"
#include "core/Messages.h"
#include "mel/Mel.h"

namespace reze {

// Left to themselves, members are destroyed in reverse order of declaration, so the command types
// would go before the contexts. Clearing by hand removes the queued commands first, then the
// contexts, while the types still exist.
Commands::~Commands() {
    flushUndo();
    contexts.clear();
}

void Commands::flushUndo() {
    undo_.clear();
    redo_.clear();
}

MStatus Commands::registerCommand(const std::string& name, MCreatorFunction creator, MCreateSyntaxFunction syntax,
                                  bool isContext, void* plugin) {
    if (name.empty() || !creator) return MStatus(MStatus::kInvalidParameter, "a command needs a name and a creator");
    // A name must be free among both the registered commands and the MEL builtins; a duplicate is
    // refused, and the first registration stays.
    if (byName_.count(name) || host_.mel().hasBuiltin(name))
        return MStatus(MStatus::kFailure, "command \"" + name + "\" is already registered");
    CommandType t;
    t.name = name;
    t.creator = creator;
    t.syntaxFn = syntax;
    t.isContext = isContext;
    t.plugin = plugin;
    if (syntax) {
        // The syntax function runs once, here. Each command object later gets a pointer to this
        // stored copy.
        t.syntax = syntax();
        t.hasSyntax = true;
    }
    byName_[name] = std::move(t);
    return MStatus::kSuccess;
}

MStatus Commands::deregisterCommand(const std::string& name, bool isContext, void* plugin) {
    auto it = byName_.find(name);
    // Kind and plug-in must match the registration too, so one plug-in cannot remove another's
    // command by name.
    if (it == byName_.end() || it->second.isContext != isContext || it->second.plugin != plugin)
        return MStatus(MStatus::kFailure, "command \"" + name + "\" is not registered");
    if (isContext) {
        for (auto c = contexts.begin(); c != contexts.end();) {
            if (c->second.commandName == name) {
                // The raw pointer handed out here is good only until the erase below, which
                // destroys the context.
                if (onContextDropped) onContextDropped(c->second.context.get());
                c = contexts.erase(c);
            } else {
                ++c;
            }
        }
    }
    // Queued commands of this type may come from the library about to go.
    if (plugin) flushUndo();
    byName_.erase(it);
    return MStatus::kSuccess;
}

// Contexts go before their type because the inner scan compares against it->first, which erasing
// the type destroys. A null plugin matches the types registered without one.
int Commands::dropPlugin(void* plugin) {
    int n = 0;
    for (auto it = byName_.begin(); it != byName_.end();) {
        if (it->second.plugin == plugin) {
            for (auto c = contexts.begin(); c != contexts.end();) {
                if (c->second.commandName == it->first) {
                    if (onContextDropped) onContextDropped(c->second.context.get());
                    c = contexts.erase(c);
                } else {
                    ++c;
                }
            }
            it = byName_.erase(it);
            ++n;
        } else {
            ++it;
        }
    }
    return n;
}

// The pointer stays good while other commands are registered, since the map does not move its
// elements, but not after this one is erased.
const CommandType* Commands::find(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : &it->second;
}

MStatus Commands::run(const CommandType& t, const std::vector<std::string>& words, MelValue& out) {
    if (t.isContext) return runContext(t, words, out);
    // The creator returns an untyped pointer, so isContext alone decides which class it is cast
    // to.
    std::unique_ptr<MPxCommand> cmd(static_cast<MPxCommand*>(t.creator()));
    if (!cmd) {
        host_.display(JournalEntry::kError, t.name + ": the command could not be created.");
        return MStatus::kFailure;
    }
    MArgList args;
    // Rebuilds the command line for the undo and redo echo: "foo" with the words "-n" and "a"
    // gives "foo -n a". Words are joined by a space, without quotes.
    std::string text = t.name;
    for (auto& w : words) {
        args.addArg(MString(w));
        text += " " + w;
    }
    cmd->setCommandString(MString(text));
    cmd->registeredSyntax = t.hasSyntax ? &t.syntax : nullptr;
    // A command run from inside doIt() writes to this same field. If the outer one has set 5 and
    // the inner one returns 7, the outer one finds its 5 again.
    MelValue saved = std::move(result);
    result = MelValue();
    MStatus st;
    try {
        st = cmd->doIt(args);
    } catch (const std::exception& e) {
        host_.display(JournalEntry::kError, t.name + ": " + e.what());
        // A caught exception becomes an ordinary failure, so the saved result is still restored
        // below.
        st = MStatus::kFailure;
    }
    out = std::move(result);
    result = std::move(saved);
    // Ownership passes to the queue only here; a command that failed, cannot be undone or ran with
    // recording off is destroyed on return.
    if (st && cmd->isUndoable() && recording()) recordUndoable(std::move(cmd));
    return st;
}

void Commands::recordUndoable(std::unique_ptr<MPxCommand> cmd) {
    if (!captures_.empty()) {
        // The innermost open capture takes the command. The undo queue, the redo queue and the
        // edit count stay untouched.
        captures_.back()->push_back(std::move(cmd));
        return;
    }
    undo_.push_back(std::move(cmd));
    // Redo entries were undone from a state that this new command has just changed, so they no
    // longer apply.
    redo_.clear();
    ++edits_;
}

// Moves the last command of one queue to the other, running its undo or redo on the way.
static MStatus step(Host& host, std::vector<std::unique_ptr<MPxCommand>>& from,
                    std::vector<std::unique_ptr<MPxCommand>>& to, bool undo, int& undoOff, unsigned long& edits,
                    Commands::Replay& replaying) {
    const char* what = undo ? "undo" : "redo";
    // An empty queue only warns: the call succeeds and the edit count does not move.
    if (from.empty()) {
        host.display(JournalEntry::kWarning, std::string("There are no more commands to ") + what + ".");
        return MStatus::kSuccess;
    }
    std::unique_ptr<MPxCommand> c = std::move(from.back());
    from.pop_back();
    ++edits;
    // Makes recording() false, so commands that run during the replay are not queued as new edits,
    // which would also clear the redo queue. It is a counter so that nested uses balance.
    ++undoOff;
    const Commands::Replay was = replaying;
    replaying = undo ? Commands::Replay::kUndo : Commands::Replay::kRedo;
    MStatus st = undo ? c->undoIt() : c->redoIt();
    replaying = was;
    --undoOff;
    host.echoCommand(std::string(undo ? "// Undo: " : "// Redo: ") + c->commandString().str());
    // The entry changes queues whatever st says, and before the event fires, so listeners see the
    // new queue depths.
    to.push_back(std::move(c));
    host.messages().fireEvent(undo ? "Undo" : "Redo");
    return st;
}

MStatus Commands::undo() { return step(host_, undo_, redo_, true, undoOff, edits_, replaying_); }
MStatus Commands::redo() { return step(host_, redo_, undo_, false, undoOff, edits_, replaying_); }

// "<ctxcmd> [flags] [name]" makes a context; "-e"/"-q" edit or query the named one through the
// command object that made it; "-exists name" asks whether it exists.
MStatus Commands::runContext(const CommandType& t, const std::vector<std::string>& words, MelValue& out) {
    // Answered from the words alone, before any object is created. With no word after the flag the
    // name is empty, a name this function never gives a context, so the answer is 0.
    for (size_t i = 0; i < words.size(); ++i)
        if (words[i] == "-ex" || words[i] == "-exists") {
            std::string name = i + 1 < words.size() ? words[i + 1] : std::string();
            out = MelValue::ofInt(contexts.count(name) != 0);
            return MStatus::kSuccess;
        }
    std::unique_ptr<MPxContextCommand> made(static_cast<MPxContextCommand*>(t.creator()));
    if (!made) {
        host_.display(JournalEntry::kError, t.name + ": the context command could not be created.");
        return MStatus::kFailure;
    }
    // The command's own flags, plus edit, query and at most one context name.
    made->syntax_ = MSyntax();
    made->syntax_.enableEdit();
    made->syntax_.enableQuery();
    made->appendSyntax();
    made->syntax_.setObjectType(MSyntax::kStringObjects, 0, 1);
    MArgList args;
    for (auto& w : words) args.addArg(MString(w));
    MStatus st;
    MArgParser parser(made->syntax_, args, &st);
    // A parse error leaves before the shared result is touched, so nothing needs restoring.
    if (!st) return st;
    MStringArray objects;
    parser.getObjects(objects);
    std::string name = objects.length() ? objects[0].str() : std::string();

    MelValue saved = std::move(result);
    result = MelValue();
    if (parser.isEdit() || parser.isQuery()) {
        auto it = contexts.find(name);
        if (it == contexts.end()) {
            result = std::move(saved);
            host_.display(JournalEntry::kError, t.name + ": Object '" + name + "' not found.");
            return MStatus::kFailure;
        }
        // Edits and queries go to the command object stored with the context. The new object only
        // supplied the syntax for parsing and is destroyed on return.
        MPxContextCommand* cc = it->second.command.get();
        cc->syntax_ = made->syntax_;
        cc->parser_ = parser;
        st = parser.isEdit() ? cc->doEditFlags() : cc->doQueryFlags();
    } else {
        // Set before makeObj() and doEditFlags(), so both can read the parsed flags.
        made->parser_ = parser;
        std::unique_ptr<MPxContext> ctx(made->makeObj());
        if (!ctx) {
            st = MStatus::kFailure;
        } else {
            // Unnamed contexts take the command's name and the first free number.
            for (unsigned int n = 1; name.empty() || contexts.count(name); ++n) name = t.name + std::to_string(n);
            // Creation flags are applied by the same method as later edits, and it has to run
            // before made is moved from below. A failure here is returned, but the context is
            // still stored.
            st = made->doEditFlags();
            Context c;
            c.command = std::move(made);
            c.context = std::move(ctx);
            c.commandName = t.name;
            // The loop has already replaced a taken name, so no existing context is overwritten:
            // asking "fooCtx" for a name in use gives "fooCtx1", or "fooCtx2" if that is taken as
            // well.
            contexts[name] = std::move(c);
            // Replaces whatever the command set while it was being created; the caller gets the
            // final name.
            result = MelValue::ofString(name);
        }
    }
    out = std::move(result);
    result = std::move(saved);
    return st;
}

}  // namespace reze

// ====================================================================== MPxCommand

using reze::Host;
using reze::MelValue;

// Finds the result field of the current host. Without a host it is null: setters then do nothing,
// and getters return an empty value with a failure status.
static MelValue* res() {
    Host* h = Host::current();
    return h ? &h->commands().result : nullptr;
}

MSyntax MPxCommand::syntax() const { return registeredSyntax ? *registeredSyntax : MSyntax(); }

void MPxCommand::clearResult() { if (auto r = res()) *r = MelValue(); }
// A bool is stored as the integer 1 or 0.
void MPxCommand::setResult(bool v) { if (auto r = res()) *r = MelValue::ofInt(v ? 1 : 0); }
void MPxCommand::setResult(int v) { if (auto r = res()) *r = MelValue::ofInt(v); }
void MPxCommand::setResult(double v) { if (auto r = res()) *r = MelValue::ofFloat(v); }
void MPxCommand::setResult(const MString& v) { if (auto r = res()) *r = MelValue::ofString(v.str()); }
void MPxCommand::setResult(const MIntArray& v) {
    if (auto r = res()) {
        *r = MelValue();
        // The kind is set by hand next to the array it describes, on a value just reset so that
        // nothing of the previous result remains.
        r->type = MelValue::kIntArray;
        for (int x : v) r->ia.push_back(x);
    }
}
void MPxCommand::setResult(const MDoubleArray& v) {
    if (auto r = res()) {
        *r = MelValue();
        r->type = MelValue::kFloatArray;
        r->fa = v.vec();
    }
}
void MPxCommand::setResult(const MStringArray& v) {
    if (auto r = res()) {
        *r = MelValue();
        r->type = MelValue::kStringArray;
        for (auto& x : v) r->sa.push_back(x.str());
    }
}

// Appending turns the result into an array of the appended kind.
void MPxCommand::appendToResult(int v) {
    auto r = res();
    if (!r) return;
    // An unset result starts out empty, so appending 4 to it gives just {4}; a result of another
    // kind is converted first.
    if (r->type != MelValue::kIntArray) *r = r->type == MelValue::kNone ? MelValue() : r->convert(MelValue::kIntArray);
    r->type = MelValue::kIntArray;
    r->ia.push_back(v);
}
void MPxCommand::appendToResult(double v) {
    auto r = res();
    if (!r) return;
    if (r->type != MelValue::kFloatArray) *r = r->type == MelValue::kNone ? MelValue() : r->convert(MelValue::kFloatArray);
    r->type = MelValue::kFloatArray;
    r->fa.push_back(v);
}
void MPxCommand::appendToResult(const MString& v) {
    auto r = res();
    if (!r) return;
    if (r->type != MelValue::kStringArray) *r = r->type == MelValue::kNone ? MelValue() : r->convert(MelValue::kStringArray);
    r->type = MelValue::kStringArray;
    r->sa.push_back(v.str());
}
// Appends one string at a time, so an empty array leaves the result and its kind as they were.
void MPxCommand::appendToResult(const MStringArray& v) {
    for (auto& s : v) appendToResult(s);
}
bool MPxCommand::isCurrentResultArray() { auto r = res(); return r && r->isArray(); }
// The status, if asked for, tells a real 0 from the 0 returned when there is no host.
int MPxCommand::currentIntResult(MStatus* st) { auto r = res(); if (st) *st = r ? MStatus::kSuccess : MStatus::kFailure; return r ? (int)r->asInt() : 0; }
double MPxCommand::currentDoubleResult(MStatus* st) { auto r = res(); if (st) *st = r ? MStatus::kSuccess : MStatus::kFailure; return r ? r->asFloat() : 0.0; }
MString MPxCommand::currentStringResult(MStatus* st) { auto r = res(); if (st) *st = r ? MStatus::kSuccess : MStatus::kFailure; return r ? MString(r->asString()) : MString(); }

void MPxCommand::displayInfo(const MString& s) { if (Host* h = Host::current()) h->display(reze::JournalEntry::kInfo, s.str()); }
void MPxCommand::displayWarning(const MString& s) { if (Host* h = Host::current()) h->display(reze::JournalEntry::kWarning, s.str()); }
void MPxCommand::displayError(const MString& s) { if (Host* h = Host::current()) h->display(reze::JournalEntry::kError, s.str()); }
