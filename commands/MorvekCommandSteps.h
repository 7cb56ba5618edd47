#pragma once
// Small steps the node commands share: plug look-ups that answer a null plug, node names, the mesh
// a name stands for, the check that a mesh can take a node, and MEL texts built around a quoted
// scene name.
#include <string>
#include <reze/MDGModifier.h>
#include <reze/MObject.h>
#include <reze/MPlug.h>
#include <reze/MString.h>


// The current sculpt node: from the selection, else the Attribute Editor, else the selected
// components.
bool FindCurrentNode(MObject& node, MObject& mesh);

// The node's plug of that name, or a null plug.
MPlug NodePlug(const MObject& node, const char* name);

MString NodeName(const MObject& node);

// A mesh stands for itself; a transform stands for the first mesh directly below it that is not
// an intermediate shape. Anything else gives a null object.
MObject MeshOf(const MObject& node);

// Whether any face of the mesh has UVs in its first UV set; with `announce` the mesh's name is
// shown first, as an information line.
bool MeshHasUVs(const MObject& mesh, bool announce = false);

// A node sculpts in the mesh's UV space, so a mesh without UVs cannot take one: every path that
// makes a node asks here first. True, after showing "<mesh> has no UVs: give it a UV set first",
// when the mesh that the node stands for (MeshOf) has none; false for a mesh with UVs and for
// anything that stands for no mesh, which the callers refuse in their own words.
bool RefuseMeshWithoutUVs(const MObject& node);

// The MEL text of a command, a space, and the name as a MEL string literal.
MString MelWithName(const char* command, const MString& name);

// Records the connection of a sculpt node's pre-deformation input ("inputGeomPreDef") for a node
// fed by `source`: a skin cluster's first output when one lies upstream of the source, else the
// first world mesh of the mesh upstream, else nothing. Failures are shown and passed over.
void RecordPreDeformationInput(MDGModifier& modifier, const MPlug& source, const MPlug& preDef);
