#pragma once

#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

class KColorDelta;
class KNode;
class KSubdivMeshI;

// What the display cache reads of the engine node and of the colour delta,
// gathered in one place. Each answer is the neutral one (no mesh, black, 0)
// while the class it reads is not part of the build.

// The node's neutralize mesh while its neutralize setting is on, else null.
KSubdivMeshI* GetNeutralizeDisplayMesh(KNode* node);

// Colour of vertex i of the current level (level < 0) or of the given level:
// the base colour times (1 - alpha) plus the painted colour.
KPoint3 GetDisplayBlendedColor(KColorDelta* colors, int i, int level);
// Stencil value of vertex i of the current level (level < 0) or of a level.
float GetDisplayStencil(KColorDelta* colors, int i, int level);
// Base colour of vertex i of the current level.
KPoint3 GetDisplayBaseColor(KColorDelta* colors, int i);

}  // namespace DorvantaSDK
