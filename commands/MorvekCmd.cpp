// The main node command: its syntax, the dispatch over its flags and the informational flags.
#include "commands/MorvekCmd.h"

#include <reze/MGlobal.h>
#include "commands/CommandFlags.h"
#include "plugin/MorvekVersion.h"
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
static_assert(sizeof kFlags / sizeof kFlags[0] == 50, "fifty flags");

using M = MorvekCmd::Mode;

const char* const kBuildDate = "Tue 06/11/2013";

bool passes(const MorvekCmd::DispatchRow& row, const MArgDatabase& db) {
    if (!db.isFlagSet(row.flag)) return false;
    switch (row.mode) {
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
    {"-showcolors", Mode::kEither, "showcolors", &MorvekCmd::notAvailable},
    {"-readPrefs", Mode::kEither, "readPrefs", &MorvekCmd::readPrefs},
    {"-exportDelta", Mode::kEither, "exportDelta", &MorvekCmd::notAvailable},
    {"-version", Mode::kQuery, "version", &MorvekCmd::version},
    {"-versionInt", Mode::kQuery, "versionInt", &MorvekCmd::versionInt},
    {"-buildDate", Mode::kQuery, "buildDate", &MorvekCmd::buildDate},
    {"-hasallmaps", Mode::kQuery, "hasallmaps", &MorvekCmd::notAvailable},
    {"-hasmtlset", Mode::kQuery, "hasmtlset", &MorvekCmd::notAvailable},
    {"-proxy", Mode::kEither, "proxy", &MorvekCmd::notAvailable},
    {"-input", Mode::kQuery, "input", &MorvekCmd::input},
    {"-hasPreSkin", Mode::kQuery, "hasPreSkin", &MorvekCmd::hasPreSkin},
    {"-hasPostSkin", Mode::kQuery, "hasPostSkin", &MorvekCmd::hasPostSkin},
    {"-fixTopo", Mode::kEither, "fixTopo", &MorvekCmd::notAvailable},
    {"-recalcTMs", Mode::kEither, "recalcTMs", &MorvekCmd::notAvailable},
    {"-importObj", Mode::kEither, "importObj", &MorvekCmd::notAvailable},
    {"-importFile", Mode::kEither, "importFile", &MorvekCmd::notAvailable},
    {"-exportFile", Mode::kEither, "exportFile", &MorvekCmd::notAvailable},
    {"-skinBefore", Mode::kEither, "skinBefore", &MorvekCmd::skinBefore},
    {"-skinAfter", Mode::kEither, "skinAfter", &MorvekCmd::skinAfter},
    {"-clearshots", Mode::kEither, "clearshots", &MorvekCmd::notAvailable},
    {"-zerowork", Mode::kEither, "zerowork", &MorvekCmd::notAvailable},
    {"-zerojoints", Mode::kEither, "zerojoints", &MorvekCmd::notAvailable},
    {"-purgeall", Mode::kEither, "purgeall", &MorvekCmd::notAvailable},
    {"-purgethis", Mode::kEither, "purgethis", &MorvekCmd::notAvailable},
    {"-purge", Mode::kEither, "purge", &MorvekCmd::notAvailable},
    {"-shape", Mode::kQuery, "shape", &MorvekCmd::notAvailable},
    {"-importddfile", Mode::kNotQuery, "importddfile", &MorvekCmd::notAvailable},
    {"-importddfile", Mode::kQuery, "importddfile query", &MorvekCmd::notAvailable},
    {"-importdnfile", Mode::kNotQuery, "importdnfile", &MorvekCmd::notAvailable},
    {"-importdnfile", Mode::kQuery, "importdnfile query", &MorvekCmd::notAvailable},
    {"-importdnkind", Mode::kNotQuery, "importdnkind", &MorvekCmd::notAvailable},
    {"-importdnkind", Mode::kQuery, "importdnkind query", &MorvekCmd::notAvailable},
    {"-importdnspace", Mode::kNotQuery, "importdnspace", &MorvekCmd::notAvailable},
    {"-importdnspace", Mode::kQuery, "importdnspace query", &MorvekCmd::notAvailable},
    {"-importduvset", Mode::kNotQuery, "importduvset", &MorvekCmd::notAvailable},
    {"-importduvset", Mode::kQuery, "importduvset query", &MorvekCmd::notAvailable},
    {"-importdstren", Mode::kNotQuery, "importdstren", &MorvekCmd::notAvailable},
    {"-importdstren", Mode::kQuery, "importdstren query", &MorvekCmd::notAvailable},
    {"-importdcenter", Mode::kNotQuery, "importdcenter", &MorvekCmd::notAvailable},
    {"-importdcenter", Mode::kQuery, "importdcenter query", &MorvekCmd::notAvailable},
    {"-importdisp", Mode::kEither, "importdisp", &MorvekCmd::notAvailable},
    {"-previewdisp", Mode::kEither, "previewdisp", &MorvekCmd::notAvailable},
    {"-updateuvsets", Mode::kEither, "updateuvsets", &MorvekCmd::notAvailable},
    {"-numuvsets", Mode::kQuery, "numuvsets", &MorvekCmd::notAvailable},
    {"-uvsetname", Mode::kQuery, "uvsetname", &MorvekCmd::notAvailable},
    {"-activeuvset", Mode::kEither, "activeuvset", &MorvekCmd::notAvailable},
    {"-objsmit", Mode::kEither, "objsmit", &MorvekCmd::notAvailable},
    {"-neutralize", Mode::kEither, "neutralize", &MorvekCmd::notAvailable},
    {"-wrapUVs", Mode::kEither, "wrapUVs", &MorvekCmd::notAvailable},
};


void* MorvekCmd::creator() { return new MorvekCmd; }

MSyntax MorvekCmd::newSyntax() {
    MSyntax syntax;
    AddFlags(syntax, kFlags);
    syntax.enableQuery(true);
    return syntax;
}

const MorvekCmd::DispatchRow* MorvekCmd::DispatchTable(size_t& count) {
    count = sizeof s_rows / sizeof s_rows[0];
    static_assert(sizeof s_rows / sizeof s_rows[0] == 54, "fifty-four tests");
    return s_rows;
}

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
    int row = FirstPassingRow(db);
    if (row < 0) return MStatus::kInvalidParameter;
    m_row = &s_rows[row];
    return (this->*m_row->run)(db);
}

bool MorvekCmd::isUndoable() const { return m_recorded; }

MStatus MorvekCmd::commit() {
    m_recorded = true;
    return redoIt();
}

// ---------------------------------------------------------------- informational flags

MStatus MorvekCmd::readPrefs(const MArgDatabase&) { return MKNode::ReadPrefs(); }

MStatus MorvekCmd::version(const MArgDatabase&) {
    setResult(GetVersionStr());
    return MStatus::kSuccess;
}

MStatus MorvekCmd::versionInt(const MArgDatabase&) {
    setResult(GetVersionInt());
    return MStatus::kSuccess;
}

MStatus MorvekCmd::buildDate(const MArgDatabase&) {
    setResult(kBuildDate);
    return MStatus::kSuccess;
}

MStatus MorvekCmd::notAvailable(const MArgDatabase&) {
    MGlobal::displayError(MString("MorvekCmd: ") + m_row->flag + " is not available in this version.");
    return MStatus::kFailure;
}
