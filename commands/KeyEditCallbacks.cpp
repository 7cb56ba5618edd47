#include "commands/KeyEditCallbacks.h"

#include "nodes/common/MorvekGroupControl.h"
#include "nodes/common/MorvekMorphControl2.h"
#include "nodes/common/MorvekNodeServices.h"

namespace {

// The node's track collection makes MorvekMorphControl2 tracks and the node MorvekGroupControl
// groups; anything else has no callback to register.
void addTrackCallback(DorvantaSDK::KMorphControl2* track, const MPlug& curvePlug) {
    if (auto* t = dynamic_cast<MorvekMorphControl2*>(track)) t->addKeyEditCallback(curvePlug);
}

void addGroupCallback(DorvantaSDK::KGroupControl* control, const MPlug& curvePlug) {
    if (control) static_cast<MorvekGroupControl*>(control)->addKeyEditCallback(curvePlug);
}

}  // namespace

void InstallKeyEditCallbackServices() {
    MorvekNodeServiceSlots().addTrackKeyEditCallback = &addTrackCallback;
    MorvekNodeServiceSlots().addGroupKeyEditCallback = &addGroupCallback;
}
