#pragma once
// The host type ids of the plug-in's node and data types. Every caller recognises the plug-in's
// nodes and values by these numbers; the registration table gives them to the host.

namespace MorvekTypeIds {

enum : unsigned int {
    kLegacyNode = 0x1029BD,         // "Morvek", the legacy deformer
    kBlindData = 0x1029BE,          // "MorvekBlindData", the saved-state data type
    kToolLocator = 0x1029BF,        // "morvekTool"
    kStencilLocator = 0x1029C0,     // "morvekStencil"
    kSurfaceShape = 0x1029C1,       // "MorvekSurface"
    kSurfaceCallback = 0x1029C2,    // "MorvekSurfaceCallback"
    kStencilCallback = 0x1029C3,    // "MorvekStencilCallback"
    kRefImageCallback = 0x1029C4,   // "MorvekRefImageCallback"
    kRefImageLocator = 0x1029C5,    // "morvekRefImage"
    kNeutralNode = 0x1029C6,        // "MorvekNeutral", looked for but not registered here
    kSculptNode = 0x1029C8,         // "MorvekND"
    kHelperNode = 0x1029C9,         // "MorvekHelper"
};

}  // namespace MorvekTypeIds
