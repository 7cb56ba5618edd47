#include "nodes/sculpt/MorvekNodeServices.h"

MorvekNodeServices& MorvekNodeServiceSlots() {
    static MorvekNodeServices slots{};
    return slots;
}

int& MorvekNodeOperationDepth() {
    static int depth = 0;
    return depth;
}
