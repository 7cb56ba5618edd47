#pragma once
// One queued edit of a modifier.
#include <reze/MStatus.h>

namespace reze {

struct ModifierOp {
    virtual ~ModifierOp() = default;
    virtual MStatus doIt() = 0;
    virtual MStatus undoIt() = 0;
};

}  // namespace reze
