/*
 * Holds one process-wide object array, built on first call and shared by reference.
 */
#include "commands/StartSelection.h"

MObjectArray& StartSelection() {
    static MObjectArray list;
    return list;
}
