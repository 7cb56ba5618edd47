#pragma once

namespace DorvantaSDK {

class KNode;

// Tells the engine that a key list, a track flag or the track set changed,
// so its next evaluation of the tracks recomputes the delta. No-op without
// a node.
void NotifyTracksChanged(KNode* node);

}  // namespace DorvantaSDK
