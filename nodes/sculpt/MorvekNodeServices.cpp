/*
 * Hands out by reference one shared table of service hooks and one depth counter, both
 * process-wide.
 */
#include "nodes/sculpt/MorvekNodeServices.h"

MorvekNodeServices& MorvekNodeServiceSlots() {
    static MorvekNodeServices slots{};
    return slots;
}

void CallAddRenderGlobalsHooks() {
    // A hook nobody has set is skipped.
    if (MorvekNodeServiceSlots().addRenderGlobalsHooks) MorvekNodeServiceSlots().addRenderGlobalsHooks();
}

int& MorvekNodeOperationDepth() {
    static int depth = 0;
    return depth;
}
