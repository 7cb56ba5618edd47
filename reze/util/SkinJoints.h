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
