/*
 * Keeps the state that node operations share: the service slots, the nesting depth and the stack
 * of nodes at work. Each is a function-local static, empty or zero at first use. A
 * MorvekNodeOperation raises depth and stack together and lowers both when it ends.
 */
#include "nodes/common/MorvekNodeServices.h"

#include <vector>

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

namespace {

std::vector<MObject>& runningNodes() {
    static std::vector<MObject> nodes;
    return nodes;
}

}  // namespace

MorvekNodeOperation::MorvekNodeOperation(const MObject& node) {
    ++MorvekNodeOperationDepth();
    runningNodes().push_back(node);
}

MorvekNodeOperation::~MorvekNodeOperation() {
    --MorvekNodeOperationDepth();
    // Removes the last entry without looking at it, so operations must end in the reverse order of
    // their start, as scoped objects do.
    runningNodes().pop_back();
}

bool MorvekNodeOperationRuns(const MObject& node) {
    for (const MObject& n : runningNodes())
        if (n == node) return true;
    return false;
}
