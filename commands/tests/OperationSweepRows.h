#pragma once
// What the operation sweep (OperationSweepTest.cpp) knows of each command flag, for the sweeps
// that take their flags from the commands' own tables and their classes from there.
#include <string>
#include <vector>
#include <reze/MSyntax.h>

namespace operationsweep {

// Whether the operation sweep classes `command -flag` (`flag` its short name without the dash) as
// an operation that changes what the user has: one that a row runs there or in another sweep, a
// setting of the node, a graph edit, or one with a fault known or no row yet. Queries, refreshes
// of what is drawn, steps of a sculpt session and the like are not.
bool changes(const std::string& command, const std::string& flag);

// A flag the operation sweep classes as a query (it answers and changes nothing), with its
// command's syntax: what a check that a query changes nothing runs.
struct QueryFlag {
    std::string command;
    MSyntax::Flag flag;
    // The command takes "-q": the flag is asked in query mode.
    bool queryMode = false;
};
std::vector<QueryFlag> queryFlags();

}  // namespace operationsweep
