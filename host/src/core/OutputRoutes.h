#pragma once
// Where a session's output goes besides the journal: whether information lines reach the terminal,
// and who else sees the warnings, errors and information lines as they are shown.
#include <functional>
#include <string>
#include "core/SessionObjects.h"

namespace reze {

struct OutputRoutes {
    explicit OutputRoutes(Host&) {}
    // Information lines (and the MEL echoed with them) are printed too; a session with the work
    // window keeps them in the journal only, as its terminal is for what went wrong.
    bool echoInfo = true;
    // Sees every warning, error and information line as it is shown, echoed commands aside (the
    // work window's message beside its command line).
    std::function<void(JournalEntry::Kind, const std::string&)> message;
};

}  // namespace reze
