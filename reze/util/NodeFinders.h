#pragma once
// Finding the sculpt node the user means, and the mesh it drives, from the active selection, from
// the nodes the Attribute Editor shows ("MorvekGetAENodes") or from a mesh's history. Stateless;
// nothing is printed: each finder answers false (or a count of 0) and the caller reports.
// Outputs are written only on success, except that FindNodeAndMesh's second search writes each
// selected sculpt node before it knows whether the node drives a DAG node.
#include <reze/MDagPath.h>
#include <reze/MObject.h>
#include <reze/MObjectArray.h>
#include <reze/MString.h>

// A node is a sculpt node when its type id is the sculpt node's (legacy nodes never match).
bool IsSculptNode(const MObject& node);
// The legacy deformer: a plug-in deformer node with the legacy node's type id. Only the type is
// looked at, never the node's class.
bool IsLegacyNode(const MObject& node);

bool FindNodeAndMesh(MObject& node, MObject& mesh);
bool FindNodeAndMeshFromComponents(MObject& node, MObject& mesh);
bool FindNodeAndMeshFromAE(MObject& node, MObject& mesh);
bool FindNodeAndMeshPath(MObject& node, MDagPath& path);
bool FindNodeAndMeshPathFromComponents(MObject& node, MDagPath& path);
// Every sculpt node above every selected mesh component, repeats kept, nearer first, with the
// component's mesh beside each; appends and returns the node array's length.
int FindSelectedNodes(MObjectArray& nodes, MObjectArray& meshes);
bool FindSelectedMeshOf(const MObject& node, MDagPath& path);
bool FindSelectedMeshOfAE(const MObject& node, MDagPath& path);
bool HasMorvekNode(const MObject& mesh);
bool FindNodeOfMesh(const MObject& mesh, MObject& node);
// The first DAG node (depth first) with that name, moved down to the first shape directly below
// it when it has one.
bool FindNodeByDagName(const MString& name, MObject& node);
