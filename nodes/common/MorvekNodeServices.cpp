#include "nodes/common/MorvekNodeServices.h"

MorvekNodeServices& MorvekNodeServiceSlots() {
    static MorvekNodeServices slots{};
    return slots;
}

void CallAddRenderGlobalsHooks() {
    if (MorvekNodeServiceSlots().addRenderGlobalsHooks) MorvekNodeServiceSlots().addRenderGlobalsHooks();
}

void CallAddLegacyRenderHooks() {
    if (MorvekNodeServiceSlots().addLegacyRenderHooks) MorvekNodeServiceSlots().addLegacyRenderHooks();
}

int& MorvekNodeOperationDepth() {
    static int depth = 0;
    return depth;
}
