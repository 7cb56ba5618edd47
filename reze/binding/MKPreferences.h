#pragma once

#include <cstdint>

// The user's preferences as the binding layer keeps them: process-wide values
// that MKNode::ReadPrefs overwrites from the UI scripts' preference procedures
// every time a node is initialised from a mesh. Main thread only; worker
// passes read them only after the main thread set them before the pass.
//
// The octree leaf size and the one-sided-faces switch live with the core
// (core/foundation/KCoreSettings.h), which reads them itself.
namespace MKPrefs {

extern int32_t numSmoothIterations;     // 2 before any read
extern int32_t numSharpenIterations;    // 1
extern int32_t treeUpdateOnStrokeEnd;   // 2
extern int32_t sampleTextureEdges;      // 1: the texel restore also tests four sub-points
extern int32_t defaultSubdivType;       // 1 quad levels, 0 triangle levels
extern int32_t displayFallbackFaces;    // 2,250,000
extern uint8_t doPix;                   // false
extern uint8_t sampleTextures;          // true
extern int32_t multithreadedSmoothing;  // 0; kept, read by nothing
extern uint8_t rehashMaterials;         // false

// True from load until the first sculpt start has built the GLSL resources.
extern uint8_t glslPending;

}  // namespace MKPrefs
