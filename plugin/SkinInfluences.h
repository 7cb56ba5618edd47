#pragma once
// Which joints drive a node and which joints influence a skin cluster. Free
// functions over host handles; they keep no state and append to the arrays
// they are given (callers pass empty ones).
#include <reze/MObject.h>
#include <reze/MObjectArray.h>

// The first joint met walking upstream from the node, the node itself first.
bool FindJoint(const MObject& node, MObject& joint);
// The first node upstream of the node (the node itself first) whose type name
// is exactly "fmSkinCluster".
bool FindFmSkinCluster(const MObject& node, MObject& found);
// The transform feeding each existing element of the skin's `matrix` array,
// in physical order; answers the array length.
int EnumInfluenceTransforms(const MObject& skinCluster, MObjectArray& transforms);
// The joint feeding each existing element of the skin's `matrix` array. Under
// an "fmSkinCluster" a plain transform stands for the first joint at or
// upstream of it; other sources are passed over. Answers the array length.
int EnumJoints(const MObject& skinCluster, MObjectArray& joints);
