#pragma once
// Services of the command and shell layers that the sculpt node calls at fixed points: attaching
// the key-edit callbacks of the anim curves on its track plugs, and writing the render hooks into
// the scene's render globals. The layer that builds a service puts it into its slot; an empty
// slot is passed over.
#include <reze/MPlug.h>

namespace DorvantaSDK {
class KGroupControl;
class KMorphControl2;
}  // namespace DorvantaSDK

struct MorvekNodeServices {
    void (*addTrackKeyEditCallback)(DorvantaSDK::KMorphControl2* track, const MPlug& curvePlug);
    void (*addGroupKeyEditCallback)(DorvantaSDK::KGroupControl* control, const MPlug& curvePlug);
    void (*addRenderGlobalsHooks)();
    // The legacy node's two render hooks (before and after a render).
    void (*addLegacyRenderHooks)();
};

MorvekNodeServices& MorvekNodeServiceSlots();

// The render-globals service, when a layer has filled its slot.
void CallAddRenderGlobalsHooks();
void CallAddLegacyRenderHooks();
// How many node operations are running (they nest when a node drives its followers). The node's
// own writes into its track curves happen inside them, and the key-edit callbacks leave those
// alone: the key lists already hold what the node writes.
int& MorvekNodeOperationDepth();

// Counts one node operation for its lifetime.
struct MorvekNodeOperation {
    MorvekNodeOperation() { ++MorvekNodeOperationDepth(); }
    ~MorvekNodeOperation() { --MorvekNodeOperationDepth(); }
    MorvekNodeOperation(const MorvekNodeOperation&) = delete;
    MorvekNodeOperation& operator=(const MorvekNodeOperation&) = delete;
};
