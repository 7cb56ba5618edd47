// The version query command.
#include "commands/MorvekVersionCmd.h"

#include <reze/MArgDatabase.h>
#include <reze/MGlobal.h>
#include "commands/CommandFlags.h"
#include "reze/util/MorvekVersion.h"

namespace {

// Neither entry names an argument type, since both flags are plain switches.
const CommandFlag kFlags[] = {
    {"-v", "-version"},
    {"-vi", "-versionInt"},
};

}  // namespace

void* MorvekVersionCmd::creator() { return new MorvekVersionCmd; }

MSyntax MorvekVersionCmd::newSyntax() {
    MSyntax syntax;
    AddFlags(syntax, kFlags);
    // Without this db.isQuery could not become true, and each call would end in kInvalidParameter.
    syntax.enableQuery(true);
    return syntax;
}

// Has no edit form: a flag given outside query mode, or a query with neither flag, reaches the
// last line and is refused.
MStatus MorvekVersionCmd::doIt(const MArgList& args) {
    MStatus st;
    MArgDatabase db;
    if (!ParseFlags(syntax(), args, "MorvekVersionCmd: can not parse arguments\n", db, st)) return st;
    // Both answers are queries; the text wins when both are asked.
    if (db.isQuery()) {
        if (db.isFlagSet("-v")) {
            setResult(GetVersionStr());
            return MStatus::kSuccess;
        }
        if (db.isFlagSet("-vi")) {
            setResult(GetVersionInt());
            return MStatus::kSuccess;
        }
    }
    return MStatus::kInvalidParameter;
}
