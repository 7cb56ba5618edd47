#pragma once

namespace DorvantaSDK {

// The space a target's offsets are stored in. The node settings that pick
// the space of standard, flexor, pose and mix targets take the same values.
enum KTargetSpace { eSpaceObject = 1, eSpaceTangent = 2 };

} // namespace DorvantaSDK
