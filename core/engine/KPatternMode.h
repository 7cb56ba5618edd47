#pragma once

namespace DorvantaSDK {

// The pattern mode setting: how a brush pattern is laid on the surface.
// Stamped patterns are planar stamps along the stroke; projected ones are
// read through the stencil projection; UV-set ones through a UV channel.
enum KPatternMode { ePatternStamped = 0, ePatternProjected = 1, ePatternUVSet = 2 };

} // namespace DorvantaSDK
