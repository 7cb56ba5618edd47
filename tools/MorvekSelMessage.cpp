#include "nodes/common/MorvekSelMessage.h"

#include <reze/MEventMessage.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MObjectArray.h>
#include "nodes/sculpt/MorvekNode2.h"
#include "reze/util/NodeFinders.h"

namespace {
MCallbackId g_selChangedId = 0;
bool g_selChangedSet = false;
}  // namespace

void MorvekSelChangedCbk(void*) {
    MObjectArray nodes, meshes;
    const int count = FindSelectedNodes(nodes, meshes);
    for (int i = 0; i < count; ++i) {
        MFnDependencyNode fn(nodes[i]);
        if (auto* node = dynamic_cast<MorvekNode2*>(fn.userNode())) node->UpdateComponentSelection();
    }
}

// One handler serves every sculpting node, so a registration replaces the one kept before: a
// second node starting a session must not leave an earlier handler behind that nothing removes.
void MorvekSelMessage::RegisterCallbacks() {
    RemoveCallbacks();
    MStatus st;
    const MCallbackId id = MEventMessage::addEventCallback("SelectionChanged", MorvekSelChangedCbk, nullptr, &st);
    if (st) {
        g_selChangedId = id;
        g_selChangedSet = true;
    }
}

void MorvekSelMessage::RemoveCallbacks() {
    if (!g_selChangedSet) return;
    MMessage::removeCallback(g_selChangedId);
    g_selChangedSet = false;
}
