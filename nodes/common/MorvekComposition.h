#pragma once
// Steps of multi-mesh sculpting that both node classes share. A lead sculpts its own mesh and the
// meshes of the nodes its "followers" plug feeds as one: its sculpt object and sculpt delta then
// hold composites whose piece 0 is the lead's own mesh and piece i + 1 that of follower i of the
// engine's follower list, all in the lead's object space. Main thread only.
#include "core/morph/KWorkArea.h"
#include <reze/MMatrix.h>
#include <reze/MPlug.h>

#include <vector>

namespace DorvantaSDK {
class KMeshObject;
class KMorphDelta;
class KNode;
class KSubdivMesh;
class KSubdivMeshI;
class KTopoCaches;
}  // namespace DorvantaSDK

// The number of vertices of a mesh over all its levels (global numbering).
int MorvekAllVertCount(const DorvantaSDK::KSubdivMeshI& mesh);
// Every vertex of every level multiplied by `m`.
void MorvekTransformVerts(DorvantaSDK::KSubdivMesh& mesh, const MMatrix& m);
// Copies the first `count` vertices (global numbering) of one mesh into another, as far as both
// have them.
void MorvekCopyVerts(const DorvantaSDK::KSubdivMeshI& from, DorvantaSDK::KSubdivMeshI& to, int count);
// A follower takes its piece of the lead's delta composite into its own delta: false, and nothing
// taken, when their levels or vertex counts differ. A piece that differs from what the follower
// held tells the follower's work area `changed`: by default a stroke, work no target holds, as the
// strokes that made it mark the lead's (a keyed time change then warns before the tracks replace
// it, on the follower as on a lone node); a piece that the lead's fill or edit of the whole
// composite changed tells that fill or edit instead.
bool MorvekTakeShare(DorvantaSDK::KMorphDelta& delta, const DorvantaSDK::KSubdivMesh& piece,
                     DorvantaSDK::KWorkArea::Event changed = DorvantaSDK::KWorkArea::Event::Stroke);
// Adds quad levels to `mesh` until it has `levelCount`: through the topology cache of the level
// below the new one where there is one, else pairing the finest level afresh.
void MorvekAddLevelsUpTo(DorvantaSDK::KSubdivMesh& mesh, DorvantaSDK::KTopoCaches* caches, int levelCount);
// The selection of the lead's position composite: the base and per-level face selections of the
// lead and of each follower of its list, one after the other, and a vertex selection of the
// finest level that takes a vertex only when none of its faces is unselected.
void MorvekGatherCompositeSelection(DorvantaSDK::KNode& lead);
// Asks every node that `followers` feeds for its level count (`code` into "commnad", 101010 into
// "execute0", the answer read from "param0"); false at the first node that cannot be asked or
// answers another count than `levels` (later nodes are not asked). A node of another type than the
// lead cannot answer the lead's question: it is never asked, and the answer is false.
bool MorvekFollowerLevelsMatch(const MPlug& followers, int code, int levels);
// One operation on one follower: `code` into "commnad", then `value` into `trigger`.
void MorvekSendCode(const MObject& follower, int code, const char* trigger, int value);
// Breaks every outgoing connection of `followers`, one host modifier each.
void MorvekUnlinkFollowers(const MPlug& followers);
// At the end of the lead's composites (still attached to `delta`): the strokes kept for undo go
// with the composite's pieces, piece i + 1 to follower i of `followers`. Undoing such a stroke
// puts each follower's part back in its own delta (through the link's hand-back when the follower
// is composed again by then) and sends it `refreshCode` with 1001 on "execute" to show it.
void MorvekSplitStrokeUndo(DorvantaSDK::KMorphDelta& delta, const std::vector<DorvantaSDK::KNode*>& followers,
                           int refreshCode);

class MKNode;
// Builds the pose skin of `item` in `space` and stores it as the engine's pose skin. During a
// multi-mesh session the followers' skins follow the lead's, taken into the lead's object space by
// `worldToObj`; when one cannot be made the engine is left without a pose skin. True when a skin
// was stored.
bool MorvekStorePoseSkin(MKNode& lead, int item, int space, const MMatrix& worldToObj);
