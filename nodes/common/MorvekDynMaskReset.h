#pragma once
// A new sculpt session renders the active dynamic mask again (both node classes): a rendered mask
// belongs to the view and the mesh of the session it was rendered in. Main thread only.
namespace DorvantaSDK {
class KNode;
}

// With dynamic masks on and the active one existing: marks it for rendering anew, sets the
// display-changed flag, resets its two stored matrices and refreshes every view at once.
void MorvekResetActiveDynMask(DorvantaSDK::KNode& node);
