// MGlobal: MEL execution with typed results, output, selection and the session state.
#include <reze/MGlobal.h>
#include "core/Commands.h"
#include "core/Host.h"
#include "core/Messages.h"
#include "mel/Mel.h"

using reze::Host;
using reze::MelValue;

// Without a session the status says failure but the value is still kBatch, so a caller that must
// tell "batch" from "no session" has to look at st.
MGlobal::MRezeState MGlobal::rezeState(MStatus* st) {
    Host* h = Host::current();
    if (st) *st = h ? MStatus::kSuccess : MStatus::kFailure;
    return h && h->interactive ? kInteractive : kBatch;
}

bool MGlobal::isUndoing() {
    Host* h = Host::current();
    return h && h->commands().replaying() == reze::Commands::Replay::kUndo;
}

bool MGlobal::isRedoing() {
    Host* h = Host::current();
    return h && h->commands().replaying() == reze::Commands::Replay::kRedo;
}

// The common path of the executeCommand overloads. The echo comes before the run, so the journal
// shows the command ahead of whatever it prints, and shows it even when it then fails.
static MStatus run(const MString& cmd, bool display, bool undo, MelValue& r) {
    Host* h = Host::current();
    if (!h) return MStatus::kFailure;
    if (display) h->echoCommand(cmd.str());
    return h->mel().execute(cmd.str(), r, undo);
}

MStatus MGlobal::executeCommand(const MString& c, bool d, bool u) {
    MelValue r;
    return run(c, d, u, r);
}
// runFor picks the take overload by the type of its out argument, so a further result type needs a
// take and a matching executeCommand overload.
static void take(const MelValue& r, int& out) { out = (int)r.asInt(); }
static void take(const MelValue& r, double& out) { out = r.asFloat(); }
static void take(const MelValue& r, MString& out) { out = MString(r.asString()); }
// The array forms clear first: the result replaces what the caller's array held and is not
// appended to it.
static void take(const MelValue& r, MIntArray& out) {
    out.clear();
    for (auto x : r.convert(MelValue::kIntArray).ia) out.append((int)x);
}
static void take(const MelValue& r, MDoubleArray& out) {
    out.clear();
    for (auto x : r.convert(MelValue::kFloatArray).fa) out.append(x);
}
static void take(const MelValue& r, MStringArray& out) {
    out.clear();
    for (auto& x : r.asStrings()) out.append(MString(x));
}

// The result is given only when the MEL succeeded.
template <class T>
static MStatus runFor(const MString& c, T& out, bool d, bool u) {
    MelValue r;
    MStatus st = run(c, d, u, r);
    // After a failure out keeps the value it had before the call; an array is not even cleared.
    if (st) take(r, out);
    return st;
}

MStatus MGlobal::executeCommand(const MString& c, int& out, bool d, bool u) { return runFor(c, out, d, u); }
MStatus MGlobal::executeCommand(const MString& c, double& out, bool d, bool u) { return runFor(c, out, d, u); }
MStatus MGlobal::executeCommand(const MString& c, MString& out, bool d, bool u) { return runFor(c, out, d, u); }
MStatus MGlobal::executeCommand(const MString& c, MIntArray& out, bool d, bool u) { return runFor(c, out, d, u); }
MStatus MGlobal::executeCommand(const MString& c, MDoubleArray& out, bool d, bool u) { return runFor(c, out, d, u); }
MStatus MGlobal::executeCommand(const MString& c, MStringArray& out, bool d, bool u) { return runFor(c, out, d, u); }

MStatus MGlobal::executeCommandOnIdle(const MString& c, bool d) {
    Host* h = Host::current();
    if (!h) return MStatus::kFailure;
    // Success here means queued, not run. Messages::pump executes the text later without undo, and
    // a failure then shows only in its idleFailures count.
    h->messages().queueIdle(c.str(), d);
    return MStatus::kSuccess;
}

MStatus MGlobal::sourceFile(const MString& file) {
    Host* h = Host::current();
    MelValue r;
    // The failure code is wrapped in an MStatus so that both arms of the conditional have the same
    // type.
    return h ? h->mel().executeFile(file.str(), r) : MStatus(MStatus::kFailure);
}

// Text shown while no session exists is dropped.
static void out(reze::JournalEntry::Kind k, const MString& t) {
    if (Host* h = Host::current()) h->display(k, t.str());
}
void MGlobal::displayInfo(const MString& t) { out(reze::JournalEntry::kInfo, t); }
void MGlobal::displayWarning(const MString& t) { out(reze::JournalEntry::kWarning, t); }
void MGlobal::displayError(const MString& t) { out(reze::JournalEntry::kError, t); }

MStatus MGlobal::getActiveSelectionList(MSelectionList& dest) {
    Host* h = Host::current();
    if (!h) return MStatus::kFailure;
    dest = h->selection;
    return MStatus::kSuccess;
}

MStatus MGlobal::setActiveSelectionList(const MSelectionList& src, ListAdjustment mode) {
    Host* h = Host::current();
    if (!h) return MStatus::kFailure;
    switch (mode) {
    case kReplaceList: h->selection = src; break;
    case kXORWithList: h->selection.merge(src, MSelectionList::kXORWithList); break;
    case kRemoveFromList: h->selection.merge(src, MSelectionList::kRemoveFromList); break;
    // The roles are swapped here: the merge starts from a copy of src and takes in the old
    // selection, so that src's objects lead the list.
    case kAddToHeadOfList: {
        MSelectionList l = src;
        l.merge(h->selection);
        h->selection = l;
        break;
    }
    default: h->selection.merge(src); break;
    }
    // Fired after the list is in place, so callbacks read the new selection. It fires for every
    // mode, even when the list ends up as it was.
    h->messages().fireEvent("SelectionChanged");
    return MStatus::kSuccess;
}

MStatus MGlobal::getSelectionListByName(const MString& name, MSelectionList& list) {
    // Cleared before the lookup, so the caller's former list is gone even when the name is not
    // found.
    list.clear();
    return list.add(name);
}

MStatus MGlobal::selectByName(const MString& name, ListAdjustment mode) {
    MSelectionList l;
    MStatus st = l.add(name);
    // The name is resolved into a list of its own first, so one that fails leaves the active
    // selection alone and fires no event.
    if (!st) return st;
    return setActiveSelectionList(l, mode);
}

// Goes through setActiveSelectionList so that clearing, too, fires SelectionChanged.
MStatus MGlobal::clearSelectionList() { return setActiveSelectionList(MSelectionList()); }
