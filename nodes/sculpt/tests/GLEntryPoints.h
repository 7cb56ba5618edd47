#pragma once
// The GL entry points loaded for the life of a scope, as after the display's first set-up, and the
// process back to "never loaded" afterwards.
#include "reze/gl/GLFunctions.h"

namespace sculpttest {

struct ScopedGLEntryPoints {
    ScopedGLEntryPoints() {
        ResetGLFlagsForTest();
        InitGLFunctionPointers();
    }
    ~ScopedGLEntryPoints() { ResetGLFlagsForTest(); }
    bool ready() const { return IsGLInitialized() && AllGLFunctionsFound(); }
};

}  // namespace sculpttest
