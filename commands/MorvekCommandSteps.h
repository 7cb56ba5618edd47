#pragma once
// Small steps the node-creation commands share: plug look-ups that answer a null plug, node
// names, the mesh a name stands for, and MEL texts built around a quoted scene name.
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

// The MEL text of a command, a space, and the name as a MEL string literal.
MString MelWithName(const char* command, const MString& name);

// Records the connection of a sculpt node's pre-deformation input ("inputGeomPreDef") for a node
// fed by `source`: a skin cluster's first output when one lies upstream of the source, else the
// first world mesh of the mesh upstream, else nothing. Failures are shown and passed over.
void RecordPreDeformationInput(MDGModifier& modifier, const MPlug& source, const MPlug& preDef);
