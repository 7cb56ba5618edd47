#pragma once
// A command's flags as a table of rows, added to its syntax in row order, and the parse that
// reports its failure in the command's own words.
#include <cstddef>
#include <reze/MArgDatabase.h>
#include <reze/MGlobal.h>
#include <reze/MSyntax.h>

struct CommandFlag {
    const char* shortName;
    const char* longName;
    MSyntax::MArgType arg1 = MSyntax::kNoArg;
    MSyntax::MArgType arg2 = MSyntax::kNoArg;
};

template <size_t N>
void AddFlags(MSyntax& syntax, const CommandFlag (&rows)[N]) {
    for (const CommandFlag& f : rows) syntax.addFlag(f.shortName, f.longName, f.arg1, f.arg2);
}

// Parses the arguments; on failure shows the command's message and leaves the parser's status.
inline bool ParseFlags(const MSyntax& syntax, const MArgList& args, const char* failure, MArgDatabase& db,
                       MStatus& status) {
    db = MArgDatabase(syntax, args, &status);
    if (status) return true;
    MGlobal::displayError(failure);
    return false;
}
