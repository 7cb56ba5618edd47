#include "nodes/sculpt/MorvekNodeServices.h"

MorvekNodeServices& MorvekNodeServiceSlots() {
    static MorvekNodeServices slots{};
    return slots;
}

void CallAddRenderGlobalsHooks() {
    if (MorvekNodeServiceSlots().addRenderGlobalsHooks) MorvekNodeServiceSlots().addRenderGlobalsHooks();
}
