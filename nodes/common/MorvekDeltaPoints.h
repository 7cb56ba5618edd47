#pragma once
// The base-level vectors of a node's sculpt delta handed to a caller as host points (both node
// classes). Main thread only.
#include <reze/MPlug.h>

namespace DorvantaSDK {
class KNode;
}

// Sets `answer` to a point array of the sculpt delta's base-level vectors as the evaluation adds
// them to the output (object space). Nothing without a sculpt delta; "Morvek: can not create point array object." when the array cannot be made or set.
void MorvekPutBaseDeltaPoints(DorvantaSDK::KNode& node, MPlug answer);
