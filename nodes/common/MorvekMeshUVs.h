#pragma once
// A node sculpts in its mesh's UV space: tangent frames, levels and the session all stand on the
// mesh's first UV set. The one check of whether a mesh has UVs, the one message that says it has
// none, and the refusal both node kinds and the sculpt tool give a node whose input has none.
#include <reze/MObject.h>
#include <reze/MString.h>

// Whether any face of the mesh (a mesh node or mesh data) has UVs in its first UV set.
bool MorvekMeshHasUVs(const MObject& mesh);

// Shows "Morvek: <mesh> has no UVs: give it a UV set first." as an error.
void MorvekShowNoUVs(const MString& meshName);

// True, after showing the message for the mesh the node works on, when the mesh feeding the node
// (the sculpt node's "inputGeom", the legacy deformer's first input geometry) has no UVs; false
// when it has UVs or when the node has no input mesh, which the callers meet in their own words.
bool MorvekRefuseNodeWithoutUVs(const MObject& node);
