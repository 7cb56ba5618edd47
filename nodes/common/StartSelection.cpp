/*
 * Builds the list on first call; every caller shares that one array.
 */
#include "nodes/common/StartSelection.h"

MObjectArray& StartSelection() {
    static MObjectArray list;
    return list;
}
