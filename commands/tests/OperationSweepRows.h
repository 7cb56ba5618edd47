#pragma once
// What the operation sweep (OperationSweepTest.cpp) knows of each command flag, for the sweeps
// that take their flags from the commands' own tables and their classes from there.
#include <string>

namespace operationsweep {

// Whether a row of the operation sweep runs `command -flag` (`flag` its short name without the
// dash): an operation that changes what the user has, checked there by its undo and redo.
bool hasRow(const std::string& command, const std::string& flag);

}  // namespace operationsweep
