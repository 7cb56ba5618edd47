#pragma once
// Engine operations and set-up steps that both node classes share: the display caches over the
// engine's sculpt object and deltas, the mesh that enters the skin cluster upstream, the joint
// pose driver of an evaluation, and the warning for a node saved by an older version.
#include <functional>
#include <vector>
#include <reze/MPlug.h>
#include <reze/MObject.h>

namespace DorvantaSDK {
class KDisplayCache;
}
class MFnDependencyNode;
class MKMesh;
class MKNode;
class MObjectArray;
class MPlug;

// A new host display cache of the sculpt delta's current level, filled; with makeCurrent it
// becomes the engine's current cache and joins its list.
DorvantaSDK::KDisplayCache* MorvekNewDisplayCache(MKNode& node, bool makeCurrent);
// Fills again every display cache below the current (last) one.
void MorvekRefreshLowerDisplayCaches(MKNode& node);
// The mesh entering the first skin cluster upstream of `node`, as a new mesh the caller owns; null
// without a skin cluster, and null after `inputError` when the cluster has no input.
MKMesh* MorvekSkinInputMesh(const MObject& node, const char* inputError);
// The joint pose driver at an output level: with poses animated and holding deltas and a skin
// cluster upstream of `nodeObject`, the engine's joint RBF delta (made when missing) is computed
// from that cluster; otherwise the engine's RBF delta is deleted.
void MorvekUpdatePoseDriver(MKNode& node, const MObject& nodeObject, bool posesAnimated, int level);
// Warns when the stored version number is below the running one, naming both versions; a missing
// plug skips the check and a failed read is not reported.
void MorvekWarnOlderVersion(const MPlug& versionInt, const MPlug& versionStr);
// Sets "displayColors" on every node downstream of `node` that has it.
void MorvekSetDownstreamDisplayColors(const MObject& node, bool on);
// Those "displayColors" plugs.
std::vector<MPlug> MorvekDownstreamDisplayColors(const MObject& node);
// A scene saved while a painting session is open keeps its meshes as the session's end leaves
// them: before the save, the meshes downstream of every node of either kind that sculpts with
// vertex-colour painting on show their colours (the session draws them itself and turned the
// meshes' own display off); after it, the meshes turned on are off again for the session.
void MorvekShowPaintedColoursForSave();
void MorvekHidePaintedColoursAfterSave();
// Whether `follower` is a node of `lead`'s own type. The two node types number their codes
// differently: a node of the other type, connected to a lead's "followers" by hand, would read the
// lead's codes (its questions too) as other operations of its own. It is no follower.
bool MorvekFollowerOfItsKind(const MObject& lead, const MObject& follower);
// The nodes of the lead's own type that the "followers" plug drives, less any that runs an
// operation already further up the call: a loop of lead connections made by hand then passes an
// operation around once, not without end. `passedOver`, when given, tells whether a node of
// another type was left out.
void MorvekFollowersToReach(const MPlug& followers, MObjectArray& out, bool* passedOver = nullptr);
// The follower protocol: on every node of MorvekFollowersToReach, the operands written by
// `operands`, then `code` into "commnad", then `value` into the trigger plug `trigger`. Each
// follower runs the operation inside that write, so all are done when this returns. With `takes`,
// only the followers it accepts are sent the operation.
void MorvekSendToFollowers(const MPlug& followers, int code, const char* trigger, int value,
                           const std::function<void(MFnDependencyNode& follower)>& operands,
                           const std::function<bool(const MObject& follower)>& takes = {});
// A track code the lead passes on for its track `index` (a delete, an activation, an enabling):
// as MorvekSendToFollowers, with "param0" = `index` written first, but only to the followers that
// hold a track at `index`. A follower with fewer tracks has no track of that place: it is left as
// it is and told nothing, so that the lead's operation neither fails on it nor stops half done.
void MorvekSendTrackCodeToFollowers(const MPlug& followers, int index, int code, const char* trigger, int value,
                                    const std::function<void(MFnDependencyNode& follower)>& operands = {});
// A new target on every follower: each appends one of its own (code 22 through "execute0", which
// it passes on to its own followers), is sent `between` through "execute", and stores its work
// area (code 9 through "execute") into the target it has just appended, whatever index the
// lead's new one has. A follower whose append added no target stores nothing.
void MorvekFollowersAppendTarget(const MPlug& followers, int between);
