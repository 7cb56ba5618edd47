#pragma once
// A command's flags as a table of rows, added to its syntax in row order.
#include <cstddef>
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
