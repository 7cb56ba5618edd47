#pragma once
// Read-only queries over the scene shared by the commands, the nodes and the finders: nodes by
// name and type id, the group-parts node feeding a node, the neutral deformer, blend shapes and
// their meshes, DAG descendants, the lead chain of multi-mesh sculpting, a name-list helper and a
// plug's single source. Nothing is printed. Operations that clear their array say so; the others
// append, and a returned count is the array's length afterwards.
#include <reze/MObject.h>
#include <reze/MObjectArray.h>
#include <reze/MPlug.h>
#include <reze/MString.h>

// The first scene node whose own name equals the name exactly; false at once for "".
bool FindNodeByName(const MString& name, MObject& node);
// Clears the array, then appends every scene node with that host type id.
void EnumNodesOfType(unsigned int typeId, MObjectArray& nodes);
// The first group-parts node upstream whose "outputGeometry" feeds a plug of the node.
bool FindFeedingGroupParts(const MObject& node, MObject& groupParts);
// The first plug-in deformer upstream with the neutral deformer's type id.
bool FindNeutralNode(const MObject& node, MObject& neutral);
// Clears the array, appends every blend shape of the scene; returns the count.
int EnumBlendShapes(MObjectArray& blendShapes);
// False unless the node is a mesh; then whether a blend shape lies upstream or downstream.
bool HasBlendShape(const MObject& mesh);
// Every mesh upstream of the blend shape; 0 (nothing appended) for any other node.
int EnumBlendShapeInputMeshes(const MObject& blendShape, MObjectArray& meshes);
// The DAG descendants, depth first in pre-order.
int EnumChildrenRecursive(const MObject& node, MObjectArray& nodes);
// The top of the node's lead chain; false (out untouched) when its "lead" is not connected.
bool FindLeadNode(const MObject& node, MObject& lead);
// Whether the other node is met as a lead source while following the chain up from the start.
bool IsInLeadChain(const MObject& start, const MObject& other);
// Removes the leading ' ' characters.
void TrimLeadingSpaces(MString& text);

// The one source of the plug (connections as destination only); false with none or several, the
// out plug then untouched.
bool GetSingleSource(MPlug plug, MPlug& source);
