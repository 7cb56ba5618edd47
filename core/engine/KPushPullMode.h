#pragma once

namespace DorvantaSDK {

// The push-pull mode setting: the direction push, pull and flatten move
// vertices in: the cursor's normal axis, each vertex's own normal (flatten:
// the surface normal at the stroke start, or the averaged normal while
// accumulating), or the normal averaged over the brushed region (flatten:
// one average per side of the mirror plane).
enum KPushPullMode { ePushPullCursor = 0, ePushPullVertexNormal = 1, ePushPullAverageNormal = 2 };

} // namespace DorvantaSDK
