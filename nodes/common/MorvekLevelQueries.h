#pragma once
// The level queries both node classes answer over the levels of the engine's sculpt delta: a
// level's kind, vertex count, face count or display name. Main thread only.
#include <reze/MPlug.h>

namespace DorvantaSDK {
class KNode;
}

enum class MorvekLevelQuery { kType, kVerts, kFaces, kName };

// Answers `query` for the level that `param0` names: the kind and the counts into `param0`, the
// name into `param2`. Walks down from the sculpt delta and answers at the first missing piece,
// with the error of that piece (messages begin with `who`); a level that no layer has, a negative
// one included, is a missing layer. Level 0 is the base mesh ("0 Original [f<faces> v<verts>]"; its
// kind -1, with an information).
void MorvekAnswerLevelQuery(const DorvantaSDK::KNode& node, MorvekLevelQuery query, const MPlug& param0,
                            const MPlug& param2, const char* who);
