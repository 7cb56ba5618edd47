#pragma once
// The joints that drive a node and the joints that influence a skin cluster. Skins of the type
// "fmSkinCluster", and skins with one upstream, may take plain transforms on their "matrix"
// inputs: for such a transform the first joint upstream of it stands in its place. Results are
// appended; a returned count is the array's length afterwards.
#include <functional>
#include <vector>
#include <reze/MObject.h>
#include <reze/MObjectArray.h>
#include <reze/MPlug.h>
#include <reze/MString.h>

namespace DorvantaSDK { class KMorphTarget; }

// The first joint upstream of the node (the node itself when it is one).
bool FindJoint(const MObject& node, MObject& joint);
// The first node upstream whose type name is exactly "fmSkinCluster".
bool FindFmSkinCluster(const MObject& node, MObject& fmSkin);
// The transform feeding each existing element of the skin's "matrix".
int EnumInfluenceTransforms(const MObject& skin, MObjectArray& transforms);
// The joint feeding each existing element of the skin's "matrix" (with the "fmSkinCluster" rule).
int EnumJoints(const MObject& skin, MObjectArray& joints);
// The joints driving the node, closed over joint parent and child links, breadth first from the
// start set; true when the array is not empty.
bool CollectJoints(const MObject& node, MObjectArray& joints);
// The channels (translate, rotate and scale, each axis) of the joints driving the node, as
// CollectJoints finds them, that `wanted` takes by name (every one when `wanted` is empty): what
// posing the joints from the node's records writes, for an undo to put back.
std::vector<MPlug> JointChannels(const MObject& node, const std::function<bool(const MString&)>& wanted = {});
// The channels of the joints driving the node that `target` holds joint records for: what posing
// the joints from the target writes. None for a null target.
std::vector<MPlug> RecordedJointChannels(const MObject& node, const DorvantaSDK::KMorphTarget* target);
// Sets a key at the current time on each channel of those joints (translate, rotate and scale, each
// axis) that an animation curve drives and that the curve gives another value there than the
// first namesake record: the record's value. A value written over a curve holds only until the
// channel takes its curve's value again; keyed, it holds, as with the host's automatic keying. The
// number of keys set.
int KeyRecordedChannels(const MObject& node, const DorvantaSDK::KMorphTarget* target);
