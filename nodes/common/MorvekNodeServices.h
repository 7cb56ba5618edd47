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

// Counts one node operation of `node` for its lifetime, and keeps the node among those running
// one until it ends.
struct MorvekNodeOperation {
    explicit MorvekNodeOperation(const MObject& node);
    ~MorvekNodeOperation();
    MorvekNodeOperation(const MorvekNodeOperation&) = delete;
    MorvekNodeOperation& operator=(const MorvekNodeOperation&) = delete;
};

// Whether an operation of `node` is running further up the call. An operation passed on to the
// followers runs inside its lead's, so a follower that is running one already has been reached
// through a loop of lead connections made by hand.
bool MorvekNodeOperationRuns(const MObject& node);
