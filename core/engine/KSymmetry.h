#pragma once

namespace DorvantaSDK {

// The symmetry setting: a brush acts on its mirror image too, mirrored in
// the plane normal to the x, y or z axis (the value names the component
// that changes sign, from 1), or not at all. Saved scenes and callers use
// these values.
enum KSymmetry { eSymmetryX = 1, eSymmetryY = 2, eSymmetryZ = 3, eSymmetryOff = 4 };

} // namespace DorvantaSDK
