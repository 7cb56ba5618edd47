#include "core/Commands.h"
#include <reze/MPxContext.h>
namespace reze {
Commands::~Commands() { flushUndo(); }
void Commands::flushUndo() { undo_.clear(); redo_.clear(); }
}  // namespace reze
