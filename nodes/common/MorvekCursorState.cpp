/*
 * Holds one cursor record, built on first use and reset in place.
 */
#include "nodes/common/MorvekCursorState.h"

MorvekCursorState::Record& MorvekCursorState::state() {
    static Record record;
    return record;
}

void MorvekCursorState::reset() { state() = Record(); }
