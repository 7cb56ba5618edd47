#pragma once
// The level queries and level-change steps both node classes share: a level's kind, vertex count,
// face count or display name over the engine's sculpt delta, the pieces a level change needs, and
// the follower form of a change. Main thread only.
#include <functional>
#include <reze/MPlug.h>

namespace DorvantaSDK {
class KNode;
}
class MKNode;

enum class MorvekLevelQuery { kType, kVerts, kFaces, kName };

// Answers `query` for the level that `param0` names: the kind and the counts into `param0`, the
// name into `param2`. Walks down from the sculpt delta and answers at the first missing piece,
// with the error of that piece (messages begin with `who`); a level that no layer has, a negative
// one included, is a missing layer. Level 0 is the base mesh ("0 Original [f<faces> v<verts>]"; its
// kind -1, with an information).
void MorvekAnswerLevelQuery(const DorvantaSDK::KNode& node, MorvekLevelQuery query, const MPlug& param0,
                            const MPlug& param2, const char* who);

// Which piece a level change needs is missing: 0 the sculpt object, 1 its mesh, 2 the level
// collection; -1 when all are there.
int MorvekMissingLevelPart(const MKNode& node);
// The error for missing piece `missing` of adding (`subdivide`) or removing a level, shown with
// `who` in front.
void MorvekShowLevelFailure(int missing, bool subdivide, const char* who);

// The follower form of a level change: nothing while the node sculpts; the subdivision errors of a
// missing piece (answer 0); else `change` runs (on the object-space delta as it is), answering 1
// or 0 (with the error), and "Subdivs done" is shown. True when the levels changed, for the caller to dirty the output.
bool MorvekFollowLevelChange(MKNode& node, const MPlug& param0, const std::function<bool()>& change, const char* who);

// Runs the MEL that refreshes the level editors after a level change (no echo, no undo). The
// editors ask the node about its levels through "param0", which holds the change's answer: the
// answer is written back after them, or the caller would read the last level they asked about.
void MorvekRefreshLevelEditors(const MPlug& param0, const char* mel);
