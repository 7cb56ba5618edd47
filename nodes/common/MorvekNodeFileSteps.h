#pragma once
// Steps of restoring and importing a node state that both node classes take: the joint names the
// engine holds moved into the node's namespace, one new anim curve per mix target, and the
// key-edit callbacks of the track and group curves attached again. Main thread only.
#include <reze/MPlug.h>
#include <reze/MString.h>

class MKNode;

// "ns:" and the joint's name without its own first namespace, if any.
MString MorvekNamespacedJoint(const MString& prefix, const MString& joint);
// Gives every joint name held by the flexors, the poses, the pose parts and the joint RBF delta
// (in that order) the namespace of `nodeName`: "ns:" before a plain name, "ns:" instead of the
// first namespace of a qualified one. False, nothing renamed, when the node has no namespace.
bool MorvekJointsIntoNamespace(MKNode& node, const MString& nodeName);
// Empties `mixTracks`, then gives element i a new anim curve holding 1.0, named after mix target
// i and shown in cyan where the curve has the colour plugs. Nothing without a mix-target set.
void MorvekMixTrackCurves(MKNode& node, const MPlug& mixTracks);
// Attaches the key-edit callback of every track to its "subTracks" element (logical index) and of
// every group controller to its "groupTracks" element (physical index); a track element that
// cannot be had shows `trackPlugError`.
void MorvekAttachKeyCallbacks(MKNode& node, const MPlug& subTracks, const MPlug& groupTracks,
                              const char* trackPlugError);
