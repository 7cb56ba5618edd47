#pragma once
// A command's flags as a table of rows, added to its syntax in row order, and the parse that
// reports its failure in the command's own words.
#include <cfloat>
#include <cmath>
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

// Whether the first `count` arguments of a flag that is set read as 32-bit integers, as the node's
// integer operands take them: an unsigned argument at or above 2^31 does not, and is refused with
// "<command>: the value of <flag> is out of range" rather than wrapped or replaced by 0.
inline bool IntArgsFit(const MArgDatabase& db, const char* command, const char* flag, unsigned int count) {
    if (!db.isFlagSet(flag)) return true;
    for (unsigned int i = 0; i < count; ++i) {
        int v = 0;
        double d = 0.0;
        if (db.getFlagArgument(flag, i, d) && !db.getFlagArgument(flag, i, v)) {
            MGlobal::displayError(MString(command) + ": the value of " + flag + " is out of range");
            return false;
        }
    }
    return true;
}

// Whether argument `index` of a flag that is set, a float setting, is a finite number once it is a
// float: a setting refuses anything else (nan, infinities, and doubles beyond the float range,
// which would be stored as infinities) with "<command>: the value of <flag> is not a finite number;
// the setting keeps its value" (a warning) and keeps what it had.
inline bool FiniteArg(const MArgDatabase& db, const char* command, const char* flag, unsigned int index) {
    double d = 0.0;
    if (!db.isFlagSet(flag) || !db.getFlagArgument(flag, index, d) || std::fabs(d) <= FLT_MAX) return true;
    MGlobal::displayWarning(MString(command) + ": the value of " + flag +
                            " is not a finite number; the setting keeps its value");
    return false;
}

// FiniteArg for every floating-point argument of the rows' flags.
template <size_t N>
bool FiniteFlagArgs(const MArgDatabase& db, const char* command, const CommandFlag (&rows)[N]) {
    for (const CommandFlag& f : rows) {
        if (f.arg1 == MSyntax::kDouble && !FiniteArg(db, command, f.shortName, 0)) return false;
        if (f.arg2 == MSyntax::kDouble && !FiniteArg(db, command, f.shortName, 1)) return false;
    }
    return true;
}
