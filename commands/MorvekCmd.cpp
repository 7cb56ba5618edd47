// The main node command: its syntax, the dispatch over its flags and the informational flags.
#include "commands/MorvekCmd.h"

#include "commands/CommandFlags.h"
#include "reze/util/MorvekVersion.h"
#include "reze/binding/MKNode.h"

namespace {

using A = MSyntax;

// The flags in the order the syntax adds them. -node, -notweak and -zerotweak only modify
// another operation.
const CommandFlag kFlags[] = {
    {"-cuv", "-checkuvs"},
    {"-am", "-addmulti"},
    {"-c", "-create"},
    {"-nt", "-notweak"},
    {"-d", "-delete"},
    {"-ae", "-showae"},
    {"-rp", "-readPrefs"},
    {"-ed", "-exportDelta"},
    {"-v", "-version"},
    {"-vi", "-versionInt"},
    {"-bd", "-buildDate"},
    {"-sc", "-showcolors", A::kBoolean},
    {"-ft", "-fixTopo", A::kString},
    {"-rtm", "-recalcTMs"},
    {"-iob", "-importObj", A::kUnsigned, A::kString},
    {"-imf", "-importFile", A::kString},
    {"-exf", "-exportFile", A::kString},
    {"-sa", "-skinAfter"},
    {"-sb", "-skinBefore"},
    {"-hps", "-hasPreSkin"},
    {"-hts", "-hasPostSkin"},
    {"-csh", "-clearshots", A::kDouble},
    {"-pga", "-purgeall"},
    {"-pgt", "-purgethis"},
    {"-pu", "-purge", A::kString},
    {"-sh", "-shape", A::kString},
    {"-zt", "-zerotweak"},
    {"-zw", "-zerowork"},
    {"-zj", "-zerojoints"},
    {"-idf", "-importddfile", A::kString},
    {"-inf", "-importdnfile", A::kString},
    {"-ink", "-importdnkind", A::kUnsigned},
    {"-ins", "-importdnspace", A::kUnsigned},
    {"-iuv", "-importduvset", A::kUnsigned},
    {"-ids", "-importdstren", A::kDouble},
    {"-idc", "-importdcenter", A::kUnsigned},
    {"-imd", "-importdisp"},
    {"-pvd", "-previewdisp", A::kLong},
    {"-uu", "-updateuvsets"},
    {"-nuv", "-numuvsets"},
    {"-uvn", "-uvsetname", A::kUnsigned},
    {"-auv", "-activeuvset", A::kUnsigned},
    {"-os", "-objsmit", A::kUnsigned},
    {"-neu", "-neutralize", A::kBoolean},
    {"-wrp", "-wrapUVs", A::kBoolean},
    {"-in", "-input"},
    {"-no", "-node", A::kString},
    {"-ham", "-hasallmaps"},
    {"-hmt", "-hasmtlset"},
    {"-x", "-proxy", A::kBoolean},
};
// Ties the number to the table at compile time: adding or removing a flag stops the build until
// this count is changed too.
static_assert(sizeof kFlags / sizeof kFlags[0] == 50, "fifty flags");

using M = MorvekCmd::Mode;

// A fixed text, not taken from the compiler's date macro, so rebuilding does not change what
// -buildDate answers.
const char* const kBuildDate = "Tue 06/11/2013";

// A row applies when its flag is set and its mode agrees with how the command was called. Two rows
// for one flag, as -importddfile has, use opposite modes, so exactly one of them passes once the
// flag is set.
bool passes(const MorvekCmd::DispatchRow& row, const MArgDatabase& db) {
    if (!db.isFlagSet(row.flag)) return false;
    switch (row.mode) {
    // A query-only flag given without -query passes no row: -version alone ends in doIt with
    // kInvalidParameter.
    case M::kQuery: return db.isQuery();
    case M::kNotQuery: return !db.isQuery();
    default: return true;
    }
}

}  // namespace

// The tests in the order they are made.
const MorvekCmd::DispatchRow MorvekCmd::s_rows[] = {
    {"-addmulti", Mode::kEither, "addmulti", &MorvekCmd::addMulti},
    {"-checkuvs", Mode::kEither, "checkuvs", &MorvekCmd::checkUVs},
    {"-create", Mode::kEither, "create", &MorvekCmd::create},
    {"-delete", Mode::kEither, "delete", &MorvekCmd::deleteNode},
    {"-showae", Mode::kEither, "showae", &MorvekCmd::showAE},
    {"-showcolors", Mode::kEither, "showcolors", &MorvekCmd::showColors},
    {"-readPrefs", Mode::kEither, "readPrefs", &MorvekCmd::readPrefs},
    {"-exportDelta", Mode::kEither, "exportDelta", &MorvekCmd::exportDelta},
    {"-version", Mode::kQuery, "version", &MorvekCmd::version},
    {"-versionInt", Mode::kQuery, "versionInt", &MorvekCmd::versionInt},
    {"-buildDate", Mode::kQuery, "buildDate", &MorvekCmd::buildDate},
    {"-hasallmaps", Mode::kQuery, "hasallmaps", &MorvekCmd::hasAllMaps},
    {"-hasmtlset", Mode::kQuery, "hasmtlset", &MorvekCmd::hasMtlSet},
    {"-proxy", Mode::kEither, "proxy", &MorvekCmd::proxy},
    {"-input", Mode::kQuery, "input", &MorvekCmd::input},
    {"-hasPreSkin", Mode::kQuery, "hasPreSkin", &MorvekCmd::hasPreSkin},
    {"-hasPostSkin", Mode::kQuery, "hasPostSkin", &MorvekCmd::hasPostSkin},
    {"-fixTopo", Mode::kEither, "fixTopo", &MorvekCmd::fixTopo},
    {"-recalcTMs", Mode::kEither, "recalcTMs", &MorvekCmd::recalcTMs},
    {"-importObj", Mode::kEither, "importObj", &MorvekCmd::importObj},
    {"-importFile", Mode::kEither, "importFile", &MorvekCmd::importFile},
    {"-exportFile", Mode::kEither, "exportFile", &MorvekCmd::exportFile},
    {"-skinBefore", Mode::kEither, "skinBefore", &MorvekCmd::skinBefore},
    {"-skinAfter", Mode::kEither, "skinAfter", &MorvekCmd::skinAfter},
    {"-clearshots", Mode::kEither, "clearshots", &MorvekCmd::clearShots},
    {"-zerowork", Mode::kEither, "zerowork", &MorvekCmd::zeroWork},
    {"-zerojoints", Mode::kEither, "zerojoints", &MorvekCmd::zeroJoints},
    {"-purgeall", Mode::kEither, "purgeall", &MorvekCmd::purgeAll},
    {"-purgethis", Mode::kEither, "purgethis", &MorvekCmd::purgeThis},
    {"-purge", Mode::kEither, "purge", &MorvekCmd::purge},
    {"-shape", Mode::kQuery, "shape", &MorvekCmd::shape},
    {"-importddfile", Mode::kNotQuery, "importddfile", &MorvekCmd::displacementSetting},
    {"-importddfile", Mode::kQuery, "importddfile query", &MorvekCmd::displacementSetting},
    {"-importdnfile", Mode::kNotQuery, "importdnfile", &MorvekCmd::displacementSetting},
    {"-importdnfile", Mode::kQuery, "importdnfile query", &MorvekCmd::displacementSetting},
    {"-importdnkind", Mode::kNotQuery, "importdnkind", &MorvekCmd::displacementSetting},
    {"-importdnkind", Mode::kQuery, "importdnkind query", &MorvekCmd::displacementSetting},
    {"-importdnspace", Mode::kNotQuery, "importdnspace", &MorvekCmd::displacementSetting},
    {"-importdnspace", Mode::kQuery, "importdnspace query", &MorvekCmd::displacementSetting},
    {"-importduvset", Mode::kNotQuery, "importduvset", &MorvekCmd::displacementSetting},
    {"-importduvset", Mode::kQuery, "importduvset query", &MorvekCmd::displacementSetting},
    {"-importdstren", Mode::kNotQuery, "importdstren", &MorvekCmd::displacementSetting},
    {"-importdstren", Mode::kQuery, "importdstren query", &MorvekCmd::displacementSetting},
    {"-importdcenter", Mode::kNotQuery, "importdcenter", &MorvekCmd::displacementSetting},
    {"-importdcenter", Mode::kQuery, "importdcenter query", &MorvekCmd::displacementSetting},
    {"-importdisp", Mode::kEither, "importdisp", &MorvekCmd::importDisp},
    {"-previewdisp", Mode::kEither, "previewdisp", &MorvekCmd::previewDisp},
    {"-updateuvsets", Mode::kEither, "updateuvsets", &MorvekCmd::updateUVSets},
    {"-numuvsets", Mode::kQuery, "numuvsets", &MorvekCmd::numUVSets},
    {"-uvsetname", Mode::kQuery, "uvsetname", &MorvekCmd::uvSetName},
    {"-activeuvset", Mode::kEither, "activeuvset", &MorvekCmd::activeUVSet},
    {"-objsmit", Mode::kEither, "objsmit", &MorvekCmd::objSmIt},
    {"-neutralize", Mode::kEither, "neutralize", &MorvekCmd::neutralize},
    {"-wrapUVs", Mode::kEither, "wrapUVs", &MorvekCmd::wrapUVs},
};


// What undo and redo need is held in the command object's members, so each invocation works on an
// object of its own.
void* MorvekCmd::creator() { return new MorvekCmd; }

MSyntax MorvekCmd::newSyntax() {
    MSyntax syntax;
    AddFlags(syntax, kFlags);
    // The kQuery rows depend on this, since isQuery can be true only for a syntax that accepts
    // query mode.
    syntax.enableQuery(true);
    // These two queries name what they ask about.
    syntax.makeFlagQueryWithFullArgs("-uvn", true);
    // In a query such as "-q -sh name" the name is then read as the flag's value; by default a
    // queried flag takes none.
    syntax.makeFlagQueryWithFullArgs("-sh", true);
    return syntax;
}

// Hands out the rows together with their number, so a caller can walk the table without knowing
// its size. The pointer is to static data and is not to be freed.
const MorvekCmd::DispatchRow* MorvekCmd::DispatchTable(size_t& count) {
    count = sizeof s_rows / sizeof s_rows[0];
    // The number follows from the flags: of the 50, three only modify another operation and have
    // no row, which leaves 47. The seven import settings from -importddfile to -importdcenter have
    // two rows each, which adds 7 and gives 54. A new flag usually means changing both counts.
    static_assert(sizeof s_rows / sizeof s_rows[0] == 54, "fifty-four tests");
    return s_rows;
}

// The first passing row wins, so the order of the table is a priority: with -create and -delete
// both set, only create runs. Moving a row can change what a call with several flags does. Gives
// -1 when no row passes.
int MorvekCmd::FirstPassingRow(const MArgDatabase& db) {
    size_t count = 0;
    DispatchTable(count);
    for (size_t i = 0; i < count; ++i)
        if (passes(s_rows[i], db)) return (int)i;
    return -1;
}

MStatus MorvekCmd::doIt(const MArgList& args) {
    MStatus st;
    MArgDatabase db;
    if (!ParseFlags(syntax(), args, "MorvekCmd: can not parse arguments\n", db, st)) return st;
    // Covers the two flags that take a double, -clearshots and -importdstren. A value that is not
    // finite in either refuses the whole command before anything runs, even when another flag
    // would have been dispatched.
    if (!FiniteFlagArgs(db, "MorvekCmd", kFlags)) return MStatus::kInvalidParameter;
    int row = FirstPassingRow(db);
    // Reached with no flags, or with only modifiers such as -node. No message is shown; the caller
    // sees just the status.
    if (row < 0) return MStatus::kInvalidParameter;
    // Kept in a member because the function called receives only the arguments.
    // displacementSetting stands behind fourteen rows, and m_row is what tells them apart.
    m_row = &s_rows[row];
    return (this->*m_row->run)(db);
}

// Both conditions must hold: a command that neither kept a node's content nor went through commit
// leaves no undo entry. The base is asked first on purpose, since its call has effects of its own;
// with the operands swapped, a false m_recorded would skip it.
bool MorvekCmd::isUndoable() const {
    // Asked as doIt ends: the base lets go of the codes this doIt sent as its own, so that a code a
    // script writes later takes its own entry again.
    // The base also says what a sculpt session's node kept none of and the command changed.
    return MorvekModifierCmd::isUndoable() && m_recorded;
}

// The base puts the node back before the elements and the text are handled, while redoIt runs the
// base last. All three steps run even if the base fails, and only the base's status is returned.
MStatus MorvekCmd::undoIt() {
    MStatus st = MorvekModifierCmd::undoIt();
    // m_newElements holds the removal of what the command added, so its doIt serves as the undo
    // here and its undoIt brings the elements back on redo.
    m_newElements.doIt();
    m_elementsRemoved = true;
    // A null plug means the command changed no text. Otherwise the present text is read before the
    // old one is written over it, so redo gives back what the plug held when undo ran.
    if (!m_text.isNull()) {
        m_textAfter = m_text.asString();
        m_text.setValue(m_textBefore);
        m_textUndone = true;
    }
    return st;
}

MStatus MorvekCmd::redoIt() {
    // On the first run, through commit, no undo has gone before, so the elements and the text are
    // left as they are and only the base's redo acts. After an undo the elements return first, so
    // they exist again when the base runs.
    if (m_elementsRemoved) m_newElements.undoIt();
    m_elementsRemoved = false;
    // undoIt raises this flag only after finding the plug non-null, so the plug needs no test
    // here.
    if (m_textUndone) m_text.setValue(m_textAfter);
    m_textUndone = false;
    return MorvekModifierCmd::redoIt();
}

// The mark is raised and not lowered, so a command that keeps several nodes stays undoable when
// just one of them had content to keep.
void MorvekCmd::keepForUndo(const MObject& node) {
    if (keepContent(node)) m_recorded = true;
}

// Runs the recorded steps through redoIt, so the first run and a later redo take the same path.
// The mark is set before the run and stays set whatever status comes back.
MStatus MorvekCmd::commit() {
    m_recorded = true;
    return redoIt();
}

// ---------------------------------------------------------------- informational flags

MStatus MorvekCmd::readPrefs(const MArgDatabase&) { return MKNode::ReadPrefs(); }

// Like the two functions below, this looks up no node and leaves m_recorded alone, so answering
// does not add an undo entry.
MStatus MorvekCmd::version(const MArgDatabase&) {
    setResult(GetVersionStr());
    return MStatus::kSuccess;
}

// The row for the text version is tested earlier, so a query naming both -version and -versionInt
// returns only the text.
MStatus MorvekCmd::versionInt(const MArgDatabase&) {
    setResult(GetVersionInt());
    return MStatus::kSuccess;
}

MStatus MorvekCmd::buildDate(const MArgDatabase&) {
    setResult(kBuildDate);
    return MStatus::kSuccess;
}
