#pragma once
// The sculpt tool's per-sample ray cast as both node classes answer it: the ray read from the
// node's six ray plugs, cast into the engine's current octree, the answer written back into the
// result plug, the ray-position plugs (the hit point) and the brush-normal children. Main thread.
#include <reze/MPlug.h>

class MKNode;

struct MorvekHitPlugs {
    MPlug answer;        // int: 1 hit, 0 miss
    MPlug rayPos[3];     // the origin in; the hit point out
    MPlug rayDir[3];
    MPlug brushNorm;     // compound of three: the normal at the hit
};

// Casts the ray and writes the answer. Without an octree the answer is 0 before the cast. On a
// hit the point is written even when `normalError` is shown for a null or non-compound normal
// plug; on a miss the ray plugs keep the ray.
void MorvekAnswerHitTest(MKNode& node, const MorvekHitPlugs& plugs, const char* normalError);
